#!/usr/bin/env bash
# install.sh BUILD PREFIX: installs BUILD under PREFIX (cmake --install, which lists the
# files it writes in BUILD/install_manifest.txt) and lists the folders the install
# makes in BUILD/install_folders.txt, so that uninstall.sh takes away exactly what was
# written. The folders are found by an install into a scratch folder first: those of
# its folders that do not exist under PREFIX yet are the ones the install makes.
set -euo pipefail
build=${1:?usage: install.sh BUILD PREFIX}
prefix=${2:?usage: install.sh BUILD PREFIX}
stage=$(mktemp -d "${TMPDIR:-/tmp}/plenrow-install-XXXXXX")
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
made=()
while IFS= read -r -d '' folder; do
    folder=${folder#"$stage"}
    [ -e "$folder" ] || made+=("$folder")
done < <(find "$stage" -mindepth 1 -type d -print0)

cmake --install "$build" --prefix "$prefix"
# A second install into the same prefix makes no folder, but the first one's stay its.
list=$build/install_folders.txt
{
    [ ${#made[@]} -eq 0 ] || printf '%s\n' "${made[@]}"
    [ ! -f "$list" ] || cat "$list"
} | sort -ru >"$list.new"
mv "$list.new" "$list"
