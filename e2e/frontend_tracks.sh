#!/usr/bin/env bash
# The disk as a user meets it: start windowed, click to leave the loading picture and
# hear the first track; click three other rows (one of them the MP3) and each time the
# sound and the caption change; Escape ends with exit code 1 and leaves no temporary
# library file behind. The sound goes through SDL's disk driver into one file: the audio
# library keeps its output through a switch, so each track follows the one before with
# no gap, and is found there by its own sound.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
: "${BUILD:?BUILD must name the build folder}"
E2E_NAME="tracks e2e"
. "$(dirname "$0")/lib.bash"
program="$BUILD/plenrow"
caption="Voskar - Plenrow"

work=$(mktemp -d /tmp/plenrow-e2e-tracks-XXXXXX)
pid=""
trap cleanup EXIT

[ -f "$BUILD/plenrow.pak" ] || fail "no $BUILD/plenrow.pak: build the data first"
mkdir -p "$work/run" "$work/tmp"
cp "$BUILD/plenrow.pak" "$work/run/plenrow.pak"
audio="$work/audio.raw"

# Bytes of audio written so far (32-bit float stereo at 44100 Hz: 352800 a second).
audio_bytes() { stat -c %s "$audio" 2>/dev/null || echo 0; }
has_audio() { [ "$(audio_bytes)" -ge "$1" ]; }

# RMS level of the second kept in second.raw, 0 to 1.
rms() {
    sox -t raw -e floating-point -b 32 -c 2 -r 44100 "$work/second.raw" -n stat 2>&1 |
        awk '/RMS *amplitude/ {print $3}'
}

# The tracks, to recognise them in the capture.
tracks=(tune01.it tune02.it tune03.it tune04.it tune05.xm tune06.it tune07.it tune08.xm tune09.mp3 tune10.it tune11.it)
"$BUILD/pak" extract "$BUILD/plenrow.pak" "$work/tracks" "${tracks[@]}" >/dev/null || fail "cannot extract the tracks"

# Where the track of row $2 starts in the capture after byte $1, found by matching the
# track's own rendering (a switch leaves no silence to find it by). Empty when it is not
# heard within 2 seconds.
switch_offset() {
    local found
    found=$("$BUILD/tests/findsound" "$audio" "$1" 2 "$work/tracks/${tracks[$2]}") || return 0
    echo "${found%% *}"
}

# The caption area of the window (frame x 221 to 511, y 91 to 155) as a picture.
caption_shot() {
    import -window root -crop "291x65+$((cx + 221))+$((cy + 91))" +repage "$work/$1.png" 2>/dev/null
}

differs() {
    local count
    count=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)
    [ "${count%% *}" != 0 ]
}

# The first second of sound of the current track, which starts at byte $2 of the
# capture, kept as $1.
keep_second() {
    local start=$2
    wait_until 20 has_audio $((start + 705600)) ||
        fail "$1: less than two seconds of sound after 20 s ($(audio_bytes) bytes from $start)"
    tail -c +$((start + 1)) "$audio" | head -c 352800 >"$work/second.raw"
    local level
    level=$(rms)
    note "$1: RMS level of its first second $level"
    awk -v l="$level" 'BEGIN { exit !(l > 0.005) }' || fail "$1: silent (RMS $level)"
    cp "$work/second.raw" "$work/$1.raw"
}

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
# rows 3, 8 (the MP3) and 10; a point in the middle of each row's zone
for row in 3 8 10; do
    name=$(printf 'row%02d' "$row")
    before=$(audio_bytes)
    click 100 $((104 + 22 * row + 10))
    wait_until 20 has_audio $((before + 352800 * 3)) || fail "$name: the sound stopped"
    start=$(switch_offset "$before" "$row")
    [ -n "$start" ] || fail "$name: ${tracks[$row]} is not heard after the click"
    note "$name: starts $(((start - before) / 8)) frames after the click began"
    keep_second "$name" "$start"
    cmp -s "$work/$previous.raw" "$work/$name.raw" && fail "$name: the same sound as $previous"
    wait_until 20 caption_shot "$name" || fail "$name: no screenshot"
    differs "$previous_caption" "$name" || fail "$name: the caption did not change"
    note "$name: new sound and new caption"
    previous=$name
    previous_caption=$name
done

press_key "$window" Escape
wait_exit "$pid" 20
pid=""
expect_equal "exit code after Escape" 1 "$E2E_EXIT"
left=$(ls -A "$work/tmp")
expect_equal "temporary files left" "" "$left"
note "Escape ended the disk with exit code 1; no temporary library file is left"
echo "ok"
