#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the disk need.
# Idempotent and quiet when everything is there; uses sudo when not run as root.
set -euo pipefail

packages=(
    # build
    cmake make g++ pkg-config
    libsdl2-dev libopenmpt-dev libmpg123-dev libjpeg62-turbo-dev libfreetype-dev fonts-dejavu-core
    libmp3lame-dev zlib1g-dev
    # tests, benchmarks, fuzzing
    libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev clang-14 libclang-rt-14-dev
    xvfb xauth xdotool x11-utils openbox imagemagick sox desktop-file-utils xz-utils valgrind
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps: installing ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
