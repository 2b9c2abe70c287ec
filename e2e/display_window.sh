#!/usr/bin/env bash
# The real program's window on a virtual X server with a window manager: title,
# client size and centring, the presented picture in the screenshot, Alt+Enter to
# the scaled fullscreen picture and back, clicks reaching the input state at frame
# positions in both modes, presenting that does not hold a core, no GL driver loaded
# (GL here could only draw on the processor), and the two ways out (Escape, closing
# the window) with exit code 1.
# Run by scripts/run-e2e.sh under xvfb-run (screen 1024 x 768) with $BUILD set.
set -u
E2E_NAME="display e2e"
. "$(dirname "$0")/lib.bash"
screen_w=1024
screen_h=768
# Mesa left to its own choice of GL driver, which the check for a loaded one needs
unset LIBGL_ALWAYS_INDIRECT GALLIUM_DRIVER MESA_LOADER_DRIVER_OVERRIDE

e2e_setup display

# "r,g,b" of the root window's pixel (x, y), from a fresh screenshot.
pixel() {
    import -window root "$work/shot.png" 2>/dev/null || return 1
    convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)]" info:
}

# --- the input files --------------------------------------------------------------
# The loading picture's quadrants let the screenshot be compared with what was
# presented, windowed at 1:1 and fullscreen scaled.
run_folder

red=200,40,40 green=40,200,40 blue=40,40,200 yellow=200,200,40
convert "$work/run/loading.pcx" "$work/shown.png"
# fullscreen on 1024 x 768: every frame pixel a 2 x 2 block
convert "$work/shown.png" -scale 200% "$work/shown2.png"

# --- the window manager -----------------------------------------------------------
start_window_manager

start() {
    (cd "$work/run" && rm -f log.txt && SDL_AUDIODRIVER=dummy exec "$program" "$@" 2>stderr.txt) &
    pid=$!
    window=$(timeout 20 xdotool search --sync --name "^$caption\$" 2>/dev/null | head -1)
    [ -n "$window" ] || fail "no window titled \"$caption\""
}

# --- run 1: windowed start ------------------------------------------------------------
start window log
note "window $window"
wait_until 20 centred_window "$window" || fail "window not 512x384 and centred: $(geometry "$window") extents $(extents "$window")"
note "client $(geometry "$window"), decorations $(extents "$window"): centred"

read -r cx cy _ _ <<<"$(geometry "$window")"
quadrants_windowed="$((cx + 128)) $((cy + 96)) $red $((cx + 384)) $((cy + 96)) $green $((cx + 128)) $((cy + 288)) $blue $((cx + 384)) $((cy + 288)) $yellow"
# shellcheck disable=SC2086
wait_until 20 screen_shows $quadrants_windowed || fail "the window does not show the loading picture: $(pixel $((cx + 128)) $((cy + 96)))"
screen_area_is "$cx" "$cy" 512 384 "$work/shown.png" || fail "the window's picture differs from the loading picture"
cp "$work/shot.png" "$work/windowed.png"
note "the window shows the loading picture at 1:1, pixel for pixel"
# This server offers no direct rendering: GL would draw on the processor, so no GL
# driver is loaded at all (Mesa's software one would cost some 50 MB).
gl=$(grep -E -o '[^/]*(_dri\.so|libLLVM)[^ ]*' "/proc/$pid/maps" | sort -u | tr '\n' ' ')
[ -z "$gl" ] || fail "a GL driver is loaded although the window is drawn without GL: $gl"
note "no GL driver loaded"

# The click wait shows the hand: 32 x 32 with its hot spot on the finger tip.
if $can_see_cursor; then
    xdotool mousemove --window "$window" 200 150
    wait_until 20 cursor_is "32 32 7 0" || fail "no 32x32 hand with hot spot 7,0 over the window: $(cursor_shape)"
    note "the hand cursor over the window: 32x32, hot spot 7,0"
else
    note "no python3 with XFixes here: the cursor's shape is not checked"
fi

expect_cpu_within_limit 10 "while windowed, presenting the loading picture"

