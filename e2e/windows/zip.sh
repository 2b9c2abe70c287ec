#!/usr/bin/env bash
# The release for Windows users as one gets it: plenrow-VERSION-win32.zip (made by `make
# windows-zip`) unpacked into a fresh folder holds plenrow.exe, plenrow.pak and
# README.txt and nothing else, the program and the archive those of the build. The
# README lists every key of the project's README and says where to start the program.
# The program is what a release should be: its version resource and its application
# manifest as the system reads them (Explorer's Properties, the loader), no symbols or
# debug sections (kept beside the build instead), no link time in its header, Windows
# 7 as the least system. Run there under Wine, the disk shows its loading picture and
# Escape ends it with exit code 1. Run by scripts/run-e2e.sh under xvfb-run with $BUILD
# (the Linux build) and $WINDOWS_BUILD (the i686 build) set.
set -u
E2E_NAME="windows zip e2e"
. "$(dirname "$0")/../lib.bash"
. "$(dirname "$0")/wine.bash"
: "${BUILD:?BUILD must name the Linux build folder}"
: "${WINDOWS_BUILD:?WINDOWS_BUILD must name the Windows build folder}"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
objdump=i686-w64-mingw32-objdump
screen_w=1024
screen_h=768

e2e_setup winzip

zips=("$WINDOWS_BUILD"/plenrow-*-win32.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "not one plenrow-VERSION-win32.zip in $WINDOWS_BUILD: ${zips[*]}"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "${zips[0]}") || fail "cannot unpack ${zips[0]}"
expect_equal "the zip's files" "README.txt plenrow.exe plenrow.pak" "$(cd "$work/unpacked" && ls -A | sort | tr '\n' ' ' | sed 's/ $//')"
cmp -s "$work/unpacked/plenrow.exe" "$WINDOWS_BUILD/plenrow.exe" || fail "the zip's plenrow.exe is not the build's"
cmp -s "$work/unpacked/plenrow.pak" "$BUILD/plenrow.pak" || fail "the zip's plenrow.pak is not the Linux build's"
head -n1 "$work/unpacked/README.txt" | grep -q $'^Plenrow [0-9.]* for Windows\r$' || fail "README.txt does not open with its title line in CR LF"
grep -q "noeffect" "$work/unpacked/README.txt" || fail "README.txt does not name the switches"
# Every key: Alt+Enter and Escape, and each row of the README's table of keys, at the
# start of a line of README.txt's own table (in plain text: no backquotes).
keys=("Alt+Enter" "Escape")
while IFS= read -r key; do keys+=("$key"); done < <(sed -n '/^| key | does |$/,/^$/p' "$source_dir/README.md" |
    sed -n 's/^| \([^|]*[^ |]\) *|.*/\1/p' | grep -vx key | tr -d '`')
