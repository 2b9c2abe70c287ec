#!/usr/bin/env bash
# The MP3 plays once: when it has played to its end, a click on its row plays it again
# (its row is not dead). A short MP3 in the working folder stands in for the archive's.
# The sound goes through SDL's disk driver; the stream is found there by its own sound.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
E2E_NAME="stream end e2e"
. "$(dirname "$0")/lib.bash"
. "$(dirname "$0")/sound.bash"

e2e_setup streamend
archive_folder
mkdir -p "$work/tracks"
"$BUILD/pak" extract "$BUILD/plenrow.pak" "$work/tracks" tune09.mp3 >/dev/null || fail "cannot extract the MP3"
# Its first three seconds (192 kbit/s): whole frames but the last, which the decoder drops.
head -c 72000 "$work/tracks/tune09.mp3" >"$work/run/tune09.mp3"
audio="$work/audio.raw"

# Where the short MP3 starts after byte $1 of the capture (within 2 s), or nothing.
stream_at() {
    local found
    found=$("$BUILD/tests/findsound" "$audio" "$1" 2 "$work/run/tune09.mp3") || return 0
    echo "${found%% *}"
}
# RMS level of $2 bytes of the capture from byte $1.
level() {
    tail -c +$(($1 + 1)) "$audio" | head -c "$2" |
        sox -t raw -e floating-point -b 32 -c 2 -r 44100 - -n stat 2>&1 | awk '/RMS *amplitude/ {print $3}'
}

start_window_manager
(cd "$work/run" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" exec "$program" window log 2>stderr.txt) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
read -r cx cy <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')"
tap() { xdotool mousemove "$((cx + $1))" "$((cy + $2))" sleep 0.2 mousedown 1 sleep 0.1 mouseup 1; }
tap 480 20
wait_until 20 has_audio 352800 || fail "no sound after the click on the loading picture"
row8=$((104 + 22 * 8 + 10))

before=$(audio_bytes)
tap 100 "$row8"
wait_until 20 has_audio $((before + 352800 * 3)) || fail "the sound stopped"
start=$(stream_at "$before")
[ -n "$start" ] || fail "the MP3 is not heard after the click on its row"
note "the MP3 starts at byte $start"
# Three seconds long: a second after its end the capture is silent.
wait_until 20 has_audio $((start + 352800 * 4)) || fail "the sound stopped"
quiet=$(level $((start + 352800 * 3 + 88200)) 88200)
awk -v l="$quiet" 'BEGIN { exit !(l < 0.0001) }' || fail "the MP3 did not end (RMS $quiet after its end)"
note "the MP3 played to its end (RMS $quiet after it)"

before=$(audio_bytes)
tap 100 "$row8"
wait_until 20 has_audio $((before + 352800 * 3)) || fail "the sound stopped"
again=$(stream_at "$before")
[ -n "$again" ] || fail "a click on the row of the MP3 that ended does not play it again (RMS $(level "$before" 352800))"
note "a click on its row plays it again, at byte $again"

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null
press_key "$window" Escape
wait_exit "$pid" 20
pid=""
expect_equal "exit code after Escape" 1 "$E2E_EXIT"
echo "ok"
