#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGUMENT...]: runs a Windows program of the tests under
# Wine, in the Wine prefix PREFIX (a folder of the build tree, never ~/.wine), made on
# first use: no installer dialog (mscoree, mshtml off), no debug chatter, and a
# wineserver kept alive between the runs, so each later start takes a fraction of a
# second. The program's output and exit code are passed on.
set -u
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all}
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
# Wine's own processes that a run starts (services, explorer) outlive it and keep its
# output open: the program writes to files, which are passed on once it has ended.
out=$(mktemp "$prefix.out.XXXXXX")
err=$(mktemp "$prefix.err.XXXXXX")
# Now and then, with several programs starting in one prefix, Wine's launcher fails
# to start one ("ShellExecuteEx failed"): that failure, never the program's own, is
# tried again.
for attempt in 1 2 3; do
    wine "$@" >"$out" 2>"$err" </dev/null
    code=$?
    [ $code -ne 0 ] && grep -q "ShellExecuteEx failed" "$err" && ! [ -s "$out" ] || break
    sleep 1
done
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $code
