#!/usr/bin/env bash
# The player as the desktop sees it, end to end, on a private session bus of the test's
# own (dbus-run-session): the disk is on the bus from its loading picture on, where
# `playerctl play` starts it; a second start raises the first copy and ends (one stream
# heard, on a sound server of the test's own); `playerctl position 150` lands there (the
# sound matched against the track's own rendering from that point); with LoopStatus
# Playlist a piece played to its end is followed by the next by itself (caption, sound,
# Metadata); the cover's URL opens as a picture; the keys of pause and play, L and
# Shift+Right do what they say, and the state shows on screen.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
E2E_NAME="player state e2e"
. "$(dirname "$0")/lib.bash"
on_private_bus "$@"
. "$(dirname "$0")/sound.bash"
command -v playerctl >/dev/null || fail "playerctl is not installed (scripts/deps.sh)"
command -v pulseaudio >/dev/null || fail "pulseaudio is not installed (scripts/deps.sh)"

e2e_setup state
pulse_pid=""
second=""
at_cleanup '[ -z "$second" ] || kill "$second" 2>/dev/null'
archive_folder
mkdir -p "$work/second" "$work/xdg"
chmod 700 "$work/xdg"
cp "$BUILD/plenrow.pak" "$work/second/plenrow.pak"
titles=("Neon Avenue" "Slow Orbit" "Iron Circuit" "Glass Garden" "Pocket Funk" "Paper Lanterns" "Turbo Nights"
    "Sunset Drift" "Northern Lights" "Velvet Hour" "Final Ascent")
extract_tracks

pc() { playerctl -p plenrow "$@" 2>/dev/null; }
status_is() { [ "$(pc status)" = "$1" ]; }
title_is() { [ "$(pc metadata title)" = "$1" ]; }
listed() { playerctl -l 2>/dev/null | grep -qx plenrow; }
windows_named() { xwininfo -root -tree 2>/dev/null | grep -c "\"$caption\": (" || true; }

start_window_manager

# ---------------------------------------------------------------------------
# On a sound server of the test's own: the bus from the loading picture on, and one copy.
start_sound_server
streams() { pactl list short sink-inputs 2>/dev/null | wc -l; }

(cd "$work/run" && SDL_AUDIODRIVER=pulseaudio XDG_RUNTIME_DIR="$work/xdg" exec "$program" window log 2>stderr.txt) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
wait_until 20 log_has "loaded image with size 256x256" || fail "the loading phase did not end"
wait_until 20 listed || fail "playerctl -l does not list the disk on its loading picture: [$(playerctl -l 2>&1)]"
expect_equal "status on the loading picture" Stopped "$(pc status)"
expect_equal "streams on the loading picture" 0 "$(streams)"
note "on the loading picture the controls list the disk, stopped"
pc play
wait_until 20 status_is Playing || fail "playerctl play on the loading picture: the status is [$(pc status)]"
wait_until 20 title_is "${titles[0]}" || fail "playerctl play: the title is [$(pc metadata title)]"
wait_until 20 log_has "track 1 (Neon Avenue), by bus" || fail "the log does not say the bus started the first track"
wait_until 20 bash -c '[ "$(pactl list short sink-inputs | wc -l)" = 1 ]' || fail "no stream on the sound server"
expect_equal "CanRaise" true "$(dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.plenrow \
    /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2 string:CanRaise |
    awk '/boolean/ {print $3}')"
note "playerctl play starts the disk from its loading picture"

# A second start, with the first one minimised: it raises the first and ends, opening
# no window and no stream, touching nothing of the first's.
xdotool windowminimize --sync "$window" 2>/dev/null || true
cp "$work/run/log.txt" "$work/log-before.txt"
(cd "$work/run" && SDL_AUDIODRIVER=pulseaudio exec "$program" window log 2>"$work/second/stderr.txt") &
second=$!
wait_exit "$second" 20
second=""
expect_equal "exit code of the second start" 1 "$E2E_EXIT"
grep -q "already running" "$work/second/stderr.txt" || fail "the second start says nothing: [$(cat "$work/second/stderr.txt")]"
wait_until 10 bash -c "xwininfo -id $window | grep -q IsViewable" || fail "the first copy's window was not raised"
expect_equal "windows named \"$caption\"" 1 "$(windows_named)"
expect_equal "streams after the second start" 1 "$(streams)"
size=$(stat -c %s "$work/log-before.txt")
cmp -s -n "$size" "$work/log-before.txt" "$work/run/log.txt" || fail "the second start changed the first one's log"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended"
note "a second start raises the first copy and ends: one window, one stream, the log untouched"

