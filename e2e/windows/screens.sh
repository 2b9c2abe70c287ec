#!/usr/bin/env bash
# The disk under Wine on today's screens, on an X server of 1280 x 1024 that has no
# 512 x 384 mode. With the desktop at 192 dots per inch (200 %, in a Wine prefix of this
# test's own), the window's client is 1024 x 768 and shows the loading picture at twice
# its size, nearest pixel (the screenshot equals the picture enlarged so), and a click
# on a row at twice its place switches to that row's track. At 96 dots per inch the
# window is 512 x 384 as ever; Alt+Enter, with no display mode of the frame's size,
# makes it a borderless window over the whole screen with the frame at twice its size,
# centred between black bars, says so in the log, and Alt+Enter again gives the window
# back. Built with the bridge tests' stand-in library as "BASS_DLL". Run by
# scripts/run-e2e.sh with $BUILD (the Linux build) and $WINDOWS_BUILD (the i686 build)
# set; it takes an X server of the size it needs. The two screenshots are kept in
# $WINDOWS_BUILD/e2e-shots/ to look at.
set -u
screen_w=1280
screen_h=1024
if [ "${E2E_SCREENS_DISPLAY:-}" != "${screen_w}x${screen_h}" ]; then
    E2E_SCREENS_DISPLAY="${screen_w}x${screen_h}" exec xvfb-run -a -s "-screen 0 ${screen_w}x${screen_h}x24" bash "$0" "$@"
fi
E2E_NAME="windows screens e2e"
. "$(dirname "$0")/../lib.bash"
. "$(dirname "$0")/wine.bash"
: "${BUILD:?BUILD must name the Linux build folder}"
: "${WINDOWS_BUILD:?WINDOWS_BUILD must name the Windows build folder}"
program="$WINDOWS_BUILD/tests/plenrow_silent.exe"

e2e_setup winscreens
start_window_manager
run_folder
convert "$work/run/loading.pcx" "$work/loading.png"
convert "$work/loading.png" -sample 200% "$work/loading2.png"  # each pixel a 2 x 2 block
cd "$work/run"

xrandr 2>/dev/null | grep -q " 512x384 " && fail "the X server offers a 512x384 mode"

# start: the disk in the run folder, its window up; its id in $window.
start() {
    FAKEAUDIO_LOG="$work/calls.log" wine "$program" window log >"$work/run/stdout.txt" 2>"$work/run/stderr.txt" &
    pid=$!
    window=$(wait_for_window "$caption" 60) || exit 1
}
client_is() { [ "$(geometry "$window" | cut -d' ' -f3-)" = "$1 $2" ]; }

# 200 %: the window at twice the frame, crisp; a click lands where it is seen.
prepare_wine wine-e2e-200
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >"$work/reg.log" 2>&1 ||
    fail "cannot set the prefix's dots per inch: $(cat "$work/reg.log")"
wineserver -k 2>/dev/null
start
wait_until 20 client_is 1024 768 || fail "at 200 % the client is not 1024x768: $(geometry "$window")"
read -r x y _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$x" "$y" 1024 768 "$work/loading2.png" ||
    fail "at 200 % the window does not show the loading picture at twice its size, nearest pixel"
mkdir -p "$WINDOWS_BUILD/e2e-shots"
cp "$work/shot.png" "$WINDOWS_BUILD/e2e-shots/window-200.png"
note "200 %: a 1024x768 client with the loading picture at twice its size, pixel for pixel"
expect_cpu_within_limit 5 "in the window at 200 %"
xdotool mousemove --window "$window" 600 400 click 1
wait_until 20 grep -q "^MusicPlay" "$work/calls.log" 2>/dev/null || fail "no track started after the click"
loads=$(grep -c "^MusicLoad" "$work/calls.log")
xdotool mousemove --window "$window" 200 $((2 * $(row_y 3)))
sleep 0.2
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1
wait_until 20 bash -c "[ \$(grep -c '^MusicLoad' '$work/calls.log') -gt $loads ]" || fail "a click on row 3 at 2x switched no track"
first=$(grep -m1 "^MusicLoad" "$work/calls.log" | cut -d' ' -f3)
last=$(grep "^MusicLoad" "$work/calls.log" | tail -n1 | cut -d' ' -f3)
[ "$first" != "$last" ] || fail "the click on row 3 at 2x loaded the same track again"
note "200 %: a click on row 3 at twice its place switches the track"
press_key "$window" Escape
expect_exit_1 "Escape at 200 %"
wineserver -k 2>/dev/null

# 100 %, and no display mode of the frame's size: fullscreen over the whole screen.
prepare_wine
start
wait_until 20 centred_window "$window" || fail "at 100 % the window is not a centred 512x384 client: $(geometry "$window")"
read -r x y _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$x" "$y" 512 384 "$work/loading.png" || fail "at 100 % no loading picture at its own size"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --window "$window" alt+Return
wait_until 20 fullscreen_window "$window" || fail "Alt+Enter did not cover the screen: $(geometry "$window")"
wait_until 20 screen_area_is 128 128 1024 768 "$work/loading2.png" ||
    fail "over the screen, the loading picture is not at twice its size in the middle"
screen_shows 0 0 0,0,0 1279 1023 0,0,0 127 500 0,0,0 1152 500 0,0,0 640 127 0,0,0 640 896 0,0,0 ||
    fail "the bars around the frame are not black"
cp "$work/shot.png" "$WINDOWS_BUILD/e2e-shots/over-the-monitor.png"
expect_cpu_within_limit 5 "over the screen, the frame at twice its size"
expect_equal "what the log says of fullscreen" \
    "fullscreen: no display mode of the frame's size: a window over the 1280x1024 monitor, the frame at 1024x768" \
    "$(grep '^fullscreen: ' log.txt | tr -d '\r')"
[ "$(xrandr 2>/dev/null | sed -n 's/.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')" = 1280x1024 ] ||
    fail "the display's mode changed"
note "Alt+Enter without a 512x384 mode: a window over the 1280x1024 screen, the frame at twice its size between black bars"
xdotool key --window "$window" alt+Return
wait_until 20 centred_window "$window" || fail "Alt+Enter again did not give the window back: $(geometry "$window")"
read -r x y _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$x" "$y" 512 384 "$work/loading.png" || fail "back in the window, no loading picture"
note "Alt+Enter again: the centred 512x384 window with the loading picture"
press_key "$window" Escape
expect_exit_1 "Escape"
echo "ok"
