#!/usr/bin/env bash
# Every click counts: a tap (`xdotool click`: press and release at once, as a touchpad
# sends them) and a held click (press, a short wait, release) each end the wait on the
# loading picture and each switch the track, counted over many clicks; and the first
# click on the disk's window while another window has the focus is not swallowed by
# the focusing. The switch shows as the caption of the clicked row ("noeffect": nothing
# else moves in the caption's area).
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
E2E_NAME="clicks e2e"
. "$(dirname "$0")/lib.bash"
taps=20
held=10

e2e_setup clicks
other=""
at_cleanup 'kill "$other" 2>/dev/null'

archive_folder

start_window_manager
(cd "$work/run" && SDL_AUDIODRIVER=dummy exec "$program" window noeffect log 2>stderr.txt) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
read -r cx cy _ _ <<<"$(geometry "$window")"
note "window $window at $cx,$cy"

# A digest of the caption's area (frame x 221 to 511, y 91 to 155) as shown now.
caption_sum() {
    import -window root -crop "291x65+$((cx + 221))+$((cy + 91))" +repage -depth 8 "rgb:$work/area.rgb" 2>/dev/null &&
        md5sum <"$work/area.rgb" | cut -c1-32
}
shows() { [ "$(caption_sum)" = "$1" ]; }
differs_from() { local now; now=$(caption_sum) && [ -n "$now" ] && [ "$now" != "$1" ]; }

# within MS COMMAND...: true once COMMAND succeeds, trying for at most MS milliseconds.
within() {
    local end=$(($(date +%s%3N) + $1))
    shift
    until "$@"; do
        [ "$(date +%s%3N)" -ge "$end" ] && return 1
        sleep 0.05
    done
}

tap() {
    xdotool mousemove "$((cx + $1))" "$((cy + $2))"
    xdotool click 1
}

# --- the loading picture: a tap ends the wait ---------------------------------------
# the backdrop's texture is the last picture loaded before the click wait
wait_until 20 log_has "loaded image with size 256x256" || fail "the loading phase did not reach the backdrop"
sleep 0.5
loading=$(caption_sum)
tap 480 20
loading_tapped=yes
if ! within 3000 differs_from "$loading"; then
    loading_tapped=no
    hold 480 20  # so that the counts below can still be made
    wait_until 10 differs_from "$loading" || fail "not even a held click ended the wait on the loading picture"
fi
note "a tap on the loading picture ended the wait: $loading_tapped"

# --- the captions of rows 2 and 3, switched to with held clicks ---------------------
sleep 0.5
first=$(caption_sum)
hold 100 "$(row_y 2)"
wait_until 10 differs_from "$first" || fail "a held click on row 2 did not switch"
sleep 0.3
row2=$(caption_sum)
hold 100 "$(row_y 3)"
wait_until 10 differs_from "$row2" || fail "a held click on row 3 did not switch"
sleep 0.3
row3=$(caption_sum)
[ "$row2" != "$row3" ] || fail "rows 2 and 3 show the same caption"

# count CLICK N: clicks alternately on rows 2 and 3 with CLICK, each time from the
# other row's track (put back with a held click after a click that did not switch);
# switched: how many switched to the row clicked.
count() {
    local i row want other_row other_sum
    switched=0
    for ((i = 0; i < $2; i++)); do
        if ((i % 2 == 0)); then
            row=2 want=$row2 other_row=3 other_sum=$row3
        else
            row=3 want=$row3 other_row=2 other_sum=$row2
        fi
        if ! shows "$other_sum"; then
            hold 100 "$(row_y $other_row)"
            wait_until 10 shows "$other_sum" || fail "a held click on row $other_row did not switch"
        fi
        $1 100 "$(row_y $row)"
        within 1500 shows "$want" && switched=$((switched + 1))
    done
}
count hold "$held"
held_switched=$switched
note "held clicks (0.1 s) switched: $held_switched of $held"
count tap "$taps"
tapped_switched=$switched
note "taps (xdotool click) switched: $tapped_switched of $taps"

# --- the first click on the window while another has the focus ----------------------
# xmessage, placed away from the rows, takes the focus; the next click on a row of the
# disk must switch, held (as long as 0.6 s) or tapped; switched: yes or no.
focus_click() {
    xmessage -geometry +700+20 "another window" &
    other=$!
    local id
    id=$(wait_for_window xmessage 20) || exit 1
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    wait_until 5 bash -c "[ \"\$(xdotool getwindowfocus)\" != $window ]" || fail "the other window did not take the focus"
    local before
    before=$(caption_sum)
    $1 100 "$(row_y "$2")" 0.6
    if wait_until 3 differs_from "$before"; then switched=yes; else switched=no; fi
    kill "$other" 2>/dev/null
    wait "$other" 2>/dev/null
    other=""
}
focus_click hold 5
focus_held=$switched
note "the first click (held 0.6 s) on the unfocused window switched: $focus_held"
focus_click tap 6
focus_tapped=$switched
note "the first click (tapped) on the unfocused window switched: $focus_tapped"

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
press_key "$window" Escape
wait_exit "$pid" 20
pid=""
expect_equal "exit code after Escape" 1 "$E2E_EXIT"

expect_equal "a tap on the loading picture ends the wait" yes "$loading_tapped"
expect_equal "held clicks switched" "$held" "$held_switched"
expect_equal "taps switched" "$taps" "$tapped_switched"
expect_equal "the first click, held, on the unfocused window switched" yes "$focus_held"
expect_equal "the first click, tapped, on the unfocused window switched" yes "$focus_tapped"
echo "ok"
