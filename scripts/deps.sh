#!/usr/bin/env bash
# deps.sh [windows]: installs every Debian package that building, running and testing
# the disk need; with "windows", also what the Windows build and its tests need (the
# i386 architecture, mingw-w64, Wine with its 32-bit half). Idempotent and quiet when
# everything is there; uses sudo when not run as root.
set -euo pipefail

packages=(
    # build
    cmake make g++ pkg-config
    libsdl2-dev libopenmpt-dev libmpg123-dev libjpeg62-turbo-dev libfreetype-dev
    libmp3lame-dev zlib1g-dev fonts-inter libsystemd-dev
    # tests, benchmarks, fuzzing
    libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev liblzma-dev clang-14 libclang-rt-14-dev libfftw3-dev
    xvfb xauth xfonts-base xdotool x11-utils openbox imagemagick sox desktop-file-utils xz-utils valgrind
    man-db
    # the desktop's player controls, end to end: a private session bus and a client
    dbus-daemon dbus-bin playerctl
)
if [ "${1:-}" = windows ]; then
    packages+=(
        # the cross build and the sources of its libraries
        mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix nasm dpkg-dev libz-mingw-w64-dev
        # Wine with its 32-bit half, and the 32-bit X libraries its display needs
        # (display modes, cursors), which it only recommends
        wine wine64 wine32:i386 libxrandr2:i386 libxrender1:i386 libxcursor1:i386 libxi6:i386
        libxinerama1:i386 libxcomposite1:i386 libxfixes3:i386 x11-xserver-utils
        # sound capture under Wine
        pulseaudio pulseaudio-utils
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# sudo drops the caller's environment, so the frontend setting goes on its command line.
root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "deps: sudo is not installed; as root run:" >&2
        [ "${1:-}" = windows ] && echo "    dpkg --add-architecture i386" >&2
        echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    root=(sudo)
fi
apt=("${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
echo "deps: installing ${missing[*]}"
# wine32 is the i386 architecture's package
if [ "${1:-}" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${root[@]}" dpkg --add-architecture i386
fi
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
