#!/usr/bin/env bash
# Builds the static libraries of the Windows build (libopenmpt, mpg123, libjpeg-turbo)
# for i686 and x86_64 from Debian's own source packages, of the same versions as the
# Linux build's -dev packages, and prints the folder that holds them:
#     FOLDER/i686/{include,lib}  FOLDER/x86_64/{include,lib}
#
# The folder lies in a cache outside the clone ($PLENROW_CACHE, else
# $XDG_CACHE_HOME/plenrow, else ~/.cache/plenrow) and is named by the package versions,
# the compilers and a hash of this script and the toolchain files: a second run takes
# no time, a changed script builds anew, and removing the cache rebuilds from nothing.
#
# Integrity: apt checks the archive's signed index; the .dsc must have the index's
# SHA-256, and every file it lists the .dsc's own. Then dpkg-source unpacks it and
# applies Debian's patches (debian/patches/series). The system's apt configuration is
# not touched: a private sources list, index and cache live in the work folder.
#
# Progress goes to stderr, the folder alone to stdout. JOBS sets the parallel jobs.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
archs=(i686 x86_64)
# Debian source package, and the Linux -dev package whose version the Windows build takes
sources=(libopenmpt:libopenmpt-dev mpg123:libmpg123-dev libjpeg-turbo:libjpeg62-turbo-dev)

say() { echo "windows-libs: $*" >&2; }
die() { say "$*"; exit 1; }

for tool in dpkg-source apt-get nasm cmake make sha256sum; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/deps.sh windows installs it)"
done
for arch in "${archs[@]}"; do
    command -v "$arch-w64-mingw32-g++-posix" >/dev/null || die "$arch-w64-mingw32-g++-posix is missing"
done

versions=()
for entry in "${sources[@]}"; do
    package=${entry%%:*}
    dev=${entry#*:}
    version=$(dpkg-query -W -f='${source:Version}' "$dev" 2>/dev/null) || die "$dev is not installed"
    versions+=("$package=$version")
done

key=$( {
    cat "$0" "$here/cmake/mingw-common.cmake" "$here/cmake/mingw-i686.cmake" "$here/cmake/mingw-x86_64.cmake"
    printf '%s\n' "${versions[@]}"
    for arch in "${archs[@]}"; do "$arch-w64-mingw32-g++-posix" -dumpfullversion; done
} | sha256sum | cut -c1-16)
cache=${PLENROW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/plenrow}/windows-libs
out=$cache/$key
if [ -e "$out/complete" ]; then
    echo "$out"
    exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
say "building into $out (${versions[*]})"

# ---------------------------------------------------------------------------
# The sources, from a private apt configuration

. "$here/scripts/apt-sources.bash"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources.list.d" "$work/src"

# The machine's own sources as deb-src entries (scripts/apt-sources.bash); or, with
# PLENROW_APT_SOURCES naming a file of deb-src entries (deb822 when its name ends in
# .sources), that file as it is.
if [ -n "${PLENROW_APT_SOURCES:-}" ]; then
    [ -r "$PLENROW_APT_SOURCES" ] || die "PLENROW_APT_SOURCES: cannot read $PLENROW_APT_SOURCES"
    case $PLENROW_APT_SOURCES in
    *.sources) cp "$PLENROW_APT_SOURCES" "$work/apt/sources.list.d/given.sources" ;;
    *) cp "$PLENROW_APT_SOURCES" "$work/apt/sources.list.d/given.list" ;;
    esac
else
    machine_sources deb-src "$work/apt/sources.list.d" ||
        die "the machine's apt sources have no deb entry for $suites;" \
            "PLENROW_APT_SOURCES can name a file of deb-src lines to use"
fi
from="the machine's apt sources"
[ -n "${PLENROW_APT_SOURCES:-}" ] && from=$PLENROW_APT_SOURCES
say "$(cat "$work/apt/sources.list.d/"* | grep -ciE '^(deb-src|Types:)') source entries, from $from"
apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
     -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
     -o "APT::Sandbox::User=$(id -un)" -o Debug::NoLocking=1)
say "fetching the source index"
apt-get "${apt[@]}" -qq update >&2 || die "apt-get update failed (network?)"

