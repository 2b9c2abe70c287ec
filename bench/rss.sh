#!/usr/bin/env bash
# rss.sh BUILD [RUNS [OTHER_PLENROW]]: the peak resident size (VmHWM) and the proportional
# size (Pss, at the same moment) of a whole run of the disk under the X server of
# $DISPLAY: start, the click past the loading picture, all eleven tracks picked one after
# another by clicking their rows, Escape. Beside it, in the same run, the anchor: a plain
# SDL program showing one 512 x 384 frame (bench/memory/frame_anchor) with SDL's default
# renderer, with its software renderer, and with the software renderer over the X
# server's own pixels. Each is measured RUNS times (5 unless given) in turn; the table
# gives medians in MB. OTHER_PLENROW, if given, is another build's program, measured the
# same way beside (the same archive). Where sway is installed, the disk's whole run and
# the anchor with SDL's default renderer are measured on Wayland too, natively, under
# sway's headless backend (e2e/wayland.bash). `make bench-memory` runs it under Xvfb.
set -u
build=$(cd "${1:?usage: rss.sh BUILD [RUNS [OTHER_PLENROW]]}" && pwd)
runs=${2:-5}
other=${3:-}
[ -n "$other" ] && other=$(cd "$(dirname "$other")" && pwd)/$(basename "$other")
here=$(cd "$(dirname "$0")/.." && pwd)
E2E_NAME="rss"
. "$here/e2e/lib.bash"
. "$here/e2e/sound.bash"
. "$here/bench/disk.bash"
BUILD=$build

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run it under an X server (make bench-memory uses Xvfb)"
[ -x "$build/frame_anchor" ] || fail "no $build/frame_anchor: build first"
e2e_setup rss
archive_folder
start_window_manager

# sizes PID: "VmHWM Pss" of the process, in kB.
sizes() {
    local hwm pss
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$1/status")
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup")
    echo "$hwm $pss"
}

# end_with_escape WINDOW PID: Escape until the process ends, then Escape let go: the
# press that closes a window may leave xdotool no window to send the release to, and the
# next program would find the key held when it gets the focus.
end_with_escape() {
    escape_until_exit "$1" "$2" 20
    xdotool keyup Escape 2>/dev/null || true
}

# disk PROGRAM: one whole run; prints "VmHWM Pss" just before Escape.
disk() {
    start_past_loading "$1" dummy
    sleep 1  # the first track loads and plays
    local row y
    for ((row = 0; row < ${#tracks[@]}; row++)); do
        y=$(row_y "$row")
        hold 100 "$y"
        wait_until 10 log_has "mouse button 1 at 100,$y" || fail "the click on row $row did not arrive"
        sleep 1  # the track loads and plays
    done
    sizes "$pid"
    end_with_escape "$window" "$pid"
    [ "$E2E_EXIT" = 1 ] || fail "the disk ended with exit code $E2E_EXIT after Escape"
    pid=""
}

# anchor MODE: the plain program with one frame shown; prints "VmHWM Pss".
anchor() {
    "$build/frame_anchor" "$1" >/dev/null &
    pid=$!
    local window
    window=$(wait_for_window "frame anchor" 20) || exit 1
    sleep 1  # its frame is up; nothing more happens in it
    sizes "$pid"
    end_with_escape "$window" "$pid"
    [ "$E2E_EXIT" = 0 ] || fail "frame_anchor $1 ended with exit code $E2E_EXIT"
    pid=""
}

# wayland_disk PROGRAM: disk's whole run on Wayland, the clicks through sway's cursor.
wayland_disk() {
    (cd "$work/run" && wayland SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy "$1" window log 2>stderr.txt) &
    pid=$!
    wait_until 20 has_window || fail "no window titled \"$caption\" on Wayland"
    wait_until 20 log_has "loaded image with size 256x256" || fail "the loading phase did not reach the backdrop"
    sleep 0.5
    frame_place
    : >"$work/run/log.txt"  # the clicks below are looked for in what comes next
    wayland_click 480 20
    wait_until 10 log_has "mouse button 1 at 480,20" || fail "the click on the loading picture did not arrive"
    sleep 1
    local row y
    for ((row = 0; row < ${#tracks[@]}; row++)); do
        y=$(row_y "$row")
        wayland_click 100 "$y"
        wait_until 10 log_has "mouse button 1 at 100,$y" || fail "the click on row $row did not arrive"
        sleep 1
    done
    sizes "$pid"
    keys -k Escape
    wait_exit "$pid" 20
    [ "$E2E_EXIT" = 1 ] || fail "the disk ended with exit code $E2E_EXIT after Escape on Wayland"
    pid=""
}

# wayland_anchor: the plain program on Wayland with SDL's default renderer.
wayland_anchor() {
    (wayland SDL_VIDEODRIVER=wayland "$build/frame_anchor" default >/dev/null) &
    pid=$!
    wait_until 20 has_window "frame anchor" || fail "no frame anchor window on Wayland"
    sleep 1
    sizes "$pid"
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=""
}

names=("anchor default" "anchor software" "anchor plain" "disk")
[ -n "$other" ] && names+=("disk (other)")
for ((run = 1; run <= runs; run++)); do
    anchor default >>"$work/0"
    anchor software >>"$work/1"
    anchor plain >>"$work/2"
    disk "$build/plenrow" >>"$work/3"
    [ -n "$other" ] && disk "$other" >>"$work/4"
    echo "rss: run $run of $runs done" >&2
done
if command -v sway >/dev/null; then
    . "$here/e2e/wayland.bash"
    start_compositor
    first=${#names[@]}
    names+=("wayland: anchor default" "wayland: disk")
    for ((run = 1; run <= runs; run++)); do
        wayland_anchor >>"$work/$first"
        wayland_disk "$build/plenrow" >>"$work/$((first + 1))"
        echo "rss: Wayland run $run of $runs done" >&2
    done
fi

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
plain_hwm=$(cut -d' ' -f1 "$work/2" | median)
printf "%-24s %10s %11s %9s %14s\n" "program" "VmHWM MB" "min-max" "Pss MB" "VmHWM/plain"
for ((i = 0; i < ${#names[@]}; i++)); do
    hwm=$(cut -d' ' -f1 "$work/$i" | median)
    low=$(cut -d' ' -f1 "$work/$i" | sort -n | head -1)
    high=$(cut -d' ' -f1 "$work/$i" | sort -n | tail -1)
    pss=$(cut -d' ' -f2 "$work/$i" | median)
    awk -v n="${names[$i]}" -v h="$hwm" -v lo="$low" -v hi="$high" -v p="$pss" -v a="$plain_hwm" 'BEGIN {
        printf "%-24s %10.1f %5.1f-%-5.1f %9.1f %13.2fx\n", n, h / 1024, lo / 1024, hi / 1024, p / 1024, h / a }'
done
echo "($runs runs each, medians; Pss read at the same moment as VmHWM, just before the end)"
