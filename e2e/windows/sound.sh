#!/usr/bin/env bash
# The real plenrow.exe under Wine as a user meets it, with its own audio library and
# real sound: a held click leaves the loading picture and the first track is heard;
# clicks on rows 3, 8 (the MP3) and 10 each switch caption and sound, the sound found in
# the capture by the track's own rendering; Escape ends it with exit code 1 and leaves
# no library file in the temporary folder. A library planted under the fixed name a
# temporary library would once have had is never loaded; the start removes it, as it
# removes every file of the library's names that no running copy holds. Without any
# output, it plays silently.
#
# The sound goes through Wine's PulseAudio driver into a null sink of a PulseAudio
# server of this test's own, recorded from its monitor in real time as 32-bit float
# stereo at 44100 Hz (the format the Linux capture has, so the same findsound reads it).
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD (the Linux build) and
# $WINDOWS_BUILD (the i686 build) set.
set -u
E2E_NAME="windows sound e2e"
. "$(dirname "$0")/../lib.bash"
. "$(dirname "$0")/../sound.bash"
. "$(dirname "$0")/wine.bash"
: "${BUILD:?BUILD must name the Linux build folder}"
: "${WINDOWS_BUILD:?WINDOWS_BUILD must name the Windows build folder}"
program="$WINDOWS_BUILD/plenrow.exe"
screen_w=1024
screen_h=768

e2e_setup winsound
pulse_pid=""
record_pid=""
at_cleanup '[ -z "$record_pid" ] || kill "$record_pid" 2>/dev/null'
prepare_wine

# The sound server: nothing but a null sink, reached through a socket of its own.
start_sound_server
audio="$work/audio.raw"
parec -d disk.monitor --format=float32le --rate=44100 --channels=2 --raw >"$audio" &
record_pid=$!

extract_tracks
switch_seconds=3  # Wine starts a switch later than Linux does

# A library planted where the fixed name would put it: the stand-in, which writes every
# call it gets to $FAKEAUDIO_LOG.
temp_folder=$(wine_temp_folder) || exit 1
planted="$temp_folder/qox7A69.tmp"  # prefix "qox", unique number 31337 in four hex digits
cp "$WINDOWS_BUILD/tests/libfakeaudio.dll" "$planted"

start_window_manager
mkdir -p "$work/run"
cp "$BUILD/plenrow.pak" "$work/run/plenrow.pak"
cd "$work/run"
FAKEAUDIO_LOG="$work/planted.log" wine "$program" window >stdout.txt 2>stderr.txt &
pid=$!
window=$(wait_for_window "$caption" 60) || exit 1
wait_until 20 centred_window "$window" || fail "the window is not centred: $(geometry "$window")"
read -r cx cy _ _ <<<"$(geometry "$window")"
"$BUILD/pak" extract "$BUILD/plenrow.pak" "$work/pictures" loading.pcx >/dev/null || fail "no loading.pcx"
convert "$work/pictures/loading.pcx" "$work/loading.png"
wait_until 20 screen_area_is "$cx" "$cy" 512 384 "$work/loading.png" || fail "no loading picture"

sleep 1
# The capture reaches its file in pieces of a second or two, the first one late: a
# second of it at least (all of it from before the click), since an empty one has no
# level.
wait_until 20 has_audio 352800 || fail "nothing captured before the click ($(audio_bytes) bytes)"
head -c "$(audio_bytes)" "$audio" >"$work/before.raw"
level=$(rms "$work/before.raw")
[ "$level" = 0.000000 ] || fail "sound before the click on the loading picture: RMS level $level"

# Held: the disk looks at the button once a frame.
click() {
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
}
before=$(audio_bytes)
click 480 20
wait_until 30 has_audio $((before + 352800 * 10)) || fail "the capture stopped"
# Wine's PulseAudio driver gives out silence for about the first second of a new output,
# whatever is played into it (longer on a loaded machine), so the first track is found by
# what follows, 1.5 s into it or later, anywhere in the 8 s after the click (a switch keeps
# the output, and is heard from its first moment).
start=""
for into in 1.5 3 4.5; do
    found=$("$BUILD/tests/findsound" "$audio" "$before" 8 "$work/tracks/${tracks[0]}" "$into") &&
        start=${found%% *} && break
