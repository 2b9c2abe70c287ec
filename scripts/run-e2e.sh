#!/usr/bin/env bash
# run-e2e.sh [BUILD [FOLDER [WINDOWS_BUILD]]]: runs every end-to-end test in FOLDER
# (e2e/, or e2e/windows/ for the Windows program) against the real program, each under
# a virtual X server of its own. BUILD is the Linux build; WINDOWS_BUILD the Windows one.
set -u
build=$(cd "${1:-build}" && pwd)
folder=${2:-e2e}
windows_build=""
[ -n "${3:-}" ] && windows_build=$(cd "$3" && pwd)
status=0
passed=0
failed=0
for test in "$folder"/*.sh; do
    [ -e "$test" ] || continue
    echo "e2e: $test"
    if BUILD="$build" WINDOWS_BUILD="$windows_build" timeout 600 \
        xvfb-run -a -s "-screen 0 1024x768x24" bash "$test"; then
        passed=$((passed + 1))
    else
        echo "e2e: FAILED $test"
        failed=$((failed + 1))
        status=1
    fi
done
echo "e2e: $passed passed, $failed failed"
exit $status
