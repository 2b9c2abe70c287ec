#!/usr/bin/env bash
# imports.sh OBJDUMP PROGRAM...: every library each program imports must be one that
# Windows itself brings (a static build carries the C++ runtime and threads inside).
set -u
objdump=$1
shift
system="kernel32.dll user32.dll gdi32.dll msvcrt.dll ddraw.dll msvfw32.dll winmm.dll advapi32.dll shell32.dll ole32.dll shlwapi.dll"
status=0
for program in "$@"; do
    imports=$("$objdump" -p "$program" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
    [ -n "$imports" ] || { echo "$program: no imports found"; status=1; }
    for dll in $imports; do
        case " $system " in
        *" $dll "*) ;;
        *) echo "$program imports $dll, which is not the system's"; status=1 ;;
        esac
    done
    echo "$program: $(echo $imports)"
done
exit $status
