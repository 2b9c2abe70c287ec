#!/usr/bin/env bash
# deps.sh [windows] [deb]: installs every Debian package that building, running and
# testing the disk need; with "windows", also what the Windows build and its tests need
# (the i386 architecture, mingw-w64, Wine with its 32-bit half); with "deb", what the
# Debian package is built, checked and tried out with. Idempotent and quiet when
# everything is there; uses sudo when not run as root. Waits for another package
# manager that holds apt's locks (PLENROW_LOCK_WAIT seconds, 300 unless set).
set -euo pipefail

packages=(
    # build
    cmake make g++ pkg-config
    libsdl2-dev libopenmpt-dev libmpg123-dev libjpeg62-turbo-dev libfreetype-dev
    libmp3lame-dev zlib1g-dev fonts-inter libsystemd-dev
    # tests, benchmarks, fuzzing
    libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev liblzma-dev clang libclang-rt-dev libfftw3-dev
    xvfb xauth xfonts-base xdotool x11-utils openbox imagemagick sox desktop-file-utils appstream xz-utils valgrind
    man-db
    # the archive tool beside gzip -9 (bench/pack.sh): GNU time for the peak memory
    time gzip
    # the desktop's player controls, end to end: a private session bus and a client;
    # and dbus-x11, whose autolaunch many desktops have, so that the tests see the disk
    # start no bus of its own where there is none
    dbus-daemon dbus-bin playerctl dbus-x11
    # a sound server of a test's own, to count the streams the disk plays
    pulseaudio pulseaudio-utils
    # Wayland, end to end: a compositor with a headless backend, its screenshots, and keys
    sway grim wtype jq
    # PipeWire's own sound server, end to end, and the PulseAudio tools that record it
    pipewire pipewire-pulse wireplumber pulseaudio-utils
    # the CPU benchmark: a sound server of the run's own, and the player a listener
    # would run instead, measured beside the disk
    pulseaudio openmpt123
)
windows=""
for group in "$@"; do
    case $group in
    windows) windows=1 ;;
    deb)
        packages+=(
            # the package, built the Debian way, and its checks
            debhelper fakeroot lintian
            # a clean Debian root to install it in (uidmap: without root, in a user namespace)
            mmdebstrap uidmap
        )
        ;;
    *) echo "deps: no group \"$group\" (windows, deb)" >&2; exit 2 ;;
    esac
done
if [ -n "$windows" ]; then
    packages+=(
        # the cross build and the sources of its libraries
        mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix nasm dpkg-dev libz-mingw-w64-dev
        # the release's zip
        zip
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
        [ -n "$windows" ] && echo "    dpkg --add-architecture i386" >&2
        echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    root=(sudo)
fi

# Another package manager may hold apt's locks for a while: the automatic updates a
# fresh system runs at boot, a software centre, another apt or dpkg. apt waits for
# dpkg's locks itself (DPkg::Lock::Timeout); the package lists' lock it does not wait
# for, so that wait is ours. PLENROW_LOCK_WAIT: seconds to wait in all.
lock_wait=${PLENROW_LOCK_WAIT:-300}
deadline=$((SECONDS + lock_wait))
eval "$(apt-config shell lists Dir::State::Lists/d status Dir::State::status/f)"
admin=$(dirname "${status:-/var/lib/dpkg/status}")
locks=("$admin/lock-frontend" "$admin/lock" "${lists:-/var/lib/apt/lists/}lock")

# lock_holder: "process PID (COMMAND) holds FILE" for the first of the locks that a
# process holds, or nothing. From /proc/locks, which names a file by its device (hex
# major:minor) and inode, so it needs no root.
lock_holder() {
    local file id pid
    for file in "${locks[@]}"; do
        id=$(stat -c '%Hd %Ld %i' "$file" 2>/dev/null) || continue
        # shellcheck disable=SC2086
        id=$(printf '%02x:%02x:%s' $id)
        pid=$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks 2>/dev/null)
        if [ -n "$pid" ]; then
            echo "process $pid ($(ps -o comm= -p "$pid" 2>/dev/null || echo gone)) holds $file"
            return
        fi
    done
}

# wait_for_locks: returns once no process holds one of the locks (true), or when the
# wait is over (false); says once that it waits, and for what.
said_wait=""
wait_for_locks() {
    local holder
    while holder=$(lock_holder) && [ -n "$holder" ]; do
        if [ -z "$said_wait" ]; then
            echo "deps: waiting up to $lock_wait s for the package manager's lock: $holder" \
                "(another apt or dpkg, or the system's automatic updates)" >&2
            said_wait=1
        fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 1
    done
}

# apt_step ARGUMENTS...: apt-get with them, tried again while a lock that another
# process took in the meantime is what stopped it.
apt_step() {
    while true; do
        wait_for_locks || true  # apt says which lock, once the wait is over
        local left=$((deadline - SECONDS))
        [ "$left" -gt 0 ] || left=0
        if "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$left" "$@"; then
            return 0
        fi
        [ -n "$(lock_holder)" ] && [ "$SECONDS" -lt "$deadline" ] || return 1
    done
}

echo "deps: installing ${missing[*]}"
# wine32 is the i386 architecture's package
if [ -n "$windows" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    wait_for_locks || true
    "${root[@]}" dpkg --add-architecture i386
fi
apt_step update -qq
apt_step install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
