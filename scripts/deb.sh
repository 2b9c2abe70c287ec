#!/usr/bin/env bash
# deb.sh OUT: builds the Debian package from debian/ the Debian way (dpkg-buildpackage,
# debhelper) in a copy of the source tree under OUT, so that everything it writes
# stays there, and checks it with lintian: any error or warning fails. Leaves in OUT
# plenrow_VERSION_ARCH.deb, its -dbgsym package, the .buildinfo and the .changes (and
# the audio library the program carries, for deb-test.sh), and prints the package's path. JOBS sets the parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:?usage: deb.sh OUT}" && cd "$1" && pwd)
jobs=${JOBS:-$(nproc)}
say() { echo "deb: $*" >&2; }

version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
tree=$out/plenrow-${version%-*}
rm -rf "$tree"
mkdir -p "$tree"
# The source as the repository holds it: no build folder, no git metadata.
tar -C "$here" --exclude=./.git --exclude='./build' --exclude='./build-*' --exclude=./out --exclude=./.cache \
    -cf - . | tar -C "$tree" -xf -

say "building plenrow $version in $tree"
(cd "$tree" && dpkg-buildpackage -b -us -uc -j"$jobs") >"$out/build.log" 2>&1 ||
    { tail -n 40 "$out/build.log" >&2; say "dpkg-buildpackage failed (the whole log: $out/build.log)"; exit 1; }
# The audio library the program carries inside, for the clean-root test: what it links
# must come with the package's dependencies.
cp "$tree/obj/audiolib/libaudiolib.so" "$out/libaudiolib.so"
rm -rf "$tree"

changes=$out/plenrow_${version}_$arch.changes
deb=$out/plenrow_${version}_$arch.deb
[ -f "$deb" ] && [ -f "$changes" ] || { say "no $deb"; exit 1; }
say "lintian $(lintian --version | cut -d' ' -f2) on $(basename "$changes")"
lintian --fail-on error,warning --info "$changes" >&2 ||
    { say "lintian found errors or warnings"; exit 1; }
echo "$deb"
