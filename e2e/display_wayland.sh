#!/usr/bin/env bash
# The real program on Wayland, natively (SDL_VIDEODRIVER=wayland, as a Wayland
# desktop's user asks for it), under sway's headless backend with its software
# renderer (e2e/wayland.bash): the window and its loading picture (grim's screenshots,
# pixel for pixel), Alt+Enter to fullscreen at 2x and back, the click that starts the
# first track and a click on a row that switches to that row's track (its sound and its
# caption), and Escape, exit code 1. No GL renderer draws it: the window's own pixels,
# in shared memory (SDL itself still sets up EGL for every Wayland window).
# Run by scripts/run-e2e.sh (under an X server it does not use) with $BUILD set.
set -u
E2E_NAME="wayland e2e"
. "$(dirname "$0")/lib.bash"
. "$(dirname "$0")/sound.bash"
. "$(dirname "$0")/wayland.bash"

e2e_setup wayland
run_folder
convert "$work/run/loading.pcx" "$work/loading.png"
convert "$work/loading.png" -scale 200% "$work/loading2.png"
extract_tracks
audio="$work/run/audio.raw"
start_compositor

(cd "$work/run" &&
    wayland SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" "$program" window log 2>stderr.txt) &
pid=$!
wait_until 20 has_window || fail "no window titled \"$caption\""

# the caption's area, through grim (sound.bash's is the X server's)
caption_shot() {
    local k=${frame_scale:-1}
    (wayland grim -g "$((cx + 221 * k)),$((cy + 91 * k)) $((291 * k))x$((65 * k))" "$work/home/$1.png" 2>/dev/null) &&
        cp "$work/home/$1.png" "$work/$1.png"
}

frame_place
[ "$fullscreen" = 0 ] || fail "the window started fullscreen"
wait_until 20 output_area_is "$cx" "$cy" 512 384 "$work/loading.png" ||
    fail "the window ($(window_rect)) does not show the loading picture at $cx,$cy"
note "the window ($(window_rect | cut -d' ' -f1-4)) shows the loading picture at 1:1, pixel for pixel"
grep -q "memfd:plenrow-window" "/proc/$pid/maps" || fail "the window is not drawn in buffers of shared memory"
note "the window is drawn in buffers of shared memory, no GL renderer"

keys -M alt -k Return -m alt
fullscreen_now() { frame_place; [ "$fullscreen" = 1 ]; }
wait_until 20 fullscreen_now || fail "Alt+Enter did not make the window fullscreen: $(window_rect)"
wait_until 20 output_area_is 0 0 1024 768 "$work/loading2.png" || fail "fullscreen does not show the picture at 2x"
note "Alt+Enter: fullscreen, the loading picture at 2x, pixel for pixel"

keys -M alt -k Return -m alt
windowed_now() { frame_place; [ "$fullscreen" = 0 ]; }
wait_until 20 windowed_now || fail "Alt+Enter again did not bring the window back: $(window_rect)"
wait_until 20 output_area_is "$cx" "$cy" 512 384 "$work/loading.png" || fail "the window back does not show the picture at 1:1"
note "Alt+Enter again: the window, the picture at 1:1"

wayland_click 480 20
wait_until 20 log_has "mouse button 1 at 480,20" || fail "the click on the loading picture did not arrive at 480,20"
keep_second tune01 0
sleep 1.2  # the cursor hides
caption_shot caption0 || fail "no screenshot of the caption"
previous=tune01
previous_caption=caption0
before=$(audio_bytes)
wayland_click 100 "$(row_y 3)"
wait_until 20 log_has "mouse button 1 at 100,$(row_y 3)" || fail "the click on row 3 did not arrive"
wait_until 20 has_audio $((before + 352800 * 3)) || fail "row03: the sound stopped"
start=$(switch_offset "$before" 3)
[ -n "$start" ] || fail "row03: ${tracks[3]} is not heard after the click"
sleep 1.2
expect_new_track row03 "$start"

keys -k Escape
expect_exit_1 "Escape"
