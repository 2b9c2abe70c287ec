#!/usr/bin/env bash
# uninstall.sh BUILD: removes what install.sh BUILD PREFIX wrote: the files of
# BUILD/install_manifest.txt, then the folders of BUILD/install_folders.txt that the
# install made, deepest first, each only when nothing else is left in it.
set -euo pipefail
build=${1:?usage: uninstall.sh BUILD}
manifest=$build/install_manifest.txt
folders=$build/install_folders.txt
[ -f "$manifest" ] || { echo "uninstall: no $manifest: nothing was installed from $build" >&2; exit 1; }
files=0 made=0
while IFS= read -r file || [ -n "$file" ]; do  # (its last line has no newline)
    [ -n "$file" ] || continue
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        echo "-- Removed: $file"
        files=$((files + 1))
    fi
done <"$manifest"
if [ -f "$folders" ]; then
    while IFS= read -r folder || [ -n "$folder" ]; do
        [ -n "$folder" ] && [ -d "$folder" ] || continue
        if rmdir -- "$folder" 2>/dev/null; then
            echo "-- Removed: $folder/"
            made=$((made + 1))
        else
            echo "-- Kept: $folder/ (it holds files the install did not write)"
        fi
    done <"$folders"
fi
rm -f "$manifest" "$folders"
echo "uninstall: $files files and $made folders removed"
