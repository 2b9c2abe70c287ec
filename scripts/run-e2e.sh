#!/usr/bin/env bash
# run-e2e.sh [BUILD [FOLDER [WINDOWS_BUILD]]]: runs every end-to-end test in FOLDER
# (e2e/, or e2e/windows/ for the Windows program) against the real program, each under
# a virtual X server of its own. BUILD is the Linux build; WINDOWS_BUILD the Windows one.
# E2E_SECOND_RUN=1 gives a failed test one more run, and says so with the first run's
# reason: for the Windows program under Wine, whose start, focus and display-mode
# handling on a virtual X server now and then miss a step that the next run makes.
set -u
build=$(cd "${1:-build}" && pwd)
folder=${2:-e2e}
windows_build=""
[ -n "${3:-}" ] && windows_build=$(cd "$3" && pwd)
status=0
passed=0
failed=0
# Each test's output is kept, so that the reasons of the failed ones can be said again
# at the end, where a reader of a long run's tail looks first.
outputs=$(mktemp -d "${TMPDIR:-/tmp}/plenrow-e2e-outputs-XXXXXX")
trap 'rm -rf "$outputs"' EXIT
reasons=""

run_test() {  # TEST OUTPUT
    BUILD="$build" WINDOWS_BUILD="$windows_build" timeout 600 \
        xvfb-run -a -s "-screen 0 1024x768x24" bash "$1" 2>&1 | tee "$2"
    [ "${PIPESTATUS[0]}" -eq 0 ]
}

failure_reason() { grep -m1 ': FAIL: ' "$1" || tail -n1 "$1"; }

for test in "$folder"/*.sh; do
    [ -e "$test" ] || continue
    echo "e2e: $test"
    output="$outputs/$(basename "$test").txt"
    if run_test "$test" "$output"; then
        passed=$((passed + 1))
    elif [ "${E2E_SECOND_RUN:-0}" = 1 ] && first=$(failure_reason "$output") &&
        echo "e2e: $test failed ($first); its second run:" && run_test "$test" "$output"; then
        passed=$((passed + 1))
        reasons+="e2e: $test passed on its second run; the first failed: $first"$'\n'
    else
        echo "e2e: FAILED $test"
        failed=$((failed + 1))
        status=1
        reasons+="e2e: FAILED $test: $(failure_reason "$output")"$'\n'
    fi
done
printf '%s' "$reasons"
echo "e2e: $passed passed, $failed failed"
exit $status
