#!/usr/bin/env bash
# The window on a desktop scaled to 200 % (Xft.dpi 192), on a 1600 x 1200 screen of
# its own with a window manager: it opens at 1024 x 768, centred, the loading picture
# filling it at 2x, pixel for pixel; a click there starts the first track, and a click
# on a row at 2x switches to that row's track (its sound and caption); resized to
# 1300 x 1000 the picture stays at 2x, centred on black, and a click on another row
# still switches to that row. Escape ends it with exit code 1.
# Run by scripts/run-e2e.sh (under an X server it does not use) with $BUILD set.
set -u
E2E_NAME="scaled window e2e"
. "$(dirname "$0")/lib.bash"
. "$(dirname "$0")/sound.bash"

if [ -z "${SCALED_SCREEN:-}" ]; then
    SCALED_SCREEN=1 xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0"
    exit
fi
screen_w=1600
screen_h=1200
frame_scale=2

e2e_setup scaled
run_folder
convert "$work/run/loading.pcx" -scale 200% "$work/shown2.png"
audio="$work/audio.raw"
extract_tracks

# after the window manager, whose connection keeps the server from resetting (and
# forgetting its resources) when xrdb's goes
start_window_manager
echo "Xft.dpi: 192" | xrdb -nocpp -merge && xrdb -query | grep -q "Xft.dpi:.*192" || fail "cannot set Xft.dpi"
(cd "$work/run" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" exec "$program" window log 2>stderr.txt) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
wait_until 20 centred_window "$window" 1024 768 ||
    fail "the window did not open at 1024x768, centred: $(geometry "$window") extents $(extents "$window")"
read -r cx cy _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$cx" "$cy" 1024 768 "$work/shown2.png" || fail "the loading picture does not fill the window at 2x"
note "opened at 1024x768, centred, the loading picture at 2x pixel for pixel"

# Held: the disk looks at the button once a frame. (X, Y) is a frame pixel.
click() {
    xdotool mousemove "$((cx + 2 * $1))" "$((cy + 2 * $2))"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
}
click 480 20
wait_until 20 log_has "mouse button 1 at 480,20" || fail "the click on the loading picture did not arrive at 480,20"
keep_second tune01 0
caption_shot caption0
previous=tune01
previous_caption=caption0

# click_row ROW: a click on the row's title, then its track heard and its caption shown.
click_row() {
    local name before start
    name=$(printf 'row%02d' "$1")
    before=$(audio_bytes)
    click 100 "$(row_y "$1")"
    wait_until 20 log_has "mouse button 1 at 100,$(row_y "$1")" || fail "$name: the click did not arrive at 100,$(row_y "$1")"
    wait_until 20 has_audio $((before + 352800 * 3)) || fail "$name: the sound stopped"
    start=$(switch_offset "$before" "$1")
    [ -n "$start" ] || fail "$name: ${tracks[$1]} is not heard after the click"
    expect_new_track "$name" "$start"
}
click_row 3

# Resized: the frame at 2x, centred between black bars ((1300 - 1024) / 2, (1000 - 768) / 2).
xdotool windowsize "$window" 1300 1000
wait_until 20 bash -c "[ \"\$(xwininfo -id $window | awk '/Width:/ {w=\$NF} /Height:/ {h=\$NF} END {print w, h}')\" = '1300 1000' ]" ||
    fail "the window did not take the size 1300x1000: $(geometry "$window")"
read -r wx wy _ _ <<<"$(geometry "$window")"
cx=$((wx + 138)) cy=$((wy + 116))
black=0,0,0
wait_until 20 screen_shows $((wx + 137)) $((wy + 500)) $black $((wx + 138 + 1024)) $((wy + 500)) $black \
    $((wx + 650)) $((wy + 115)) $black $((wx + 650)) $((wy + 116 + 768)) $black ||
    fail "no black bars around a picture of 1024x768 at 138,116 in the resized window"
# the picture's top row lies there: the backdrop's corner is not the bars' black
note "resized to 1300x1000: the picture at 2x, centred on black"
click_row 8

press_key "$window" Escape
expect_exit_1 "Escape"
