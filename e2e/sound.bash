# sound.bash: sourced by the end-to-end tests that listen to the disk, after lib.bash, with
# $work and $BUILD set and $audio naming the capture: raw 32-bit float stereo at 44100 Hz,
# 352800 bytes a second (SDL's disk driver, or a PulseAudio monitor recorded in that form).

# start_sound_server: a PulseAudio server of the test's own in $work/pulse, with nothing
# but a null sink "disk", reached through a socket of its own (PULSE_SERVER, exported);
# its pid in $pulse_pid, ended at the test's end.
start_sound_server() {
    mkdir -p "$work/pulse"
    HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --use-pid-file=no --disable-shm=yes \
        --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
        --load="module-null-sink sink_name=disk rate=44100 format=float32le channels=2" \
        >"$work/pulse/log.txt" 2>&1 &
    pulse_pid=$!
    at_cleanup '[ -z "$pulse_pid" ] || kill "$pulse_pid" 2>/dev/null'
    export PULSE_SERVER="unix:$work/pulse/native"
    wait_until 20 pactl info >/dev/null 2>&1 || fail "the sound server did not start: $(tail "$work/pulse/log.txt")"
}

# Bytes of audio captured so far.
audio_bytes() { stat -c %s "$audio" 2>/dev/null || echo 0; }
has_audio() { [ "$(audio_bytes)" -ge "$1" ]; }

# rms FILE: the RMS level of a raw capture file, 0 to 1.
rms() {
    sox -t raw -e floating-point -b 32 -c 2 -r 44100 "$1" -n stat 2>&1 | awk '/RMS *amplitude/ {print $3}'
}

# The tracks in menu order, extracted into $work/tracks to recognise them in the capture.
tracks=(tune01.it tune02.it tune03.it tune04.it tune05.xm tune06.it tune07.it tune08.xm tune09.mp3 tune10.it tune11.it)
extract_tracks() {
    "$BUILD/pak" extract "$BUILD/plenrow.pak" "$work/tracks" "${tracks[@]}" >/dev/null || fail "cannot extract the tracks"
}

# switch_offset FROM ROW [INTO]: where the track of row ROW starts in the capture after
# byte FROM, within $switch_seconds (2 unless set), found by matching the track's own
# rendering (from INTO seconds into it, if given: a switch leaves no silence to find it by).
# Empty when it is not heard there.
switch_offset() {
    local found
    found=$("$BUILD/tests/findsound" "$audio" "$1" "${switch_seconds:-2}" "$work/tracks/${tracks[$2]}" ${3:-}) ||
        return 0
    echo "${found%% *}"
}

# keep_second NAME START: the second of sound from byte START on, kept as $work/NAME.raw;
# it must not be silent.
keep_second() {
    wait_until 20 has_audio $(($2 + 705600)) ||
        fail "$1: less than two seconds of sound after 20 s ($(audio_bytes) bytes from $2)"
    tail -c +$(($2 + 1)) "$audio" | head -c 352800 >"$work/$1.raw"
    local level
    level=$(rms "$work/$1.raw")
    note "$1: RMS level of its first second $level"
    awk -v l="$level" 'BEGIN { exit !(l > 0.005) }' || fail "$1: silent (RMS $level)"
}

# caption_shot NAME: the caption area of the window whose frame's top left is $cx,$cy
# (frame x 221 to 511, y 91 to 155, each frame pixel $frame_scale screen pixels wide,
# 1 unless set), as $work/NAME.png.
caption_shot() {
    local k=${frame_scale:-1}
    import -window root -crop "$((291 * k))x$((65 * k))+$((cx + 221 * k))+$((cy + 91 * k))" +repage "$work/$1.png" \
        2>/dev/null
}

# differs A B: the pictures $work/A.png and $work/B.png differ in at least one pixel.
differs() {
    local count
    count=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)
    [ "${count%% *}" != 0 ]
}

# expect_new_track NAME START: after a click on another row, the second of sound from
# byte START (kept as NAME) is not the sound of $previous, and the caption's shot NAME
# differs from $previous_caption's; both then name NAME.
expect_new_track() {
    keep_second "$1" "$2"
    cmp -s "$work/$previous.raw" "$work/$1.raw" && fail "$1: the same sound as $previous"
    wait_until 20 caption_shot "$1" || fail "$1: no screenshot"
    differs "$previous_caption" "$1" || fail "$1: the caption did not change"
    note "$1: new sound and new caption"
    previous=$1
    previous_caption=$1
}
