#!/usr/bin/env bash
# The real plenrow.exe under Wine on a virtual X server with a window manager: the
# window's title, icon, 512 x 384 client and centring, the loading picture in the
# screenshot pixel for pixel, the hand cursor, presenting that does not hold a core,
# Alt+Enter to a real 512 x 384 display mode and back, Escape ending it with exit code
# 1. Built with the bridge tests' stand-in audio library as "BASS_DLL", it runs the
# frame loop: the golden frame's pixels windowed and fullscreen, a track switch. With a
# temporary folder the library cannot be written to, the first track's set-up ends in
# the "error" box "could not load BASS" and why; started from another folder it takes the
# archive beside it, and with none there either a missing archive gives its "error" box. (The
# program with its own library, and its sound: sound.sh.) The screenshots of
# the frame loop are kept in $WINDOWS_BUILD/e2e-shots/ to look at. Run by
# scripts/run-e2e.sh under xvfb-run (1024 x 768) with $BUILD (the Linux build: the
# archive) and $WINDOWS_BUILD (the i686 build) set.
set -u
E2E_NAME="windows e2e"
. "$(dirname "$0")/../lib.bash"
. "$(dirname "$0")/wine.bash"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
: "${BUILD:?BUILD must name the Linux build folder}"
: "${WINDOWS_BUILD:?WINDOWS_BUILD must name the Windows build folder}"
program="$WINDOWS_BUILD/plenrow.exe"
screen_w=1024
screen_h=768

e2e_setup windows

prepare_wine

start_window_manager
# The display mode the disk asks for. (Added while a client is connected: an X server
# with none left resets, and the mode goes with it.)
xrandr --newmode 512x384 0 512 0 0 0 384 0 0 0 && xrandr --addmode screen 512x384 ||
    fail "the X server does not take a 512x384 mode"

# close_wine_box ID: the default button of a message box, with the keyboard. (Wine
# takes keys from the X focus, not keys sent to a window.)
close_wine_box() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
    xdotool key Return
}

screen_size() { xrandr 2>/dev/null | sed -n 's/.*current \([0-9]*\) x \([0-9]*\),.*/\1 \2/p'; }

# Wine's cursor clip: an InputOnly window over the desktop that Wine maps to keep the
# pointer in a fullscreen window. Restoring the desktop's mode, Wine now and then
# leaves it mapped, and every button then goes to it: no window of the program gets
# one, whatever the program does. Prints its id and size, if there is one.
wine_clip_window() {
    local w
    for w in $(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}'); do
        xwininfo -id "$w" 2>/dev/null | awk -v w="$w" '/Map State:/ {m = $3} /Class:/ {c = $2}
            /Width:/ {wd = $2} /Height:/ {h = $2} END {if (m == "IsViewable" && c == "InputOnly") print w, wd "x" h}'
    done | head -n1
}
# That window belongs to Wine's desktop process, which outlives the program, and its
# state with it: after a program that went fullscreen the Wine session ends, and the
# next program starts on a Wine desktop of its own.
end_wine_session() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
}

# The program's own run: $work/run with the archive and the grid loading picture.
run_folder
convert "$work/run/loading.pcx" "$work/loading.png"
cd "$work/run"
wine "$program" window log >"$work/run/stdout.txt" 2>"$work/run/stderr.txt" &
pid=$!

window=$(wait_for_window "$caption" 60) || exit 1
note "window \"$caption\" is up"
wait_until 20 centred_window "$window" || fail "the window is not a centred 512x384 client: $(geometry "$window")"
note "512x384 client, centred on the screen"
xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -q "Icon (32 x 32)" || fail "the window has no 32x32 icon"
note "the window carries the program's icon"

read -r x y _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$x" "$y" 512 384 "$work/loading.png" ||
    fail "the window does not show the loading picture pixel for pixel"
note "the loading picture, pixel for pixel"

if $can_see_cursor; then
    xdotool mousemove --window "$window" 200 150
    wait_until 20 cursor_is "32 32 7 0" || fail "no 32x32 hand with hot spot 7,0 over the window: $(cursor_shape)"
    note "the hand cursor over the window: 32x32, hot spot 7,0"
fi

expect_cpu_within_limit 10 "while windowed, presenting the loading picture"

