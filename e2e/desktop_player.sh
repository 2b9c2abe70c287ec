#!/usr/bin/env bash
# The desktop's player controls and the player's keys, end to end: the disk on a
# private session bus of its own (dbus-run-session) is driven with Debian's playerctl
# as a panel's player widget drives it, and with the keys and the wheel. The title the
# controls read, the caption on the screen and the sound captured through SDL's disk
# driver (each track found there by its own sound) follow every switch; pause holds the
# sound through a switch, the volume holds through switches, every switch is signalled,
# the MP3 that ends by itself (a short one stands in for it) reads as stopped, Escape
# still ends it.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
E2E_NAME="desktop player e2e"
. "$(dirname "$0")/lib.bash"
on_private_bus "$@"
. "$(dirname "$0")/sound.bash"
command -v playerctl >/dev/null || fail "playerctl is not installed (scripts/deps.sh)"

e2e_setup player

archive_folder
audio="$work/audio.raw"
titles=("Neon Avenue" "Slow Orbit" "Iron Circuit" "Glass Garden" "Pocket Funk" "Paper Lanterns" "Turbo Nights"
    "Sunset Drift" "Northern Lights" "Velvet Hour" "Final Ascent")
extract_tracks
# The MP3's first three seconds (192 kbit/s) in the working folder stand in for it, so
# that it ends within the test.
head -c 72000 "$work/tracks/tune09.mp3" >"$work/run/tune09.mp3"

# What the disk signals to the controls.
dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'" \
    >"$work/signals.txt" 2>/dev/null &
monitor=$!
at_cleanup 'kill $monitor 2>/dev/null'

pc() { playerctl -p plenrow "$@" 2>/dev/null; }
status_is() { [ "$(pc status)" = "$1" ]; }
title_is() { [ "$(pc metadata title)" = "$1" ]; }
volume_is() { [ "$(pc volume)" = "$1" ]; }

# RMS level, 0 to 1, of the half second of sound captured last (after waiting for it).
recent_level() {
    local now
    now=$(audio_bytes)
    wait_until 20 has_audio $((now + 176400)) || fail "the sound stopped at byte $now"
    tail -c 176400 "$audio" | sox -t raw -e floating-point -b 32 -c 2 -r 44100 - -n stat 2>&1 |
        awk '/RMS *amplitude/ {print $3}'
}
silent() { awk -v l="$(recent_level)" 'BEGIN { exit !(l < 0.0005) }'; }
heard() { awk -v l="$(recent_level)" 'BEGIN { exit !(l > 0.005) }'; }

shots=-1
new_caption() {
    shots=$((shots + 1))
    wait_until 20 caption_shot "shot$shots" || fail "$1: no screenshot"
    [ "$shots" = 0 ] || differs "shot$((shots - 1))" "shot$shots" || fail "$1: the caption did not change"
}

# expect_track ROW HOW FROM [shown]: the controls read row ROW's title, the caption
# changed from the last one (unless "shown" already), and ROW's track is heard starting
# after byte FROM of the capture.
expect_track() {
    local row=$1 how=$2 from=$3 shown=${4:-}
    wait_until 20 title_is "${titles[$row]}" || fail "$how: the title is [$(pc metadata title)], not [${titles[$row]}]"
    wait_until 20 has_audio $((from + 352800 * 3)) || fail "$how: the sound stopped"
    "$BUILD/tests/findsound" "$audio" "$from" 2 "$work/tracks/${tracks[$row]}" >/dev/null ||
        fail "$how: ${tracks[$row]} is not heard after it"
    [ -n "$shown" ] || new_caption "$how"
    note "$how: \"${titles[$row]}\" is read, heard and shown"
}