# The SHA-256 and name of every file in section "Checksums-Sha256" of a control text.
sums() { awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on && NF == 3 {print $1, $3}'; }

cd "$work/src"
for pair in "${versions[@]}"; do
    package=${pair%%=*}
    version=${pair#*=}
    say "fetching $package $version"
    # The archive lacks some upstream signatures (.asc) that the .dsc lists, so apt may
    # fail for those; what is there is checked below.
    log=$work/apt-$package.log
    apt-get "${apt[@]}" -qq source --download-only "$package=$version" >"$log" 2>&1 || true
    dsc=$(ls "${package}_${version#*:}.dsc" 2>/dev/null) || die "$package: no .dsc was downloaded: $(cat "$log")"
    index=$(apt-cache "${apt[@]}" showsrc "$package" | awk -v v="$version" '
        /^Package:/ {keep = 0} /^Version:/ {keep = ($2 == v)} keep')
    want=$(printf '%s\n' "$index" | sums | awk -v f="$dsc" '$2 == f {print $1}' | head -n1)
    [ -n "$want" ] || die "$dsc is not in the archive's index"
    [ "$(sha256sum <"$dsc" | cut -d' ' -f1)" = "$want" ] || die "$dsc: SHA-256 differs from the index"
    while read -r sum name; do
        if [ ! -e "$name" ]; then
            case $name in
            *.asc) say "$package: $name is not in the archive (a signature, not needed)"; continue ;;
            *) die "$package: $name was not downloaded: $(cat "$log")" ;;
            esac
        fi
        [ "$(sha256sum <"$name" | cut -d' ' -f1)" = "$sum" ] || die "$name: SHA-256 differs from $dsc"
    done < <(sums <"$dsc")
    # checked above; the uploader's signature needs a keyring that is not installed
    dpkg-source --no-check -x "$dsc" "$package" >/dev/null || die "$package: dpkg-source -x failed"
done

# ---------------------------------------------------------------------------
# The builds

for arch in "${archs[@]}"; do
    host=$arch-w64-mingw32
    prefix=$work/out/$arch
    mkdir -p "$prefix/include" "$prefix/lib"
    # The work folder's random name would stand in the libraries' assert strings: with it
    # mapped away, every machine builds the same bytes, and so the same release.
    flags="-O2 -ffile-prefix-map=$work=/plenrow-windows-libs"
    [ "$arch" = i686 ] && flags="$flags -msse2 -mfpmath=sse"
    cross=(--host="$host" --prefix="$prefix" --enable-static --disable-shared
           CC="$host-gcc-posix" CXX="$host-g++-posix" AR="$host-ar" RANLIB="$host-ranlib"
           CFLAGS="$flags" CXXFLAGS="$flags" PKG_CONFIG_LIBDIR=/nonexistent)

    say "$arch: libjpeg-turbo"
    cmake -S "$work/src/libjpeg-turbo" -B "$work/build/jpeg-$arch" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$arch.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_FLAGS="$flags" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON >"$work/jpeg-$arch.log" 2>&1 ||
        die "libjpeg-turbo ($arch) configure failed: $(tail -n 20 "$work/jpeg-$arch.log")"
    cmake --build "$work/build/jpeg-$arch" --target jpeg-static -j "$jobs" >>"$work/jpeg-$arch.log" 2>&1 ||
        die "libjpeg-turbo ($arch) build failed: $(tail -n 20 "$work/jpeg-$arch.log")"
    cp "$work/build/jpeg-$arch/libjpeg.a" "$prefix/lib/"
    cp "$work/build/jpeg-$arch/jconfig.h" "$prefix/include/"
    cp "$work/src/libjpeg-turbo/"{jpeglib.h,jmorecfg.h,jerror.h} "$prefix/include/"

    say "$arch: mpg123"
    cpu=x86
    [ "$arch" = x86_64 ] && cpu=x86-64
    mkdir -p "$work/build/mpg123-$arch"
    (
        cd "$work/build/mpg123-$arch"
        "$work/src/mpg123/configure" "${cross[@]}" --with-cpu=$cpu --enable-modules=no \
            --with-audio=dummy --with-default-audio=dummy --enable-network=no --enable-ipv6=no
        # the package has no switch for the library alone: only its targets are made
        make -j "$jobs" src/libmpg123/libmpg123.la
    ) >"$work/mpg123-$arch.log" 2>&1 || die "mpg123 ($arch) failed: $(tail -n 20 "$work/mpg123-$arch.log")"
    cp "$work/build/mpg123-$arch/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
    cp "$work/build/mpg123-$arch/src/libmpg123/mpg123.h" "$work/src/mpg123/src/libmpg123/fmt123.h" \
        "$prefix/include/"

    say "$arch: libopenmpt"
    mkdir -p "$work/build/openmpt-$arch"
    (
        cd "$work/build/openmpt-$arch"
        "$work/src/libopenmpt/configure" "${cross[@]}" --disable-openmpt123 --disable-examples \
            --disable-tests --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg \
            --without-vorbis --without-vorbisfile --without-pulseaudio --without-portaudio \
            --without-portaudiocpp --without-sdl2 --without-sndfile --without-flac
        make -j "$jobs"
        make install
    ) >"$work/openmpt-$arch.log" 2>&1 || die "libopenmpt ($arch) failed: $(tail -n 20 "$work/openmpt-$arch.log")"
    # the .pc files would name the work folder; the build finds the libraries itself
    rm -rf "$prefix/share" "$prefix/lib/pkgconfig" "$prefix/lib/"*.la
done

printf '%s\n' "${versions[@]}" >"$work/out/versions.txt"
touch "$work/out/complete"
rm -rf "$out"
mv "$work/out" "$out"
say "done"
echo "$out"
