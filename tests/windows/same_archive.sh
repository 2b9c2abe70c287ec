#!/usr/bin/env bash
# same_archive.sh WINE_RUN PREFIX PAK_EXE LINUX_BUILD: packs the Linux build's data
# files, in its list's order, with the Windows pak.exe under Wine, and compares the
# archive with the Linux build's plenrow.pak.
set -eu
wine_run=$1 prefix=$2 pak=$3 linux=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# the list names the files by their Linux paths; Wine sees them on drive Z:
sed 's|^|Z:|' "$linux/data/plenrow.list" >"$work/files.txt"
"$wine_run" "$prefix" "$pak" create "Z:$work/plenrow.pak" -T "Z:$work/files.txt" >/dev/null
cmp "$work/plenrow.pak" "$linux/plenrow.pak"
echo "pak.exe made $(stat -c %s "$work/plenrow.pak") bytes, the same as the Linux build's plenrow.pak"
