#!/usr/bin/env bash
# Takes the README's screenshot: starts the built disk in a window under a virtual X
# server, clicks through the loading picture, picks a track, and captures the window.
#   scripts/screenshot.sh [BUILD] [OUT.png]      (defaults: build docs/screen.png)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=$(realpath -m "${2:-docs/screen.png}")
if [ -z "${DISPLAY:-}" ] || [ -z "${SCREENSHOT_UNDER_XVFB:-}" ]; then
    exec env SCREENSHOT_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi
E2E_NAME=screenshot
BUILD=$build
. "$(dirname "$0")/../e2e/lib.bash"
e2e_setup screenshot
archive_folder
cd "$work/run"
SDL_AUDIODRIVER=dummy "$program" window &
pid=$!
window=$(wait_for_window "$caption" 30)
sleep 1
xdotool mousemove --window "$window" 256 200 mousedown 1
sleep 0.2
xdotool mouseup 1
sleep 2
xdotool mousemove --window "$window" 120 280 mousedown 1  # row 8
sleep 0.2
xdotool mouseup 1
xdotool mousemove --window "$window" 500 20
sleep 3
import -window "$window" "$out"
xdotool key --window "$window" Escape 2>/dev/null || true  # the window goes on the press
wait "$pid" || true
pid=""
echo "screenshot: $out"