start_window_manager
(cd "$work/run" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" exec "$program" window log 2>stderr.txt) &
pid=$!
window=$(timeout 20 xdotool search --sync --name "^$caption\$" 2>/dev/null | head -1)
[ -n "$window" ] || fail "no window titled \"$caption\""
read -r cx cy <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')"
xdotool mousemove "$((cx + 480))" "$((cy + 20))"
sleep 0.2
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1

wait_until 20 status_is Playing || fail "the controls do not see the disk playing: [$(pc status)]"
expect_equal "player names" "plenrow" "$(playerctl -l 2>/dev/null | grep plenrow)"
expect_equal "album" "Plenrow" "$(pc metadata xesam:album)"
expect_equal "track number" "1" "$(pc metadata xesam:trackNumber)"
length=$(pc metadata mpris:length)
[ "${length:-0}" -gt 10000000 ] || fail "no length of the first track: [$length]"
expect_track 0 "the click on the loading picture" 0

from=$(audio_bytes); pc next; expect_track 1 "playerctl next" "$from"
wait_until 20 bash -c "grep -q '\"Slow Orbit\"' '$work/signals.txt'" || fail "next: no PropertiesChanged with the new title"
note "the switch was signalled with the new metadata"
from=$(audio_bytes); pc previous; expect_track 0 "playerctl previous" "$from"

# Paused: silence, through a switch too; play goes on with the held track from its start.
pc pause
wait_until 20 status_is Paused || fail "pause: the status is [$(pc status)]"
silent || fail "pause: the sound goes on"
pc next
wait_until 20 title_is "${titles[1]}" || fail "next while paused: the title is [$(pc metadata title)]"
expect_equal "status after next while paused" Paused "$(pc status)"
silent || fail "next while paused: the new track is heard"
new_caption "next while paused"
note "pause holds the sound, through a switch too"
from=$(audio_bytes)
pc play
wait_until 20 status_is Playing || fail "play: the status is [$(pc status)]"
expect_track 1 "playerctl play" "$from" shown

# The volume: silent at 0, and still at the next track; the keys and the wheel step it.
pc volume 0
wait_until 20 volume_is 0.000000 || fail "volume 0: the controls read [$(pc volume)]"
silent || fail "volume 0: the sound is heard"
xdotool key --window "$window" Down
wait_until 20 title_is "${titles[2]}" || fail "Down: the title is [$(pc metadata title)]"
silent || fail "a switch at volume 0: the new track is heard"
expect_equal "volume after a switch" 0.000000 "$(pc volume)"
xdotool key --window "$window" plus
wait_until 20 volume_is 0.050000 || fail "+: the volume is [$(pc volume)]"
xdotool click --window "$window" 4
wait_until 20 volume_is 0.100000 || fail "the wheel: the volume is [$(pc volume)]"
heard || fail "at volume 0.1 nothing is heard"
xdotool key --window "$window" m
wait_until 20 volume_is 0.000000 || fail "M: the volume is [$(pc volume)]"
silent || fail "muted: the sound is heard"
xdotool key --window "$window" m
wait_until 20 volume_is 0.100000 || fail "M again: the volume is [$(pc volume)]"
note "the volume holds through a switch; +, the wheel and M step and mute it"
pc volume 1
wait_until 20 volume_is 1.000000 || fail "volume 1: the controls read [$(pc volume)]"

# The keys pick tracks as a click does.
from=$(audio_bytes); xdotool key --window "$window" 5; expect_track 4 "key 5" "$from"
from=$(audio_bytes); xdotool key --window "$window" End; expect_track 10 "End" "$from"
from=$(audio_bytes); xdotool key --window "$window" Next; expect_track 0 "PgDn, wrapping" "$from"
from=$(audio_bytes); xdotool key --window "$window" 9; expect_track 8 "key 9, the MP3" "$from"
wait_until 20 status_is Stopped || fail "the MP3's end: the status is [$(pc status)]"
grep -q '"Stopped"' "$work/signals.txt" || fail "the MP3's end was not signalled"
note "the MP3 played to its end: the controls read Stopped"
from=$(audio_bytes)
pc play
wait_until 20 status_is Playing || fail "play after the MP3's end: the status is [$(pc status)]"
expect_track 8 "play after the MP3's end" "$from" shown
from=$(audio_bytes); xdotool key --window "$window" Left; expect_track 7 "Left" "$from"

# Stop, then play: the track starts anew.
pc stop
wait_until 20 status_is Stopped || fail "stop: the status is [$(pc status)]"
silent || fail "stop: the sound goes on"
from=$(audio_bytes)
pc play
wait_until 20 status_is Playing || fail "play after stop: the status is [$(pc status)]"
wait_until 20 has_audio $((from + 352800 * 3)) || fail "play after stop: the sound stopped"
"$BUILD/tests/findsound" "$audio" "$from" 2 "$work/tracks/${tracks[7]}" >/dev/null ||
    fail "play after stop: ${tracks[7]} does not start anew"
note "stop and play start the track anew"

press_key "$window" Escape
wait_exit "$pid" 20
pid=""
expect_equal "exit code after Escape" 1 "$E2E_EXIT"
log_has "no desktop player controls" && fail "the log says there are no controls"
echo "ok"
