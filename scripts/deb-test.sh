#!/usr/bin/env bash
# deb-test.sh OUT: the Debian package in OUT (made by deb.sh) on a clean Debian root, as
# a new user of this release meets it. mmdebstrap makes the root (Essential and apt,
# nothing more) from the machine's own package sources (scripts/apt-sources.bash); in
# it `apt install ./plenrow_....deb` pulls in what the package depends on, `plenrow
# --version` answers, the audio library the program carries finds every library it
# links, `plenrow unpack` started in an empty folder writes the eleven
# pieces from the installed archive (the bytes `pak extract` gives), and `apt purge
# plenrow` leaves none of the package's files behind. The packages the roots are made
# of are kept for the next run in $PLENROW_CACHE (else ~/.cache/plenrow)/deb-test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "${1:?usage: deb-test.sh OUT}" && pwd)
say() { echo "deb-test: $*" >&2; }
die() { say "$*"; exit 1; }
command -v mmdebstrap >/dev/null || die "mmdebstrap is missing (scripts/deps.sh deb installs it)"

debs=("$out"/plenrow_*_"$(dpkg --print-architecture)".deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || die "not one plenrow_VERSION_ARCH.deb in $out (make deb)"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
cache=${PLENROW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/plenrow}/deb-test/archives
mkdir -p "$cache/partial"
work=$(mktemp -d "${TMPDIR:-/tmp}/plenrow-deb-test-XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$here/scripts/apt-sources.bash"
mkdir "$work/sources"
machine_sources deb "$work/sources" || die "the machine's apt sources have no deb entry for $suites"
cp "$deb" "$work/$(basename "$deb")"
[ -f "$out/libaudiolib.so" ] || die "no $out/libaudiolib.so (make deb keeps it)"
cp "$out/libaudiolib.so" "$work/libaudiolib.so"

# What runs inside the root, as root there.
cat >"$work/inside.sh" <<INSIDE
#!/bin/sh
set -eu
export DEBIAN_FRONTEND=noninteractive
say() { echo "deb-test (in the root): \$*"; }
fail() { echo "deb-test (in the root): FAIL: \$*"; exit 1; }
cd /tmp
before=\$(dpkg-query -W -f='\${Package}\n' | wc -l)
apt-get install -y -q --no-install-recommends ./$(basename "$deb") >/tmp/install.log 2>&1 ||
    { cat /tmp/install.log; fail "apt install ./$(basename "$deb")"; }
say "apt install ./$(basename "$deb"): plenrow and \$((\$(dpkg-query -W -f='\${Package}\n' | wc -l) - before - 1)) packages it needs"

mkdir /tmp/empty
cd /tmp/empty
got=\$(plenrow --version)
[ "\$got" = "plenrow ${version%-*}" ] || fail "plenrow --version: \$got"
say "plenrow --version: \$got"
missing=\$(ldd /tmp/libaudiolib.so | grep "not found" || true)
[ -z "\$missing" ] || fail "the program's audio library cannot load: \$missing"
say "the audio library inside the program finds all it links: \$(ldd /tmp/libaudiolib.so | grep -c "=> /")"
code=0
plenrow unpack >/tmp/unpack.log 2>&1 || code=\$?
[ "\$code" = 1 ] || { cat /tmp/unpack.log; fail "plenrow unpack ended with \$code, not 1"; }
[ -d unpacked ] || { cat /tmp/unpack.log; fail "plenrow unpack wrote no folder unpacked"; }
mkdir /tmp/extracted
cd unpacked
count=0
for file in *; do
    pak extract /usr/share/plenrow/plenrow.pak /tmp/extracted "\$file" >/dev/null || fail "pak cannot extract \$file"
    cmp -s "\$file" "/tmp/extracted/\$file" || fail "unpacked/\$file is not the installed archive's"
    count=\$((count + 1))
done
[ "\$count" = 11 ] || fail "unpacked/ holds \$count files, not 11: \$(ls)"
say "plenrow unpack in an empty folder: the eleven pieces of the installed archive"
cd /tmp

dpkg-query -L plenrow >/tmp/files
apt-get purge -y -q plenrow >/tmp/purge.log 2>&1 || { cat /tmp/purge.log; fail "apt purge plenrow"; }
! dpkg-query -W -f='\${Status}' plenrow 2>/dev/null | grep -q . || fail "dpkg still knows plenrow"
left=""
while read -r path; do
    [ "\$path" != /. ] || continue  # dpkg's name for the root
    [ -e "\$path" ] || [ -L "\$path" ] || continue
    # a folder another package owns too, /usr/share for one, stays
    [ -d "\$path" ] && dpkg-query -S "\$path" >/dev/null 2>&1 && continue
    left="\$left \$path"
done </tmp/files
[ -z "\$left" ] || fail "apt purge left:\$left"
say "apt purge plenrow: none of its \$(wc -l </tmp/files) files and folders is left"
INSIDE

say "a clean $suite root (mmdebstrap, variant apt) with $(basename "$deb")"
start=$SECONDS
mmdebstrap --variant=apt --quiet --skip=essential/unlink \
    --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
    --setup-hook="sync-in '$cache' /var/cache/apt/archives/" \
    --customize-hook="copy-in '$work/$(basename "$deb")' '$work/libaudiolib.so' '$work/inside.sh' /tmp" \
    --customize-hook='chroot "$1" sh /tmp/inside.sh' \
    --customize-hook="sync-out /var/cache/apt/archives '$cache'" \
    "$suite" /dev/null "$work/sources"/* >&2 || die "the clean root's run failed"
say "passed in $((SECONDS - start)) s"
