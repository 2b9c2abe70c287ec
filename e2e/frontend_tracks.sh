#!/usr/bin/env bash
# The disk as a user meets it: start windowed, click to leave the loading picture and
# hear the first track; click three other rows (one of them the MP3) and each time the
# sound and the caption change; Escape ends with exit code 1 and leaves no temporary
# library file behind. The sound goes through SDL's disk driver into one file: the audio
# library keeps its output through a switch, so each track follows the one before with
# no gap, and is found there by its own sound.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
E2E_NAME="tracks e2e"
. "$(dirname "$0")/lib.bash"
. "$(dirname "$0")/sound.bash"

e2e_setup tracks

archive_folder
mkdir -p "$work/tmp"
audio="$work/audio.raw"

extract_tracks

start_window_manager
(cd "$work/run" && TMPDIR="$work/tmp" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
    exec "$program" window log 2>stderr.txt) &
pid=$!
window=$(timeout 20 xdotool search --sync --name "^$caption\$" 2>/dev/null | head -1)
[ -n "$window" ] || fail "no window titled \"$caption\""
read -r cx cy <<<"$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')"
note "window $window at $cx,$cy"

sleep 1
[ "$(audio_bytes)" = 0 ] || fail "sound before the click on the loading picture"
# Press and release in separate frames: the disk looks at the held button once a frame.
click() {
    xdotool mousemove "$((cx + $1))" "$((cy + $2))"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
}
click 480 20
keep_second tune01 0
caption_shot caption0
note "the first track plays after the click"

previous=tune01
previous_caption=caption0
# rows 3, 8 (the MP3) and 10
for row in 3 8 10; do
    name=$(printf 'row%02d' "$row")
    before=$(audio_bytes)
    click 100 "$(row_y "$row")"
    wait_until 20 has_audio $((before + 352800 * 3)) || fail "$name: the sound stopped"
    start=$(switch_offset "$before" "$row")
    [ -n "$start" ] || fail "$name: ${tracks[$row]} is not heard after the click"
    note "$name: starts $(((start - before) / 8)) frames after the click began"
    expect_new_track "$name" "$start"
done

press_key "$window" Escape
wait_exit "$pid" 20
pid=""
expect_equal "exit code after Escape" 1 "$E2E_EXIT"
left=$(ls -A "$work/tmp")
expect_equal "temporary files left" "" "$left"
note "Escape ended the disk with exit code 1; no temporary library file is left"
echo "ok"
