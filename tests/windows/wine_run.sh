#!/usr/bin/env bash
# wine_run.sh WINE_RUN PREFIX EXIT_FAULT_EXE PAK_EXE: the test runner scripts/wine-run.sh
# tries a program again only for an end that is Wine's own, and passes every end of
# the program's own on as it was, a fault never as a success.
# First with a stand-in `wine` that plays given ends, one line of a plan per start; then
# under the real Wine: a program that faults after its tests passed, and this build's
# pak.exe started by the loader of its own machine, never through start.exe.
set -u
wine_run=$1 prefix=$2 exit_fault=$3 pak=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

mkdir -p "$work/bin" "$work/prefix"
touch "$work/prefix/.ready" "$work/program.exe"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
# Plays the next line of $PLAN: an exit status (or segv: killed by SIGSEGV), then what
# is printed, as GoogleTest and Wine print it.
start=$(( $(cat "$STARTS") + 1 ))
echo $start >"$STARTS"
read -r end what <<<"$(sed -n "${start}p" "$PLAN")"
echo "start $start" >&2
for part in $what; do
    case $part in
    passed) printf '[==========] 3 tests from 1 test suite ran. (2 ms total)\r\n[  PASSED  ] 3 tests.\r\n' ;;
    failed) printf '[  PASSED  ] 2 tests.\r\n[  FAILED  ] 1 test, listed below:\r\n[  FAILED  ] Case.Fails\r\n' ;;
    unhandled) echo "wine: Unhandled page fault on write access to 00000000 at address 00401601 (thread 0388), starting debugger..." >&2 ;;
    unmapped) echo "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2 ;;
    launcher) printf 'Application could not be started, or no application associated with the specified file.\r\n'
              echo "ShellExecuteEx failed: Internal error." >&2 ;;
    launcher-out) printf 'Application could not be started, or no application associated with the specified file.\r\n'
                  printf 'ShellExecuteEx failed: Internal error.\r\n' ;;
    esac
done
[ "$end" = segv ] && { ulimit -c 0; kill -SEGV $$; }
exit "$end"
EOF
chmod +x "$work/bin/wine" "$work/bin/wineserver"

# plan (one start a part, split by "|"); the code passed on; the starts; what standard
# error says (nothing: no word of the runner)
cases=(
    "0 passed                                          ; 0  ; 1; "
    "segv passed | 0 passed                            ; 0  ; 2; Wine died of SIGSEGV (status 139) at the end of"
    "segv passed | segv passed | segv passed | 0 passed; 139; 3; Wine died of SIGSEGV"
    "segv failed | 0 passed                            ; 139; 1; "
    "segv | 0 passed                                   ; 139; 1; "
    "segv passed unhandled | 0 passed                  ; 139; 1; "
    "0 passed unhandled                                ; 1  ; 1; ended with code 0 after an exception it did not handle"
    "5 passed unhandled                                ; 5  ; 1; "
    "1 passed                                          ; 1  ; 1; "
    "1 unmapped | 0 passed                             ; 0  ; 2; (failed to map the shared user data, code 1)"
    "1 unmapped | 1 unmapped | 1 unmapped              ; 1  ; 3; Wine could not start"
    "1 failed unmapped | 0 passed                      ; 0  ; 2; Wine could not start a process of the run"
    "1 launcher | 0 passed                             ; 0  ; 2; (ShellExecuteEx failed, code 1)"
    "1 launcher-out | 0 passed                         ; 0  ; 2; Wine could not start"
    "1 launcher passed | 0 passed                      ; 1  ; 1; "
)
for row in "${cases[@]}"; do
    IFS=";" read -r plan want_code want_starts want_note <<<"$row"
    plan=$(echo $plan) want_code=$(echo $want_code) want_starts=$(echo $want_starts) want_note=$(echo $want_note)
    tr '|' '\n' <<<"$plan" | sed 's/^ *//' >"$work/plan"
    echo 0 >"$work/starts"
    PATH="$work/bin:$PATH" PLAN="$work/plan" STARTS="$work/starts" \
        "$wine_run" "$work/prefix" "$work/program.exe" >"$work/out" 2>"$work/err"
    code=$?
    starts=$(cat "$work/starts")
    [ "$code" = "$want_code" ] || fail "$plan: code $code, not $want_code"
    [ "$starts" = "$want_starts" ] || fail "$plan: started $starts times, not $want_starts"
    # what is passed on is the last start's alone
    [ "$(grep '^start ' "$work/err")" = "start $starts" ] || fail "$plan: the output of other starts passed on"
    notes=$(grep '^wine-run: ' "$work/err")
    if [ -z "$want_note" ]; then
        [ -z "$notes" ] || fail "$plan: says \"$notes\""
    elif ! grep -qF "$want_note" <<<"$notes"; then
        fail "$plan: does not say \"$want_note\" (says \"$notes\")"
    fi
done
[ $status -ne 0 ] || echo "the stand-in wine's ${#cases[@]} plans ended as they should"

# The real Wine: a program that faults while it ends, after its tests passed, fails
# every time, though Wine's debugger now and then ends it with code 0.
for start in 1 2 3; do
    "$wine_run" "$prefix" "$exit_fault" >"$work/out" 2>"$work/err"
    code=$?
    grep -q '^\[  PASSED  \]' "$work/out" || fail "exit_fault.exe: no test passed before the fault: $(cat "$work/out")"
    grep -q '^wine: Unhandled ' "$work/err" || fail "exit_fault.exe: Wine did not report the fault"
    [ $code -ne 0 ] || fail "exit_fault.exe: faulted at its end and ended with code 0"
    echo "exit_fault.exe, start $start: code $code"
done

# The loader of the program's own machine starts it.
WINEDEBUG=+loaddll "$wine_run" "$prefix" "$pak" >"$work/out" 2>"$work/err"
grep -q "usage: pak" "$work/out" "$work/err" || fail "pak.exe did not run: $(cat "$work/out" "$work/err")"
if grep -qi 'start\.exe' "$work/err"; then fail "pak.exe was started through start.exe"; fi
exit $status
