# Sourced by the benchmarks that run the whole disk under X (after e2e/lib.bash).

# start_past_loading PROGRAM AUDIO_DRIVER: starts PROGRAM windowed in $work/run with its
# log, waits for its window, and clicks past the loading picture once the backdrop is
# loaded. Sets pid, window and the client's top-left cx cy.
start_past_loading() {
    : >"$work/run/log.txt"
    (cd "$work/run" && SDL_AUDIODRIVER=$2 exec "$1" window log 2>stderr.txt) &
    pid=$!
    window=$(wait_for_window "$caption" 20) || exit 1
    read -r cx cy _ _ <<<"$(geometry "$window")"
    wait_until 20 log_has "loaded image with size 256x256" || fail "the loading phase did not reach the backdrop"
    sleep 0.5
    hold 480 20
    wait_until 10 log_has "mouse button 1 at 480,20" || fail "the click on the loading picture did not arrive"
}