# Alt+Enter: a real display mode of the frame's size, the window covering it.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --window "$window" alt+Return
wait_until 20 bash -c '[ "$(xrandr 2>/dev/null | sed -n "s/.*current \([0-9]*\) x \([0-9]*\),.*/\1 \2/p")" = "512 384" ]' ||
    fail "Alt+Enter did not set the 512x384 display mode: $(screen_size)"
screen_w=512 screen_h=384
wait_until 20 fullscreen_window "$window" || fail "the window does not cover the screen: $(geometry "$window")"
wait_until 20 screen_area_is 0 0 512 384 "$work/loading.png" ||
    fail "fullscreen does not show the loading picture pixel for pixel"
expect_equal "what the log says of fullscreen" "fullscreen: the display's 512x384 mode at 32 bits" \
    "$(grep '^fullscreen: ' "$work/run/log.txt" | tr -d '\r')"
note "Alt+Enter: the display is 512x384, showing the loading picture pixel for pixel"
expect_cpu_within_limit 5 "while fullscreen"

xdotool key --window "$window" alt+Return
wait_until 20 bash -c '[ "$(xrandr 2>/dev/null | sed -n "s/.*current \([0-9]*\) x \([0-9]*\),.*/\1 \2/p")" = "1024 768" ]' ||
    fail "Alt+Enter did not give back the desktop's mode: $(screen_size)"
screen_w=1024 screen_h=768
wait_until 20 centred_window "$window" || fail "the centred window did not come back: $(geometry "$window")"
read -r x y _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$x" "$y" 512 384 "$work/loading.png" ||
    fail "back in the window, the loading picture is not shown pixel for pixel"
note "Alt+Enter again: the desktop's mode and the centred window are back"

press_key "$window" Escape
expect_exit_1 "Escape"
end_wine_session
[ -s "$work/run/stderr.txt" ] && fail "Escape wrote to stderr: $(cat "$work/run/stderr.txt")"

# The same program with the bridge tests' stand-in audio library as its "BASS_DLL": a
# click leaves the loading picture; the library is written to a private temporary
# file, loaded, bound and initialised, the first track starts, and the frame loop runs.
# (The click that leaves the loading picture is a tap here, a held one below.)
# The screen's left strip (background and menu, below the logo, beside the caption)
# is the golden frame's, pixel for pixel; a click on row 3 switches the track, the
# player's keys and the wheel work, and so do the keys and a click after a round trip
# to fullscreen; Escape ends it.
temp_folder=$(wine_temp_folder) || exit 1
convert "$source_dir/tests/golden/frame_40000.png" -crop 220x299+0+85 +repage "$work/strip.png"
click_at() {  # held: the disk looks at the button once a frame
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
}
loads() { grep -c "^MusicLoad" "$work/calls.log"; }
# switched_after LOADS: the library loaded another track since it had loaded LOADS.
switched_after() { wait_until 20 bash -c "[ \$(grep -c '^MusicLoad' '$work/calls.log') -gt $1 ]"; }
FAKEAUDIO_LOG="$work/calls.log" wine "$WINDOWS_BUILD/tests/plenrow_silent.exe" window \
    >"$work/run/stdout.txt" 2>"$work/run/stderr.txt" &
pid=$!
window=$(wait_for_window "$caption" 60) || exit 1
wait_until 20 centred_window "$window" || fail "the stand-in's window is not centred: $(geometry "$window")"
read -r x y _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$x" "$y" 512 384 "$work/loading.png" || fail "the stand-in shows no loading picture"
xdotool mousemove --window "$window" 300 200 click 1  # a tap: press and release in one frame
wait_until 20 grep -q "^MusicPlay" "$work/calls.log" || fail "no track started after the click: $(cat "$work/calls.log" 2>/dev/null)"
expect_equal "the library's first calls" "GetVersion Init -1 44100 0" \
    "$(grep -m2 -E '^(GetVersion|Init)' "$work/calls.log" | cut -d' ' -f1-4 | tr '\n' ' ' | sed 's/ $//')"
