#!/usr/bin/env bash
# The real program on an X server with no window manager, where nobody else places,
# sizes or decorates a window: started fullscreen it covers the whole screen with the
# picture scaled by two (not a 512 x 384 window showing the picture's top-left
# quarter); Alt+Enter gives the centred 512 x 384 window with the picture at 1:1, and
# Alt+Enter again the whole screen, where a click reaches the frame pixel under it;
# Escape ends it with exit code 1.
# Run by scripts/run-e2e.sh under xvfb-run (screen 1024 x 768) with $BUILD set.
set -u
E2E_NAME="bare server e2e"
. "$(dirname "$0")/lib.bash"
screen_w=1024
screen_h=768

e2e_setup bare

run_folder
convert "$work/run/loading.pcx" "$work/shown.png"
convert "$work/shown.png" -scale 200% "$work/shown2.png"

if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    fail "a window manager runs on this X server; this test needs a bare one"
fi

(cd "$work/run" && SDL_AUDIODRIVER=dummy exec "$program" log 2>stderr.txt) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
wait_until 20 fullscreen_window "$window" || fail "the fullscreen start does not cover the screen: $(geometry "$window")"
wait_until 20 screen_area_is 0 0 1024 768 "$work/shown2.png" ||
    fail "the screen does not show the whole loading picture scaled by 2"
note "the fullscreen start covers the screen with the loading picture scaled by 2, pixel for pixel"

# No window manager hands out the focus: the keys go to the window given it.
xdotool windowfocus --sync "$window" 2>/dev/null || fail "the window does not take the focus"

xdotool key alt+Return
wait_until 20 centred_window "$window" || fail "Alt+Enter did not give the centred window: $(geometry "$window")"
wait_until 20 screen_area_is 256 192 512 384 "$work/shown.png" || fail "the window does not show the loading picture at 1:1"
note "Alt+Enter gave the centred 512x384 window, the picture at 1:1"

xdotool key alt+Return
wait_until 20 fullscreen_window "$window" || fail "Alt+Enter again did not cover the screen: $(geometry "$window")"
wait_until 20 screen_area_is 0 0 1024 768 "$work/shown2.png" || fail "the screen does not show the picture scaled by 2 again"
note "Alt+Enter again covered the screen"

# the click that ends the loading picture's wait, at the place of frame pixel 300,200
xdotool mousemove $((300 * 2 + 1)) $((200 * 2 + 1)) click 1
wait_until 20 log_has "mouse button 1 at 300,200" || fail "a click at frame pixel 300,200 did not arrive there"
note "a click at frame pixel 300,200 arrived there"

xdotool key Escape
expect_exit_1 "Escape"