done
if [ -z "$start" ]; then
    mkdir -p "$WINDOWS_BUILD/e2e-shots" && cp "$audio" "$WINDOWS_BUILD/e2e-shots/sound.raw"  # to hear what went wrong
    fail "tune01.it is not heard after the click (the capture is in $WINDOWS_BUILD/e2e-shots/sound.raw)"
fi
[ "$into" = 1.5 ] || note "tune01.it found from $into s into it (the output's first moments were silent)"
keep_second tune01 $((start + 352800 * 3 / 2))
wait_until 20 caption_shot caption0 || fail "no screenshot"
note "a held click leaves the loading picture; tune01.it is heard"

previous=tune01
previous_caption=caption0
for row in 3 8 10; do
    name=$(printf 'row%02d' "$row")
    before=$(audio_bytes)
    click 100 $((104 + 22 * row + 10))
    wait_until 20 has_audio $((before + 352800 * 4)) || fail "$name: the capture stopped"
    start=$(switch_offset "$before" "$row")
    if [ -z "$start" ]; then
        # Wine's sound thread, late on a loaded machine, may leave a gap in the first
        # moments: then the track is known by what follows.
        start=$(switch_offset "$before" "$row" 0.5)
        [ -n "$start" ] && note "$name: a gap in its first half second (the machine is loaded); heard after it"
    fi
    if [ -z "$start" ]; then
        mkdir -p "$WINDOWS_BUILD/e2e-shots"
        cp "$audio" "$WINDOWS_BUILD/e2e-shots/sound.raw"  # to hear what went wrong
        fail "$name: ${tracks[$row]} is not heard after the click (from byte $before; the capture is in $WINDOWS_BUILD/e2e-shots/sound.raw)"
    fi
    note "$name: ${tracks[$row]} starts $(((start - before) / 8)) frames after the click began"
    expect_new_track "$name" "$start"
done

press_key "$window" Escape
expect_exit_1 "Escape"
[ -s stderr.txt ] && fail "Escape wrote to stderr: $(cat stderr.txt)"
expect_equal "library files left in the temporary folder" "" "$(cd "$temp_folder" && ls qox*.tmp 2>/dev/null)"
[ -e "$work/planted.log" ] && fail "the planted library was called: $(cat "$work/planted.log")"
note "Escape: exit code 1, no library file left; the planted library was never loaded, and removed at start"

# No sound server and no sound card: Wine offers no output at all, device -1 fails and
# the disk plays on silently through device -2.
PULSE_SERVER="unix:$work/pulse/none" wine "$program" window >stdout.txt 2>stderr.txt &
pid=$!
window=$(wait_for_window "$caption" 60) || exit 1
wait_until 20 screen_area_is "$cx" "$cy" 512 384 "$work/loading.png" || fail "no loading picture without sound"
click 480 20
wait_until 20 grep -q "no sound device: playing silently" stderr.txt ||
    fail "no word of the silent fallback: $(cat stderr.txt)"
same_caption() { caption_shot silent && ! differs silent caption0; }
if ! wait_until 10 same_caption; then
    mkdir -p "$WINDOWS_BUILD/e2e-shots"
    cp "$work/silent.png" "$work/caption0.png" "$WINDOWS_BUILD/e2e-shots/"
    fail "the silent run shows another caption than the first track's (both in $WINDOWS_BUILD/e2e-shots)"
fi
press_key "$window" Escape
expect_exit_1 "Escape, without sound"
expect_equal "library files left without sound" "" "$(cd "$temp_folder" && ls qox*.tmp 2>/dev/null)"
note "without any output: the first track plays silently, its caption shows, Escape ends it cleanly"
echo "ok"
