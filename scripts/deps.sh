#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the disk need.
# Idempotent and quiet when everything is there; uses sudo when not run as root.
set -euo pipefail

packages=(
    # build
    cmake make g++ pkg-config
    libsdl2-dev libopenmpt-dev libmpg123-dev libjpeg62-turbo-dev libfreetype-dev
    libmp3lame-dev zlib1g-dev fonts-inter
    # tests, benchmarks, fuzzing
    libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev liblzma-dev clang-14 libclang-rt-14-dev
    xvfb xauth xfonts-base xdotool x11-utils openbox imagemagick sox desktop-file-utils xz-utils valgrind
    man-db
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# sudo drops the caller's environment, so the frontend setting goes on its command line.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "deps: sudo is not installed; as root run:" >&2
        echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    apt=(sudo DEBIAN_FRONTEND=noninteractive apt-get)
fi
echo "deps: installing ${missing[*]}"
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