ls "$temp_folder"/qox*.tmp >/dev/null 2>&1 || fail "no library file in the temporary folder while it plays"
wait_until 20 screen_area_is "$((x + 0))" "$((y + 85))" 220 299 "$work/strip.png" ||
    fail "the frame's left strip is not the golden frame's"
mkdir -p "$WINDOWS_BUILD/e2e-shots"
convert "$work/shot.png" -crop 512x384+"$x"+"$y" +repage "$WINDOWS_BUILD/e2e-shots/windowed.png"
cp "$work/shot.png" "$WINDOWS_BUILD/e2e-shots/desktop.png"
note "the stand-in library loaded from the resource, the first track plays, the frame is the golden one"
loaded=$(loads)
click_at 100 $((104 + 22 * 2 + 10))
switched_after "$loaded" || fail "a click on row 3 switched no track"
first=$(grep -m1 "^MusicLoad" "$work/calls.log" | cut -d' ' -f3)
last=$(grep "^MusicLoad" "$work/calls.log" | tail -n1 | cut -d' ' -f3)
[ "$first" != "$last" ] || fail "row 3 loaded the same track again"
note "a click on row 3 loads another track"
# The player's keys and the wheel come through the window system's own messages.
loaded=$(loads)
xdotool key --window "$window" Down
switched_after "$loaded" || fail "Down switched no track"
xdotool key --window "$window" minus
wait_until 20 grep -q "^SetVolume 95" "$work/calls.log" || fail "- set no volume: $(grep -c ^SetVolume "$work/calls.log") calls"
xdotool mousemove --window "$window" 400 300 click 5
wait_until 20 grep -q "^SetVolume 90" "$work/calls.log" || fail "the wheel set no volume"
xdotool key --window "$window" m
wait_until 20 grep -q "^SetVolume 0" "$work/calls.log" || fail "m did not mute: $(tail -n 4 "$work/calls.log" | tr "\n" " ")"
note "the player's keys and the wheel: Down switches, - and the wheel turn the volume down, M mutes"
xdotool key --window "$window" alt+Return
wait_until 20 bash -c '[ "$(xrandr 2>/dev/null | sed -n "s/.*current \([0-9]*\) x \([0-9]*\),.*/\1 \2/p")" = "512 384" ]' ||
    fail "Alt+Enter in the frame loop did not set the 512x384 mode"
screen_w=512 screen_h=384
wait_until 20 fullscreen_window "$window" || fail "the frame loop's window does not cover the screen"
# Muted, the player's state stands at x 160, y 357 and below, inside the strip's last
# rows: the strip is compared above it.
convert "$work/strip.png" -crop 220x272+0+0 +repage "$work/strip_above_state.png"
wait_until 20 screen_area_is 0 85 220 272 "$work/strip_above_state.png" ||
    fail "fullscreen, the left strip is not the golden frame's"
cp "$work/shot.png" "$WINDOWS_BUILD/e2e-shots/fullscreen.png"
xdotool key --window "$window" alt+Return
screen_w=1024 screen_h=768
wait_until 20 centred_window "$window" || fail "the frame loop's window did not come back"
note "Alt+Enter in the frame loop: fullscreen and back, the same pixels"
# Back in the window the keys and the buttons reach the program again.
loaded=$(loads)
xdotool key --window "$window" Down
switched_after "$loaded" || fail "back from fullscreen, Down switched no track"
loaded=$(loads)
click_at 100 $((104 + 22 * 1 + 10))
if switched_after "$loaded"; then
    note "back from fullscreen, Down and a click on row 2 switch the track"
elif clip=$(wine_clip_window) && [ -n "$clip" ]; then
    note "back from fullscreen, Down switches the track; the click on row 2 went to Wine's cursor clip window" \
        "($clip, InputOnly) that Wine left over the desktop, not to the program: not a fault of the program"
else
    fail "back from fullscreen, a click on row 2 switched no track"
fi
xdotool key --window "$window" space
wait_until 20 grep -q "^Pause" "$work/calls.log" || fail "Space did not pause: $(tail -n 4 "$work/calls.log" | tr "\n" " ")"
note "Space pauses"
press_key "$window" Escape
expect_exit_1 "Escape in the frame loop"
end_wine_session
expect_equal "library files left after Escape" "" "$(cd "$temp_folder" && ls qox*.tmp 2>/dev/null)"

