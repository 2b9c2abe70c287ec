#!/usr/bin/env bash
# Fullscreen on screens that are not twice the frame: the picture keeps its aspect,
# scaled by the largest whole factor that fits, centred between black bars; clicks
# come back as frame pixels through the same transform, and clicks on a bar land on
# the picture's edge. Each screen size runs on a virtual X server of its own.
set -u
. "$(dirname "$0")/lib.bash"
: "${BUILD:?BUILD must name the build folder}"

if [ -z "${LETTERBOX_SCREEN:-}" ]; then
    # screen, factor: 1280 x 800 fits 2 (1024 x 768 at 128, 16); 800 x 500 fits 1
    for screen in 1280x800 800x500; do
        echo "display letterbox e2e: screen $screen"
        LETTERBOX_SCREEN=$screen xvfb-run -a -s "-screen 0 ${screen}x24" bash "$0" || exit 1
    done
    exit 0
fi

source_root=$(pwd)
program="$BUILD/plenrow"
caption="Voskar - Plenrow"
screen_w=${LETTERBOX_SCREEN%x*}
screen_h=${LETTERBOX_SCREEN#*x}
factor=$((screen_w / 512 < screen_h / 384 ? screen_w / 512 : screen_h / 384))
left=$(((screen_w - 512 * factor) / 2))
top=$(((screen_h - 384 * factor) / 2))

work=$(mktemp -d /tmp/plenrow-e2e-letterbox-XXXXXX)
pid=""
wm=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "display letterbox e2e: FAIL ($LETTERBOX_SCREEN): $*"
    [ -f "$work/run/log.txt" ] && sed 's/^/  log: /' "$work/run/log.txt" | tail -20
    [ -f "$work/run/stderr.txt" ] && sed 's/^/  stderr: /' "$work/run/stderr.txt" | tail -20
    exit 1
}
note() { echo "display letterbox e2e ($LETTERBOX_SCREEN): $*"; }

geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

fullscreen_window() { [ "$(geometry "$1")" = "0 0 $screen_w $screen_h" ]; }
log_has() { grep -q "$1" "$work/run/log.txt" 2>/dev/null; }

# Frame pixel (x, y) on the screen: its block's top-left corner plus half a block.
screen_x() { echo $((left + $1 * factor + factor / 2)); }
screen_y() { echo $((top + $1 * factor + factor / 2)); }

mkdir -p "$work/run"
cd "$work/run" || exit 1
if [ -f "$BUILD/plenrow.pak" ]; then
    cp "$BUILD/plenrow.pak" plenrow.pak
else
    printf '\0\0qoxlib' >plenrow.pak
fi
convert -size 256x192 xc:'rgb(200,40,40)' xc:'rgb(40,200,40)' +append "$work/top.ppm"
convert -size 256x192 xc:'rgb(40,40,200)' xc:'rgb(200,200,40)' +append "$work/bottom.ppm"
# a one-pixel grid every 16 pixels (from 8) shows any shifted, flipped or dropped row
grid=""
for i in $(seq 8 16 511); do grid="$grid line $i,0 $i,383"; done
for i in $(seq 8 16 383); do grid="$grid line 0,$i 511,$i"; done
convert "$work/top.ppm" "$work/bottom.ppm" -append +antialias -stroke 'rgb(250,250,250)' -draw "$grid" \
    -type TrueColor PCX:loading.pcx
[ -f "$BUILD/plenrow.pak" ] || convert -size 512x384 xc:'rgb(30,90,150)' -quality 95 bg2.jpg
cd "$source_root" || exit 1

red=200,40,40 yellow=200,200,40
bar=0,0,0

start_window_manager
wm=$E2E_WM

(cd "$work/run" && SDL_AUDIODRIVER=dummy exec "$program" log 2>stderr.txt) &
pid=$!
window=$(timeout 20 xdotool search --sync --name "^$caption\$" 2>/dev/null | head -1)
[ -n "$window" ] || fail "no window titled \"$caption\""
wait_until 20 fullscreen_window "$window" || fail "the fullscreen start did not fill the screen: $(geometry "$window")"

# the picture's corners, and the bars beside it where there are any
checks="$(screen_x 0) $(screen_y 0) $red $(screen_x 511) $(screen_y 383) $yellow"
[ "$left" -gt 0 ] && checks="$checks $((left - 1)) $((screen_h / 2)) $bar $((screen_w - left)) $((screen_h / 2)) $bar"
[ "$top" -gt 0 ] && checks="$checks $((screen_w / 2)) $((top - 1)) $bar $((screen_w / 2)) $((screen_h - top)) $bar"
# shellcheck disable=SC2086
wait_until 20 screen_shows $checks || fail "the picture is not at ${left},${top} scaled by $factor"
note "picture scaled by $factor at ${left},${top}, black bars beside it"

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
# a click on the picture and, where there is a bar, one on the bar
xdotool mousemove "$(screen_x 100)" "$(screen_y 50)" click 1
wait_until 20 log_has "mouse button 1 at 100,50" || fail "a click at frame pixel 100,50 did not arrive there"
note "click at frame pixel 100,50 arrived there"
if [ "$left" -gt 0 ]; then
    xdotool mousemove $((screen_w - 1)) $((screen_h - 1)) click 1
    wait_until 20 log_has "mouse button 1 at 511,383" || fail "a click on the bar did not land on the picture's edge"
    note "click on the bar landed on the picture's edge"
fi

xdotool key Escape
wait_until 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "Escape did not end the program"
wait "$pid"
code=$?
pid=""
[ "$code" = 1 ] || fail "exit code $code, expected 1"
note "Escape ended the program with exit code 1"
