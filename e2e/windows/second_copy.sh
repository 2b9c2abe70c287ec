#!/usr/bin/env bash
# One copy under Wine: a second plenrow.exe started beside a running one finds its
# window by the window class, brings it to the front (restored from minimised) and ends
# with exit code 1, opening no window of its own and leaving the first one's log.txt
# as it was. Run by scripts/run-e2e.sh under xvfb-run (1024 x 768) with $BUILD (the
# Linux build: the archive) and $WINDOWS_BUILD (the i686 build) set.
set -u
E2E_NAME="windows second copy e2e"
. "$(dirname "$0")/../lib.bash"
. "$(dirname "$0")/wine.bash"
: "${WINDOWS_BUILD:?WINDOWS_BUILD must name the Windows build folder}"
program="$WINDOWS_BUILD/plenrow.exe"
second=""

e2e_setup winsecond
at_cleanup '[ -z "$second" ] || kill "$second" 2>/dev/null'
prepare_wine
start_window_manager
archive_folder
cd "$work/run"

wine "$program" window log >"$work/run/stdout.txt" 2>"$work/run/stderr.txt" &
pid=$!
window=$(wait_for_window "$caption" 60) || exit 1
wait_until 30 log_has "loaded image with size 256x256" || fail "the first copy's loading did not end"
note "the first copy shows its loading picture"

xdotool windowminimize --sync "$window" 2>/dev/null || true
wait_until 10 bash -c "! xwininfo -id $window | grep -q IsViewable" || fail "the first copy's window did not go down"
cp "$work/run/log.txt" "$work/log-before.txt"
wine "$program" window log >"$work/second-stdout.txt" 2>"$work/second-stderr.txt" &
second=$!
wait_exit "$second" 60
second=""
expect_equal "exit code of the second plenrow.exe" 1 "$E2E_EXIT"
wait_until 20 bash -c "xwininfo -id $window | grep -q IsViewable" || fail "the first copy's window was not brought back"
windows=$(xwininfo -root -tree 2>/dev/null | grep -c "\"$caption\": (" || true)
expect_equal "windows named \"$caption\"" 1 "$windows"
cmp -s "$work/log-before.txt" "$work/run/log.txt" || fail "the second plenrow.exe changed the first one's log"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended"
note "a second plenrow.exe raises the first and ends: one window, the first one's log as it was"

escape_until_exit "$window" "$pid" 30
pid=""
expect_equal "exit code after Escape" 1 "$E2E_EXIT"
echo "ok"
