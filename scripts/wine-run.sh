#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGUMENT...]: runs a Windows program of the tests under
# Wine, in the Wine prefix PREFIX (a folder of the build tree, never ~/.wine), made on
# first use: no installer dialog (mscoree, mshtml off), no debug chatter but the
# errors of Wine's memory set-up, and a wineserver kept alive between the runs, so
# each later start takes a fraction of a second. The program's output and exit code
# are passed on, but for the ends below that are Wine's own and not the program's,
# each said on standard error.
set -u
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all,err+virtual}
unset DISPLAY WAYLAND_DISPLAY  # tests need no window; the end-to-end tests set their own

if [ ! -e "$prefix/.ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -e "$prefix/.ready" ]; then
            rm -rf "$prefix"
            if ! wineboot -i >"$prefix.log" 2>&1 || ! wineserver -w; then
                echo "wine-run: making the Wine prefix $prefix failed:" >&2
                cat "$prefix.log" >&2
                exit 1
            fi
            touch "$prefix/.ready"
        fi
    ) 9>"$prefix.lock" || exit 1
fi
# Stays 60 s after its last program; one that runs already keeps running.
wineserver -p60 </dev/null >/dev/null 2>&1

# The machine a PE file is built for, as its header's four hex digits (8664: x86-64,
# 014c: i386); nothing for any other file.
pe_machine() {
    local at
    at=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
    [ -n "$at" ] && [ "$(od -An -tx4 -j"$at" -N4 "$1" 2>/dev/null | tr -d ' ')" = 00004550 ] || return 0
    od -An -tx2 -j$((at + 4)) -N2 "$1" | tr -d ' '
}
# An x86-64 program goes straight to Wine's 64-bit loader: `wine` starts the 32-bit
# one, which hands such a program to start.exe, a detour that costs a start.
loader=wine
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] && [ "$(pe_machine "$1")" = 8664 ] && loader=$wine64

# Wine's own ends, each tried again (twice at most) with the run's output dropped:
# - Wine could not start a process of the run, the program or one it starts (the pak
#   tests start pak.exe): under load a 64-bit process now and then finds the place of
#   the system's shared page taken as it sets up its memory, and Wine says "failed to
#   map the shared user data" before any of the process's own code runs; start.exe,
#   where it starts the program, says that as "ShellExecuteEx failed" beside its own
#   line and nothing else;
# - Wine itself died of SIGSEGV (status 139) at the process's end, after the program's
#   tests had all passed: GoogleTest's summary line "[  PASSED  ]" printed, no
#   "[  FAILED  ]", and no exception of the program. Wine 8's 32-bit loader faults in
#   its own signal handler when the process ends while one of its threads is still
#   starting (GoogleTest starts one at the first SCOPED_TRACE, the backdrop its
#   helpers). A fault of the program itself never kills Wine so: Wine catches it as an
#   exception, says "wine: Unhandled ..." and ends the program with the exception's
#   code.
not_started() {
    [ "$code" -ne 0 ] || return 1
    why="failed to map the shared user data"
    grep -q "$why" "$err" && return 0
    why="ShellExecuteEx failed"
    cat "$out" "$err" | grep -q "$why" &&
        ! tr -d '\r' <"$out" | grep -q -v -e '^$' -e '^Application could not be started' -e '^ShellExecuteEx failed'
}
wine_died_after_passing() {
    [ "$code" -eq 139 ] && grep -q '^\[  PASSED  \] [0-9]* tests\?\.' "$out" &&
        ! grep -q '^\[  FAILED  \]' "$out" && ! grep -q '^wine: Unhandled ' "$err"
}

# Wine's own processes that a run starts (services, explorer) outlive it and keep its
# output open: the program writes to files, which are passed on once it has ended.
out=$(mktemp "$prefix.out.XXXXXX")
err=$(mktemp "$prefix.err.XXXXXX")
for attempt in 1 2 3; do
    "$loader" "$@" >"$out" 2>"$err" </dev/null
    code=$?
    [ $attempt -lt 3 ] || break
    if not_started; then
        echo "wine-run: Wine could not start a process of the run of $1 ($why, code $code); running it again" >&2
        sleep 1
    elif wine_died_after_passing; then
        echo "wine-run: Wine died of SIGSEGV (status 139) at the end of $1, after its tests had passed; running it again" >&2
    else
        break
    fi
done
cat "$out"
cat "$err" >&2
# With Wine's debugger attached to a program that faulted, the program now and then
# ends with code 0: a fault is never a success.
if [ $code -eq 0 ] && grep -q '^wine: Unhandled ' "$err"; then
    echo "wine-run: $1 ended with code 0 after an exception it did not handle (above): failed" >&2
    code=1
fi
rm -f "$out" "$err"
exit $code
