#!/usr/bin/env bash
# cpu.sh BUILD [ROUNDS [SECONDS [OTHER_PLENROW]]]: the processor time the disk takes while it plays its
# first track, windowed, under the X server of $DISPLAY, beside openmpt123 playing the
# same module (what a listener would run instead), each into one null sink of a
# PulseAudio server private to the run, whose own share is measured beside each. A round
# measures the disk, then openmpt123, SECONDS seconds each (20 unless given), ROUNDS
# rounds (2 unless given) one after the other. For the disk it gives each thread's share
# and its wake-ups (voluntary context switches) a second, and the server's. Figures are
# per cent of one core (user and system time). OTHER_PLENROW, if given, is another
# build's program, measured the same way after the disk in each round (the same archive).
# `make bench-cpu` runs it under Xvfb with a window manager.
set -u
build=$(cd "${1:?usage: cpu.sh BUILD [ROUNDS [SECONDS]]}" && pwd)
rounds=${2:-2}
seconds=${3:-20}
other=${4:-}
[ -n "$other" ] && other=$(cd "$(dirname "$other")" && pwd)/$(basename "$other")
here=$(cd "$(dirname "$0")/.." && pwd)
E2E_NAME="cpu"
. "$here/e2e/lib.bash"
. "$here/bench/disk.bash"
BUILD=$build

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run it under an X server (make bench-cpu uses Xvfb)"
command -v openmpt123 >/dev/null || fail "no openmpt123 (Debian's openmpt123): scripts/deps.sh installs it"
command -v pulseaudio >/dev/null || fail "no pulseaudio (Debian's pulseaudio): scripts/deps.sh installs it"
e2e_setup cpu
archive_folder
start_window_manager
"$BUILD/pak" extract "$BUILD/plenrow.pak" "$work/tracks" tune01.it >/dev/null || fail "cannot extract tune01.it"

# The sound server, with its defaults (44100 Hz, 16 bits, shared memory), one null sink.
mkdir -p "$work/pulse"
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    --load="module-null-sink sink_name=bench" >"$work/pulse/log" 2>&1 &
server=$!
at_cleanup 'kill $server'
export PULSE_SERVER="unix:$work/pulse/native"
wait_until 10 pactl info >/dev/null 2>&1 || fail "the sound server did not start"

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "$1/stat" 2>/dev/null || echo 0; }
wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "$1/status" 2>/dev/null || echo 0; }

# measure PID NAME: SECONDS seconds of the process (and each of its threads) and of the
# server; prints "NAME process% server%" and, for each thread, "  thread% wakeups/s comm".
measure() {
    local task tasks=() before=() woke=() i
    for task in /proc/$1/task/*; do tasks+=("$task"); done
    for ((i = 0; i < ${#tasks[@]}; i++)); do
        before[i]=$(ticks "${tasks[i]}")
        woke[i]=$(wakeups "${tasks[i]}")
    done
    local process=$(ticks "/proc/$1") sound=$(ticks "/proc/$server") sound_woke=$(wakeups "/proc/$server")
    sleep "$seconds"
    local process_after=$(ticks "/proc/$1") sound_after=$(ticks "/proc/$server")
    local sound_woke_after=$(wakeups "/proc/$server")
    awk -v n="$2" -v p=$((process_after - process)) -v s=$((sound_after - sound)) -v hz="$hz" -v t="$seconds" \
        -v w=$((sound_woke_after - sound_woke)) 'BEGIN {
        printf "%-12s %6.2f %% of a core   sound server %5.2f %% (%d wake-ups/s)\n", n, 100 * p / hz / t,
            100 * s / hz / t, w / t }'
    for ((i = 0; i < ${#tasks[@]}; i++)); do
        awk -v c="$(cat "${tasks[i]}/comm" 2>/dev/null)" -v p=$(($(ticks "${tasks[i]}") - before[i])) \
            -v w=$(($(wakeups "${tasks[i]}") - woke[i])) -v hz="$hz" -v t="$seconds" 'BEGIN {
            printf "    %6.2f %%  %5d wake-ups/s  %s\n", 100 * p / hz / t, w / t, c }'
    done
}

# disk PROGRAM NAME
disk() {
    start_past_loading "$1" pulseaudio
    sleep 3  # the first track plays; the frame loop runs
    measure "$pid" "$2"
    escape_until_exit "$window" "$pid" 20
    xdotool keyup Escape 2>/dev/null || true
    pid=""
}

player() {
    openmpt123 --batch -q --driver pulseaudio --samplerate 44100 --repeat -1 "$work/tracks/tune01.it" \
        >"$work/openmpt123.txt" 2>&1 </dev/null &
    pid=$!
    sleep 3
    kill -0 "$pid" 2>/dev/null || fail "openmpt123 ended: $(tail -3 "$work/openmpt123.txt")"
    measure "$pid" openmpt123
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=""
}

for ((round = 1; round <= rounds; round++)); do
    echo "round $round of $rounds, $seconds s each:"
    disk "$BUILD/plenrow" disk
    [ -n "$other" ] && disk "$other" "other disk"
    player
done