# Alt+Enter: the frame fills the screen, scaled by two on 1024 x 768.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key alt+Return
wait_until 20 fullscreen_window "$window" || fail "Alt+Enter did not fill the screen: $(geometry "$window")"
# shellcheck disable=SC2086
wait_until 20 screen_shows 256 192 $red 768 192 $green 256 576 $blue 768 576 $yellow 2 2 $red 1021 765 $yellow ||
    fail "fullscreen does not show the scaled loading picture: $(pixel 256 192)"
screen_area_is 0 0 $screen_w $screen_h "$work/shown2.png" || fail "the fullscreen picture differs from the loading picture scaled by 2"
cp "$work/shot.png" "$work/fullscreen.png"
note "fullscreen shows the loading picture scaled by 2, pixel for pixel"

# The hand grows with the picture.
xdotool mousemove 600 400
if $can_see_cursor; then
    wait_until 20 cursor_is "64 64 14 0" || fail "the fullscreen hand is not scaled by 2: $(cursor_shape)"
    note "the hand cursor in fullscreen: 64x64, hot spot 14,0"
fi

# A click at screen (600, 400) is frame pixel (300, 200); it also ends the click wait.
xdotool click 1
wait_until 20 log_has "mouse button 1 at 300,200" || fail "the fullscreen click did not reach frame position 300,200"
note "fullscreen click reached the input state at 300,200"

# Alt+Enter again: the centred window is back.
xdotool key alt+Return
wait_until 20 centred_window "$window" || fail "Alt+Enter did not bring the centred window back: $(geometry "$window") extents $(extents "$window")"
note "Alt+Enter brought the centred window back"

read -r cx cy _ _ <<<"$(geometry "$window")"
xdotool mousemove --window "$window" 37 291 click 1
wait_until 20 log_has "mouse button 1 at 37,291" || fail "the windowed click did not reach frame position 37,291"
note "windowed click reached the input state at 37,291"

expect_cpu_within_limit 10 "while windowed in the frame loop"

# Minimised, nothing is drawn and the loop still does not spin; restored, it draws again.
xdotool windowminimize --sync "$window"
expect_cpu_within_limit 3 "while minimised"
kill -0 "$pid" 2>/dev/null || fail "the program ended while minimised"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowmap --sync "$window"
wait_until 20 centred_window "$window" || fail "the restored window is not 512x384 and centred: $(geometry "$window")"
note "restored from minimised: centred 512x384"

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key Escape
expect_exit_1 "Escape"

# --- run 2: fullscreen start, closed through the window manager ----------------------
start log
wait_until 20 fullscreen_window "$window" || fail "the fullscreen start did not fill the screen: $(geometry "$window")"
# shellcheck disable=SC2086
wait_until 20 screen_shows 256 192 $red 768 576 $yellow || fail "the fullscreen start does not show the loading picture"
note "fullscreen start fills the screen with the loading picture"
# With NumLock on, Alt+Enter on the keypad switches too.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key Num_Lock
xdotool key alt+KP_Enter
wait_until 20 centred_window "$window" || fail "Alt+keypad Enter with NumLock on gave no centred window: $(geometry "$window")"
note "Alt+keypad Enter with NumLock on gave the centred window"
xdotool key Num_Lock

# Five quick switches end in fullscreen, and one more brings the centred window back.
xdotool key --delay 120 alt+Return alt+Return alt+Return alt+Return alt+Return
wait_until 20 fullscreen_window "$window" || fail "five quick switches did not end in fullscreen: $(geometry "$window")"
# shellcheck disable=SC2086
wait_until 20 screen_area_is 0 0 $screen_w $screen_h "$work/shown2.png" || fail "after five quick switches the picture is wrong"
xdotool key alt+Return
wait_until 20 centred_window "$window" || fail "the switch after five quick ones gave no centred window: $(geometry "$window")"
read -r cx cy _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$cx" "$cy" 512 384 "$work/shown.png" || fail "after the quick switches the window's picture is wrong"
note "five quick switches and one more: fullscreen, then the centred window with its picture"
xdotool key alt+F4
expect_exit_1 "closing the window"

note "all checks passed"
