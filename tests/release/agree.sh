#!/usr/bin/env bash
# agree.sh SOURCE VERSION ICONS: the names and versions that the release files repeat
# agree: the metainfo's ID is its file's name and names the desktop entry that exists;
# the icon it and the entry name was drawn in every size; its latest release, the man
# page's and the Debian changelog's upstream version are the build's.
set -u
source=$1 version=$2 icons=$3
status=0
check() {  # WHAT EXPECTED GOT
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: expected [$2], got [$3]"
        status=1
    else
        echo "ok: $1: $3"
    fi
}
metainfo=$(ls "$source"/dist/*.metainfo.xml)
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
check "metainfo file named by its ID" "$id.metainfo.xml" "$(basename "$metainfo")"
# the text of the XML element $1 in the metainfo (the first, on one line)
element() { sed -n "s:.*<$1[^>]*>\\(.*\\)</${1%% *}>.*:\\1:p" "$metainfo" | head -n1; }
check "launchable desktop entry" "$id.desktop" "$(element 'launchable type="desktop-id"')"
check "the desktop entry is there" "$id.desktop" "$(basename "$(ls "$source/dist/$id.desktop" 2>/dev/null)")"
icon=$(sed -n 's/^Icon=//p' "$source/dist/$id.desktop")
check "the metainfo's icon is the entry's" "$icon" "$(element 'icon type="stock"')"
for size in 16 24 32 48 64 128 256; do
    check "icon ${size}x$size" "PNG ${size}x$size" \
        "$(identify -format '%m %wx%h' "$icons/${size}x$size/$icon.png" 2>/dev/null)"
done
release=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo" | head -n1)
check "the metainfo's latest release" "$version" "$release"
manual=$(sed -n '1s/^\.TH [^"]*"[^"]*" "\([^"]*\)".*/\1/p' "$source/dist/plenrow.6")
check "the man page's version" "plenrow $version" "$manual"
changelog=$(sed -n '1s/^plenrow (\([^)]*\)).*/\1/p' "$source/debian/changelog")
check "the Debian changelog's upstream version" "$version" "${changelog%-*}"
exit $status
