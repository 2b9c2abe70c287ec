#!/usr/bin/env bash
# A hangup (SIGHUP: the terminal closed, the session ended) ends the disk the way SIGTERM
# and SIGINT do: through the program's own way out, with exit code 1 and its window
# gone, not killed by the signal; both on the loading picture and in the frame loop.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
E2E_NAME="signals e2e"
. "$(dirname "$0")/lib.bash"

e2e_setup signals
run_folder
start_window_manager

# ends_with SIGNAL PHASE: starts the disk, lets it reach PHASE (loading or playing),
# sends SIGNAL and checks that the program ended on its own with exit code 1.
ends_with() {
    (cd "$work/run" && rm -f log.txt && SDL_AUDIODRIVER=dummy exec "$program" window log 2>stderr.txt) &
    pid=$!
    local window
    window=$(wait_for_window "$caption" 20) || exit 1
    wait_until 20 log_has "loaded image with size 256x256" || fail "$1: the loading phase did not reach the backdrop"
    if [ "$2" = playing ]; then
        xdotool mousemove --window "$window" 480 20 mousedown 1
        sleep 0.2
        xdotool mouseup 1
        # the background, after the loading picture and the cursor map
        wait_until 20 bash -c "[ \$(grep -c 'size 512x384' '$work/run/log.txt') -ge 3 ]" ||
            fail "$1: the click did not end the wait on the loading picture"
    fi
    kill "-$1" "$pid"
    wait_exit "$pid" 10
    pid=""
    expect_equal "exit code after $1 while $2" 1 "$E2E_EXIT"
    [ -z "$(find_window "$caption")" ] || fail "$1 while $2: the window is still there"
    note "$1 while $2: the disk ended with exit code 1"
}
ends_with TERM loading
ends_with HUP loading
ends_with HUP playing
ends_with INT playing
echo "ok"
