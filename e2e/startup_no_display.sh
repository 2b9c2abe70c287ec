#!/usr/bin/env bash
# Without a display the disk says so and ends, at once: with DISPLAY unset and with
# DISPLAY naming no server it writes "error: cannot open the display" with the reason
# on stderr and into the log, and ends with exit code 1 within a second, instead of
# running on invisibly.
# A video driver the user names (SDL_VIDEODRIVER) is taken as given, even one that
# shows nothing. -h answers as --help does.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
E2E_NAME="no display e2e"
. "$(dirname "$0")/lib.bash"

e2e_setup nodisplay
run_folder

# A display number that no server answers to.
nobody=4242
while [ -e "/tmp/.X11-unix/X$nobody" ] || [ -e "/tmp/.X$nobody-lock" ]; do nobody=$((nobody + 1)); done

# no_display WHAT ENV...: runs the disk windowed under `env ENV...` (at most 10 s) and
# checks its end.
no_display() {
    local what=$1 start end code=0
    shift
    start=$(date +%s%3N)
    rm -f "$work/run/log.txt"
    (cd "$work/run" && exec timeout 10 env "$@" SDL_AUDIODRIVER=dummy "$program" window log 2>stderr.txt) || code=$?
    end=$(date +%s%3N)
    local ms=$((end - start)) message
    [ "$code" != 124 ] || fail "$what: still running after 10 s"
    # (a library tried on the way may have written a line of its own before it)
    message=$(grep -m1 "^error: cannot open the display" "$work/run/stderr.txt")
    note "$what: exit code $code after $ms ms: $message"
    expect_equal "$what: exit code" 1 "$code"
    case "$message" in
    "error: cannot open the display"*"("*")") ;;
    *) fail "$what: stderr has no \"error: cannot open the display\" with a reason" ;;
    esac
    [ "$ms" -le 1000 ] || fail "$what: the message came after $ms ms, more than a second"
    # into the log after its banner, as every fatal message
    local banner
    banner=$(printf '%065d' 0 | tr 0 +)
    expect_equal "$what: log.txt" "$(printf '%s\r\n+++ orb/win v1.4\r\n%s\r\n%s\r' "$banner" "$banner" "$message")" \
        "$(cat "$work/run/log.txt")"
}
no_display "DISPLAY unset" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
no_display "DISPLAY=:$nobody" -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$nobody"
no_display "DISPLAY unset, SDL_VIDEODRIVER empty" -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=

# A driver named by the user is the user's choice: the disk runs on it, and SIGTERM ends
# it as usual.
(cd "$work/run" && exec env -u DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$program" window log \
    2>stderr.txt) &
pid=$!
wait_until 20 log_has "loaded image with size 256x256" || fail "the disk did not run on the driver the user named"
kill -0 "$pid" 2>/dev/null || fail "the disk ended on the driver the user named"
kill -TERM "$pid"
wait_exit "$pid" 10
pid=""
expect_equal "exit code after SIGTERM on the named driver" 1 "$E2E_EXIT"
note "SDL_VIDEODRIVER=offscreen, named by the user, is taken; SIGTERM ends it with exit code 1"

help=$(DISPLAY= "$program" --help) || fail "--help did not end with 0"
short=$(DISPLAY= "$program" -h) || fail "-h did not end with 0"
expect_equal "-h answers as --help does" "$help" "$short"
note "-h prints the usage as --help does"
echo "ok"
