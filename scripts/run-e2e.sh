#!/usr/bin/env bash
# Runs every end-to-end test in e2e/ against the real program in BUILD, each under a
# virtual X server of its own.
set -u
build=$(cd "${1:-build}" && pwd)
status=0
passed=0
failed=0
for test in e2e/*.sh; do
    [ -e "$test" ] || continue
    echo "e2e: $test"
    if BUILD="$build" timeout 600 xvfb-run -a -s "-screen 0 1024x768x24" bash "$test"; then
        passed=$((passed + 1))
    else
        echo "e2e: FAILED $test"
        failed=$((failed + 1))
        status=1
    fi
done
echo "e2e: $passed passed, $failed failed"
exit $status
