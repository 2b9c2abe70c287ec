#!/usr/bin/env bash
# The release for Windows users as one gets it: plenrow-VERSION-win32.zip (made by `make
# windows-zip`) unpacked into a fresh folder holds plenrow.exe, plenrow.pak and
# README.txt and nothing else, the program and the archive those of the build; run
# there under Wine, the disk shows its loading picture and Escape ends it with exit
# code 1. Run by scripts/run-e2e.sh under xvfb-run with $BUILD (the Linux build) and
# $WINDOWS_BUILD (the i686 build) set.
set -u
E2E_NAME="windows zip e2e"
. "$(dirname "$0")/../lib.bash"
. "$(dirname "$0")/wine.bash"
: "${BUILD:?BUILD must name the Linux build folder}"
: "${WINDOWS_BUILD:?WINDOWS_BUILD must name the Windows build folder}"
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
grep -q "Alt+Enter" "$work/unpacked/README.txt" && grep -q "noeffect" "$work/unpacked/README.txt" ||
    fail "README.txt does not name the keys and switches"
note "the zip holds the build's plenrow.exe and plenrow.pak and README.txt"

prepare_wine
version=$(wine "$WINDOWS_BUILD/plenrow.exe" --version 2>/dev/null | tr -d '\r')
expect_equal "the zip's name" "plenrow-${version#plenrow }-win32.zip" "$(basename "${zips[0]}")"
start_window_manager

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
