#!/usr/bin/env bash
# Fullscreen on screens that are not twice the frame: the picture keeps its aspect,
# scaled by the largest whole factor that fits, centred between black bars; clicks
# come back as frame pixels through the same transform, and clicks on a bar land on
# the picture's edge. Each screen size runs on a virtual X server of its own.
set -u
E2E_NAME="display letterbox e2e${LETTERBOX_SCREEN:+ ($LETTERBOX_SCREEN)}"
. "$(dirname "$0")/lib.bash"

if [ -z "${LETTERBOX_SCREEN:-}" ]; then
    # screen, factor: 1280 x 800 fits 2 (1024 x 768 at 128, 16); 800 x 500 fits 1
    for screen in 1280x800 800x500; do
        echo "display letterbox e2e: screen $screen"
        LETTERBOX_SCREEN=$screen xvfb-run -a -s "-screen 0 ${screen}x24" bash "$0" || exit 1
    done
    exit 0
fi

screen_w=${LETTERBOX_SCREEN%x*}
screen_h=${LETTERBOX_SCREEN#*x}
factor=$((screen_w / 512 < screen_h / 384 ? screen_w / 512 : screen_h / 384))
left=$(((screen_w - 512 * factor) / 2))
top=$(((screen_h - 384 * factor) / 2))

e2e_setup letterbox

# Frame pixel (x, y) on the screen: its block's top-left corner plus half a block.
screen_x() { echo $((left + $1 * factor + factor / 2)); }
screen_y() { echo $((top + $1 * factor + factor / 2)); }

run_folder

red=200,40,40 yellow=200,200,40
bar=0,0,0

start_window_manager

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