# A held click ends the click wait; the first track's set-up cannot write its library,
# since the temporary folder is a file.
mv "$temp_folder" "$temp_folder.aside"
at_cleanup '[ ! -e "$temp_folder.aside" ] || { rm -f "$temp_folder"; mv "$temp_folder.aside" "$temp_folder"; }'
echo "not a folder" >"$temp_folder"
wine "$program" window >"$work/run/stdout.txt" 2>"$work/run/stderr.txt" &
pid=$!
window=$(wait_for_window "$caption" 60) || exit 1
wait_until 20 centred_window "$window" || fail "the second window is not centred: $(geometry "$window")"
read -r x y _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$x" "$y" 512 384 "$work/loading.png" || fail "the second run shows no loading picture"
xdotool mousemove --window "$window" 200 150
sleep 0.2
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1
box=$(wait_for_window error 30) || exit 1
# (the C runtime ends a Windows program's text lines with CR LF)
last=$(tr -d '\r' <"$work/run/stderr.txt" | grep -v '^$' | tail -n1)
[[ "$last" == "error: could not load BASS: temporary file: cannot be written"* ]] ||
    fail "the box (on stderr) does not say why after its text: $(cat "$work/run/stderr.txt")"
close_wine_box "$box"
expect_exit_1 "closing the box"
rm -f "$temp_folder"
mv "$temp_folder.aside" "$temp_folder"
note "a held click starts the first track: its library cannot be written, the \"error\" box \"could not load BASS\" and why"

# Started from another folder (a shortcut whose start folder is elsewhere): the archive
# beside the program is taken.
mkdir "$work/empty"
cd "$work/empty"
wine "$program" window log >stdout.txt 2>stderr.txt &
pid=$!
window=$(wait_for_window "$caption" 60) || exit 1
wait_until 30 grep -q "loaded image with size 256x256" log.txt || fail "started elsewhere, the disk did not load its pictures"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Escape
expect_exit_1 "Escape"
rm -f log.txt stdout.txt stderr.txt
note "started from another folder: the archive beside plenrow.exe is taken"

# No archive, neither here nor beside the program: its "error" box, over the desktop,
# and the places looked in on stderr and in the log.
mkdir "$work/bin"
cp "$program" "$work/bin/plenrow.exe"
wine "$work/bin/plenrow.exe" log >stdout.txt 2>stderr.txt &
pid=$!
box=$(wait_for_window error 60) || exit 1
close_wine_box "$box"
expect_exit_1 "closing the box"
places=$(tr -d '\r' <stderr.txt | head -n1)
[[ "$places" == "looked for plenrow.pak in the working folder ("*"empty) and beside the program ("*"bin)" ]] ||
    fail "stderr does not name the places looked in: $(cat stderr.txt)"
expect_equal "stderr" "$(printf '%s\nerror: file not found [plenrow.pak]' "$places")" "$(tr -d '\r' <stderr.txt | grep -v '^$')"
banner=$(printf '%065d' 0 | tr 0 +)
expected=$(printf '%s\r\n+++ orb/win v1.4\r\n%s\r\n%s\r\nerror: file not found [plenrow.pak]\r\n' "$banner" "$banner" "$places")
expect_equal "log.txt" "$expected" "$(cat log.txt)"
note "a missing archive: the \"error\" box, the places looked in ($places), the log, exit code 1"

# A corrupt archive (cut in half): its "error" box.
mkdir "$work/cut"
cd "$work/cut"
head -c $(($(stat -c %s "$WINDOWS_BUILD/plenrow.pak") / 2)) "$WINDOWS_BUILD/plenrow.pak" >plenrow.pak
wine "$program" >stdout.txt 2>stderr.txt &
pid=$!
box=$(wait_for_window error 60) || exit 1
close_wine_box "$box"
expect_exit_1 "closing the box"
expect_equal "stderr" "$(printf 'plenrow.pak is not a valid PAK file: it does not end in the signature qoxlib\nerror: plenrow.pak is not a valid PAK file')" \
    "$(tr -d '\r' <stderr.txt | grep -v '^$')"
note "an archive cut in half: the \"error\" box \"not a valid PAK file\", why before it on stderr, exit code 1"
echo "ok"