# The cover the controls show is a picture; the comment is the track's line.
url=$(pc metadata mpris:artUrl)
[[ "$url" == file://"$work"/xdg/plenrow-cover-*.jpg ]] || fail "the cover's URL is [$url]"
expect_equal "the cover" "JPEG 512x512" "$(identify -format '%m %wx%h' "${url#file://}" 2>&1)"
[ "$(pc metadata xesam:comment)" = "upbeat synth-pop in A minor: saw bass, pluck arpeggios, a square lead" ] ||
    fail "the comment is [$(pc metadata xesam:comment)]"
note "the cover's URL opens as a 512 x 512 picture; the comment is the track's line"
escape_until_exit "$window" "$pid" 20
pid=""
kill "$pulse_pid" 2>/dev/null
pulse_pid=""
unset PULSE_SERVER

# ---------------------------------------------------------------------------
# Seeking and the loop setting, the sound captured through SDL's disk driver.
audio="$work/audio.raw"
(cd "$work/run" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" XDG_RUNTIME_DIR="$work/xdg" exec "$program" window log \
    2>stderr.txt) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
read -r cx cy <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')"
wait_until 20 log_has "loaded image with size 256x256" || fail "the loading phase did not end"
wait_until 20 status_is Stopped || fail "no controls on the loading picture"
hold 480 20
wait_until 20 status_is Playing || fail "the click did not start the disk: [$(pc status)]"
wait_until 20 has_audio 352800 || fail "no sound after the click ($(audio_bytes) bytes)"
# the indicator's place in the designed state (playing, the volume untouched, each piece looping)
shot_rect() { import -window root -crop "96x24+$((cx + 160))+$((cy + 357))" +repage "$work/$1.png" 2>/dev/null; }
wait_until 10 shot_rect designed || fail "no screenshot"
expect_equal "CanSeek" true "$(dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.plenrow \
    /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:CanSeek |
    awk '/boolean/ {print $3}')"

# playerctl position 150: the sound from that point of the track's own rendering (a
# couple of seconds on, where the notes held over the jump have made way for new ones).
from=$(audio_bytes)
pc position 150
wait_until 20 has_audio $((from + 352800 * 5)) || fail "position 150: the sound stopped"
found=$("$BUILD/tests/findsound" "$audio" "$from" 4 "$work/tracks/${tracks[0]}" @152) ||
    fail "position 150: the track is not heard from 152 s on after it: [$found]"
# where 152 s lies in the capture: two seconds after the request, less the part of a row
# the jump lands past 150 s (it goes on from the first row at or after it), more the
# time the request takes to be served
at=${found%% *}
jump=$(((at - from) / 8))
awk -v f="$jump" 'BEGIN { exit !(f >= 1.8 * 44100 && f < 2.6 * 44100) }' ||
    fail "position 150: 152 s lies $jump frames after the request"
position=$(pc position)
awk -v p="$position" 'BEGIN { exit !(p >= 150 && p < 160) }' || fail "position 150: the controls read [$position]"
grep -q "track 1 goes on from 150" "$work/run/log.txt" || fail "the log does not say where the track went on from"
note "playerctl position 150: heard from there on, and read back as $position"

# Shift+Right: ten seconds on.
before=$(pc position)
xdotool key --window "$window" shift+Right
wait_until 10 bash -c "awk -v p=\"\$(playerctl -p plenrow position 2>/dev/null)\" -v b=$before 'BEGIN { exit !(p >= b + 9) }'" ||
    fail "Shift+Right: the position went from $before to [$(pc position)]"
log_has "key Shift+Right" || fail "the log does not have the key"
note "Shift+Right goes on ten seconds further"

# LoopStatus Playlist, then a seek near the end: the next piece comes by itself.
pc loop Playlist
wait_until 10 bash -c '[ "$(playerctl -p plenrow loop 2>/dev/null)" = Playlist ]' || fail "loop Playlist: [$(pc loop)]"
length=$(pc metadata mpris:length)
wait_until 20 caption_shot before-end || fail "no screenshot"
from=$(audio_bytes)
pc position $((length / 1000000 - 3))
wait_until 20 title_is "${titles[1]}" || fail "the piece's end did not bring the next: the title is [$(pc metadata title)]"
wait_until 20 has_audio $((from + 352800 * 8)) || fail "after the end: the sound stopped"
"$BUILD/tests/findsound" "$audio" "$from" 6 "$work/tracks/${tracks[1]}" >/dev/null ||
    fail "after the end, ${tracks[1]} is not heard"
wait_until 20 caption_shot after-end || fail "no screenshot"
differs before-end after-end || fail "after the end the caption did not change"
wait_until 10 log_has "track 2 (Slow Orbit), by end" || fail "the log does not say the end brought the next track"
note "LoopStatus Playlist: the piece's end brings the next, heard, shown and told"

# The keys: pause pauses (and again stays paused), play plays; the state is on screen.
xdotool key --window "$window" XF86AudioPause
wait_until 10 status_is Paused || fail "XF86AudioPause: [$(pc status)]"
xdotool key --window "$window" XF86AudioPause
sleep 0.5
expect_equal "status after a second XF86AudioPause" Paused "$(pc status)"
wait_until 10 shot_rect paused || fail "no screenshot"
differs designed paused || fail "paused: nothing shows it on screen"
xdotool key --window "$window" XF86AudioPlay
wait_until 10 status_is Playing || fail "XF86AudioPlay: [$(pc status)]"
note "XF86AudioPause pauses, twice too; XF86AudioPlay plays; the pause shows on screen"
xdotool key --window "$window" l
wait_until 10 bash -c '[ "$(playerctl -p plenrow loop 2>/dev/null)" = None ]' || fail "L: the loop status is [$(pc loop)]"
xdotool key --window "$window" l
wait_until 10 bash -c '[ "$(playerctl -p plenrow loop 2>/dev/null)" = Track ]' || fail "L again: [$(pc loop)]"
note "L cycles the loop status"
rect_as_designed() {
    shot_rect back && [ "$(compare -metric AE "$work/designed.png" "$work/back.png" null: 2>&1)" = 0 ]
}
wait_until 10 rect_as_designed || fail "back in the designed state the indicator's place is not as it was"
note "back in the designed state, the indicator's place shows the screen as designed"

escape_until_exit "$window" "$pid" 20
pid=""
expect_equal "exit code after Escape" 1 "$E2E_EXIT"
echo "ok"