[ ${#keys[@]} -gt 8 ] || fail "the README's table of keys was not found: ${keys[*]}"
for key in "${keys[@]}"; do
    awk -v key="$key" 'index($0, key "  ") == 1 { found = 1 } END { exit !found }' "$work/unpacked/README.txt" ||
        fail "README.txt does not list the key \"$key\""
done
grep -q "start plenrow.exe from" "$work/unpacked/README.txt" && grep -q 'writes log.txt and unpacked\\' \
    "$work/unpacked/README.txt" || fail "README.txt does not say to start the program from its folder"
note "the zip holds the build's plenrow.exe and plenrow.pak and README.txt, which lists all ${#keys[@]} keys"

# The program's header and sections, as the Linux tools read them.
header=$(TZ=UTC "$objdump" -p "$work/unpacked/plenrow.exe") || fail "objdump cannot read the zip's plenrow.exe"
for field in "MajorSubsystemVersion 6" "MinorSubsystemVersion 1" "MajorOSystemVersion 6" "MinorOSystemVersion 1" \
    "Time/Date Thu Jan 1 00:00:00 1970"; do
    echo "$header" | tr -s ' \t' ' ' | grep -qx "$field" ||
        fail "the zip's plenrow.exe lacks \"$field\": $(echo "$header" | grep -E "${field%% *}" | head -n1)"
done
sections=$("$objdump" -h "$work/unpacked/plenrow.exe" | awk '$2 ~ /^\./ { print $2 }' | tr '\n' ' ')
case " $sections" in *" .debug"*) fail "the zip's plenrow.exe carries debug sections: $sections" ;; esac
"$objdump" -t "$work/unpacked/plenrow.exe" | grep -q '^\[' && fail "the zip's plenrow.exe carries symbols"
"$objdump" -h "$WINDOWS_BUILD/plenrow.exe.debug" | grep -q ' \.debug_info ' ||
    fail "the build keeps no debug information beside the program"
i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/debuglink" "$work/unpacked/plenrow.exe" "$work/copy.exe" &&
    [ "$(head -c 17 "$work/debuglink")" = plenrow.exe.debug ] ||
    fail "the zip's plenrow.exe does not link to plenrow.exe.debug"
note "plenrow.exe: no symbols, no debug sections ($sections), no link time, Windows 7 (6.1) at the least"

prepare_wine
version=$(wine "$WINDOWS_BUILD/plenrow.exe" --version 2>/dev/null | tr -d '\r')
expect_equal "the zip's name" "plenrow-${version#plenrow }-win32.zip" "$(basename "${zips[0]}")"
start_window_manager

# The version resource and the manifest, read from the zip's program by the system's own
# calls (GetFileVersionInfo, VerQueryValue; the manifest resource).
(cd "$work/unpacked" && wine "$WINDOWS_BUILD/tests/resource_dump.exe" plenrow.exe) >"$work/resources.txt" 2>&1 ||
    fail "the system reads no version resource or manifest from the zip's plenrow.exe: $(cat "$work/resources.txt")"
tr -d '\r' <"$work/resources.txt" >"$work/resources"
expect_equal "the version resource" "file version 1.0.0.0
product version 1.0.0.0
CompanyName: Voskar
FileDescription: Plenrow music disk
FileVersion: 1.0.0
InternalName: plenrow
OriginalFilename: plenrow.exe
ProductName: Plenrow
ProductVersion: 1.0.0" "$(sed '/^manifest:$/,$d' "$work/resources")"
sed '1,/^manifest:$/d' "$work/resources" >"$work/manifest.xml"
cmp -s "$work/manifest.xml" "$WINDOWS_BUILD/resources/plenrow.manifest" ||
    fail "the manifest the system reads is not the build's: $(diff "$work/manifest.xml" "$WINDOWS_BUILD/resources/plenrow.manifest")"
for want in 'requestedExecutionLevel level="asInvoker"' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
    tr -s ' \n' ' ' <"$work/manifest.xml" | grep -q -F "$want" || fail "the manifest lacks $want"
done
note "the version resource (Plenrow 1.0.0 by Voskar) and the manifest (asInvoker, Windows 7 to 11, common controls 6)"

"$BUILD/pak" extract "$BUILD/plenrow.pak" "$work/pictures" loading.pcx >/dev/null || fail "no loading.pcx"
convert "$work/pictures/loading.pcx" "$work/loading.png"
cd "$work/unpacked"
wine plenrow.exe window >"$work/stdout.txt" 2>"$work/stderr.txt" &
pid=$!
window=$(wait_for_window "$caption" 60) || exit 1
wait_until 20 centred_window "$window" || fail "the window is not centred: $(geometry "$window")"
read -r x y _ _ <<<"$(geometry "$window")"
wait_until 20 screen_area_is "$x" "$y" 512 384 "$work/loading.png" || fail "the unpacked disk shows no loading picture"
note "unpacked and started there ($version): the loading picture"
press_key "$window" Escape
expect_exit_1 "Escape"
expect_equal "files in the folder after the run" "README.txt plenrow.exe plenrow.pak" "$(ls -A | sort | tr '\n' ' ' | sed 's/ $//')"
echo "ok"
