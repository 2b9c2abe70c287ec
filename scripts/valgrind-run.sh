#!/usr/bin/env bash
# A whole run of the disk under valgrind's memcheck: start-up with the real data, the
# click, a switch to every one of the eleven tracks through the real audio library
# (SDL's dummy output), and Escape. Fails on any invalid read or write, use of an
# uninitialised value, bad free, or definitely lost block. What the program keeps
# for its lifetime by design (captions, tables, the loaded library) is still reachable
# at exit and allowed, and so is what glibc keeps (tests/valgrind.supp). Usage:
# scripts/valgrind-run.sh [BUILD]
set -u
build=${1:-build}
binary="$build/tests/wholerun_tests"
if [ ! -x "$binary" ]; then
    echo "valgrind-run: $binary is missing; build first (make build)" >&2
    exit 1
fi
if ! command -v valgrind >/dev/null; then
    echo "valgrind-run: valgrind is not installed (apt-get install valgrind)" >&2
    exit 1
fi
log=$(mktemp)
SDL_AUDIODRIVER=dummy \
    valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite,indirect,possible --track-fds=no --num-callers=30 \
    --suppressions="$(dirname "$0")/../tests/valgrind.supp" \
    --log-file="$log" "$binary" --gtest_filter='WholeRun.*'
status=$?
sed -n '/HEAP SUMMARY/,$p' "$log"
if [ $status -ne 0 ]; then
    echo "valgrind-run: FAILED (exit $status); the full report:" >&2
    cat "$log" >&2
fi
rm -f "$log"
exit $status
