#!/usr/bin/env bash
# Started in an empty folder the disk shows "error: file not found [plenrow.pak]" in a
# box captioned "error" and on stderr, writes it to the log after the banner when asked,
# and ends with exit code 1 once the box is closed.
set -eu
E2E_NAME="missing archive e2e"
. "$(dirname "$0")/lib.bash"
e2e_setup missing
cd "$work"

"$program" catalog 2>stderr.txt &
pid=$!
box=$(wait_for_window error 20) || exit 1
close_box "$box"
wait_exit "$pid" 20
pid=""
code=$E2E_EXIT
expect_equal "exit code" 1 "$code"
expect_equal "stderr" "error: file not found [plenrow.pak]" "$(cat stderr.txt)"
banner=$(printf '%065d' 0 | tr 0 +)
expected=$(printf '%s\r\n+++ orb/win v1.4\r\n%s\r\nerror: file not found [plenrow.pak]\r\n' "$banner" "$banner")
expect_equal "log.txt" "$expected" "$(cat log.txt)"
echo "ok"
