#!/usr/bin/env bash
# start.sh BUILD [RUNS [OTHER_PLENROW]]: the time from start to the loading picture on
# the X server of $DISPLAY, which must have no window manager (the case where nobody
# tells a window its decoration sizes, and nothing is to be waited for), beside the
# anchor in the same run: a plain SDL program's first frame (bench/memory/frame_anchor
# over the X server's own pixels). The disk starts in a window and fullscreen; each is
# timed RUNS times (5 unless given) in turn, by start_watch (the first moment a pixel of
# the picture shows on the screen, read back every millisecond); the table gives
# medians in ms. OTHER_PLENROW, if given, is another build's program, timed the same
# way beside. `make bench-start` runs it under Xvfb.
set -u
build=$(cd "${1:?usage: start.sh BUILD [RUNS [OTHER_PLENROW]]}" && pwd)
runs=${2:-5}
other=${3:-}
[ -n "$other" ] && other=$(cd "$(dirname "$other")" && pwd)/$(basename "$other")
here=$(cd "$(dirname "$0")/.." && pwd)
E2E_NAME="start"
. "$here/e2e/lib.bash"
BUILD=$build

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run it under an X server (make bench-start uses Xvfb)"
[ -x "$build/start_watch" ] && [ -x "$build/frame_anchor" ] || fail "no $build/start_watch or frame_anchor: build first"
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
    fail "a window manager runs on $DISPLAY: this measures the start without one"
read -r screen_w screen_h <<<"$(xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')"
e2e_setup start
archive_folder
run_folder  # the loading picture's top-left quadrant is plain red (200, 40, 40)

# The frame pixel (128, 96) on the screen: in the centred window, and fullscreen at
# the largest whole factor (the screen is at least the frame's size).
factor=$((screen_w / 512 < screen_h / 384 ? screen_w / 512 : screen_h / 384))
window_x=$(((screen_w - 512) / 2 + 128)) window_y=$(((screen_h - 384) / 2 + 96))
full_x=$(((screen_w - 512 * factor) / 2 + 128 * factor)) full_y=$(((screen_h - 384 * factor) / 2 + 96 * factor))

# time NAME X Y RRGGBB PROGRAM ARGS...: one start, its milliseconds appended to $work/NAME.
time_start() {
    local name=$1
    shift
    (cd "$work/run" && SDL_AUDIODRIVER=dummy "$build/start_watch" "$@" 2>>"$work/stderr.txt") >>"$work/$name" ||
        fail "$name: $(tail -1 "$work/stderr.txt")"
}

names=("anchor plain" "disk window" "disk fullscreen")
[ -n "$other" ] && names+=("other window" "other fullscreen")
for ((run = 1; run <= runs; run++)); do
    # the anchor's frame: red x / 2, green y * 2 / 3, blue 0x80
    time_start "anchor plain" "$window_x" "$window_y" 404080 "$build/frame_anchor" plain
    time_start "disk window" "$window_x" "$window_y" c82828 "$build/plenrow" window
    time_start "disk fullscreen" "$full_x" "$full_y" c82828 "$build/plenrow"
    if [ -n "$other" ]; then
        time_start "other window" "$window_x" "$window_y" c82828 "$other" window
        time_start "other fullscreen" "$full_x" "$full_y" c82828 "$other"
    fi
    echo "start: run $run of $runs done" >&2
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
anchor=$(median <"$work/anchor plain")
printf "%-18s %10s %15s %12s\n" "program" "start ms" "min-max" "/anchor"
for name in "${names[@]}"; do
    ms=$(median <"$work/$name")
    low=$(sort -n "$work/$name" | head -1)
    high=$(sort -n "$work/$name" | tail -1)
    awk -v n="$name" -v m="$ms" -v lo="$low" -v hi="$high" -v a="$anchor" 'BEGIN {
        printf "%-18s %10.1f %7.1f-%-7.1f %11.2fx\n", n, m, lo, hi, m / a }'
done
echo "($runs runs each, medians; ${screen_w}x${screen_h} screen, no window manager)"
