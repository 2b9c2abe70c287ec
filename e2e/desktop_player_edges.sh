#!/usr/bin/env bash
# The desktop's player controls at their edges, end to end, on a private session bus of
# the test's own (dbus-run-session): with another program holding the disk's bus name,
# the disk takes the instance name beside it and says so in the log; a burst of 250 Next
# and of 1,001 PlayPause sent at once is answered and done call by call; a NaN volume is
# refused; a second copy started in the same folder leaves the first one's log.txt
# alone; and with no session bus at all (and dbus-x11's autolaunch installed), the disk
# starts none.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
E2E_NAME="desktop player edges e2e"
. "$(dirname "$0")/lib.bash"
on_private_bus "$@"
command -v playerctl >/dev/null || fail "playerctl is not installed (scripts/deps.sh)"
command -v dbus-launch >/dev/null || fail "dbus-x11 is not installed (scripts/deps.sh)"

e2e_setup edges
busclient="$BUILD/tests/busclient"
[ -x "$busclient" ] || fail "no $busclient"
holder=""
second=""
at_cleanup '[ -n "$holder" ] && kill "$holder" 2>/dev/null'
at_cleanup '[ -n "$second" ] && kill "$second" 2>/dev/null'
archive_folder
mkdir -p "$work/second"
titles=("Neon Avenue" "Slow Orbit" "Iron Circuit" "Glass Garden" "Pocket Funk" "Paper Lanterns" "Turbo Nights"
    "Sunset Drift" "Northern Lights" "Velvet Hour" "Final Ascent")

# start FOLDER ENV...: the disk in FOLDER with the log and the environment given; its pid
# in $pid, its window in $window once it shows, and the loading picture left by a click.
start() {
    local folder=$1
    shift
    (cd "$folder" && exec env "$@" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$program" window log \
        2>stderr.txt) &
    pid=$!
    window=$(wait_for_window "$caption" 20) || exit 1
    wait_until 20 grep -q "loaded image with size 256x256" "$folder/log.txt" || fail "the loading phase did not end"
    xdotool mousemove --window "$window" 480 20 mousedown 1
    sleep 0.1
    xdotool mouseup 1
}

start_window_manager

# Another program holds the name: the disk offers its controls as the instance name.
# (it keeps the name until its input, a FIFO held open here as fd 3, ends)
mkfifo "$work/hold.in"
"$busclient" hold org.mpris.MediaPlayer2.plenrow <"$work/hold.in" >"$work/hold.out" &
holder=$!
exec 3>"$work/hold.in"
wait_until 10 grep -qx held "$work/hold.out" || fail "busclient could not take the name"
start "$work/run"
instance="org.mpris.MediaPlayer2.plenrow.instance$pid"
wait_until 20 log_has "desktop player controls as $instance: org.mpris.MediaPlayer2.plenrow is held by another program" ||
    fail "the log does not say the instance name was taken"
pc() { playerctl -p "plenrow.instance$pid" "$@" 2>/dev/null; }
status_is() { [ "$(pc status)" = "$1" ]; }
title_is() { [ "$(pc metadata title)" = "$1" ]; }
wait_until 20 status_is Playing || fail "the controls under the instance name do not see the disk playing: [$(pc status)]"
playerctl -l 2>/dev/null | grep -qx "plenrow.instance$pid" || fail "playerctl -l does not list plenrow.instance$pid"
note "with the name held by another program, the controls are offered as $instance, and the log says so"

# A burst: every call answered has been done.
answer=$("$busclient" burst "$instance" Next 250) || fail "the burst of Next: [$answer]"
expect_equal "answers to 250 Next" "250 ok, 0 failed" "$answer"
wait_until 10 title_is "${titles[$((250 % 11))]}" || fail "250 Next land on [$(pc metadata title)], not on ${titles[$((250 % 11))]}"
answer=$("$busclient" burst "$instance" PlayPause 1001) || fail "the burst of PlayPause: [$answer]"
expect_equal "answers to 1,001 PlayPause" "1001 ok, 0 failed" "$answer"
wait_until 10 status_is Paused || fail "1,001 PlayPause leave the disk [$(pc status)], not Paused"
note "250 Next land 250 rows on, 1,001 PlayPause leave it paused: every call answered was done"

# A volume that is no number is refused and changes nothing.
error=$(dbus-send --session --print-reply --dest="$instance" /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player string:Volume variant:double:nan 2>&1)
[[ "$error" == *org.freedesktop.DBus.Error.InvalidArgs* ]] || fail "a NaN volume was not refused: [$error]"
expect_equal "the volume after NaN" 1.000000 "$(pc volume)"
note "a NaN volume is refused as an invalid argument"

# A second copy in the same folder: the first one's log is neither emptied nor written into.
first_pid=$pid
cp "$work/run/log.txt" "$work/log-before.txt"
(cd "$work/run" && exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio2.raw" "$program" window log \
    2>"$work/second/stderr.txt") &
second=$!
wait_until 20 grep -q "log.txt is kept by another copy of the disk" "$work/second/stderr.txt" ||
    fail "the second copy does not say the log is kept by the first: [$(cat "$work/second/stderr.txt")]"
# whether it runs beside the first or hands over to it, it has shown its loading picture or ended by now
sleep 2
if kill -0 "$second" 2>/dev/null; then
    for w in $(xdotool search --name "^$caption\$" 2>/dev/null); do
        [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$second" ] && press_key "$w" Escape
    done
    wait_exit "$second" 20
fi
second=""
size=$(stat -c %s "$work/log-before.txt")
cmp -s -n "$size" "$work/log-before.txt" "$work/run/log.txt" || fail "the second copy changed the first one's log"
expect_equal "banners in the first one's log" 1 "$(grep -c '^+++ ' "$work/run/log.txt")"
expect_equal "captions loaded into the first one's log" 11 "$(grep -c 'loaded image with size 290x62' "$work/run/log.txt")"
kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended"
note "a second copy in the same folder leaves the first one's log alone"
escape_until_exit "$window" "$first_pid" 20
pid=""
exec 3>&-
wait "$holder" 2>/dev/null
holder=""

# No session bus anywhere, dbus-x11 installed: the disk starts none (nothing of a bus in
# the runtime folder, no launcher on our display), and says why in the log.
mkdir -p "$work/xdg" "$work/nobus"
cp "$BUILD/plenrow.pak" "$work/nobus/plenrow.pak"
start "$work/nobus" -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/xdg"
wait_until 20 grep -q "no desktop player controls: no session bus" "$work/nobus/log.txt" ||
    fail "the log does not say there is no session bus"
sleep 1
escape_until_exit "$window" "$pid" 20
pid=""
expect_equal "left in the runtime folder" "" "$(ls -A "$work/xdg")"
for p in $(pgrep -x dbus-launch); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" &&
        fail "a bus was started on this display: $(tr '\0' ' ' <"/proc/$p/cmdline")"
done
note "with no session bus, none is started"
echo "ok"
