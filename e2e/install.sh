#!/usr/bin/env bash
# The install: program, tool, archive, desktop entry, metainfo, icons and man pages land
# where a desktop and a software centre look for them; the entry and the metainfo
# validate; `make uninstall` after `make install` leaves the prefix as it was, folders
# and files that were there before included; --help and --version answer without a
# window.
set -eu
E2E_NAME="install e2e"
. "$(dirname "$0")/lib.bash"
source_dir=$(cd "$(dirname "$0")/.." && pwd)

e2e_setup install
prefix=$work/prefix
real=$work/real
linked="$BUILD/e2e-prefix"
at_cleanup 'rm -f "$linked"'
mkdir "$prefix" "$real"
cmake --install "$BUILD" --prefix "$prefix" >/dev/null

id=invalid.voskar.plenrow
desktop=$prefix/share/applications/$id.desktop
sizes="16 24 32 48 64 128 256"
for file in bin/plenrow bin/pak share/plenrow/plenrow.pak share/applications/$id.desktop \
    share/metainfo/$id.metainfo.xml share/man/man6/plenrow.6 share/man/man1/pak.1; do
    [ -s "$prefix/$file" ] || fail "not installed: $file"
done
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
grep -qx "Categories=AudioVideo;Audio;Player;" "$desktop" || fail "the desktop entry's categories"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/validate.txt" 2>&1 ||
    fail "the metainfo does not validate: $(cat "$work/validate.txt")"
for size in $sizes; do
    identify "$prefix/share/icons/hicolor/${size}x$size/apps/plenrow.png" 2>/dev/null | grep -q " PNG ${size}x$size " ||
        fail "the ${size}x$size icon"
done
cmp -s "$BUILD/plenrow.pak" "$prefix/share/plenrow/plenrow.pak" || fail "the installed archive differs"
man -l "$prefix/share/man/man6/plenrow.6" 2>/dev/null | grep -q "EXIT STATUS" ||
    fail "the man page does not render, or has no EXIT STATUS section"
note "program, tool, archive, entry, metainfo, icons in $sizes, man pages: installed, and they validate"

# make install, make uninstall: the prefix as it was. It already holds an entry of
# another program and an empty man1 folder, which stay; a second install before the
# uninstall makes no folder, yet the first one's go.
tree() { (cd "$1" && find . -printf '%y %m %p\n' | sort); }
shared=$work/shared
mkdir -p "$shared/share/applications" "$shared/share/man/man1"
echo "[Desktop Entry]" >"$shared/share/applications/other.desktop"
tree "$shared" >"$work/before.txt"
for round in 1 2; do
    make -C "$source_dir" --no-print-directory install PREFIX="$shared" INSTALL_BUILD="$work/build-install" \
        >"$work/make-install.txt" 2>&1 || fail "make install ($round): $(tail -n 5 "$work/make-install.txt")"
done
[ -x "$shared/bin/plenrow" ] && [ -s "$shared/share/metainfo/$id.metainfo.xml" ] || fail "make install wrote no program"
make -C "$source_dir" --no-print-directory uninstall INSTALL_BUILD="$work/build-install" \
    >"$work/make-uninstall.txt" 2>&1 ||
    fail "make uninstall: $(tail -n 5 "$work/make-uninstall.txt")"
tree "$shared" >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >"$work/tree.diff" ||
    fail "make uninstall left the prefix changed: $(cat "$work/tree.diff")"
note "make uninstall after make install: $(grep "^uninstall:" "$work/make-uninstall.txt"); the prefix is as it was"

# the window's class is what the entry says it is
start_window_manager
mkdir "$work/run"
(cd "$work/run" && cp "$BUILD/plenrow.pak" . && SDL_AUDIODRIVER=dummy exec "$program" window) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
class=$(xprop -id "$window" WM_CLASS 2>/dev/null | sed 's/.*= //')
wmclass=$(sed -n 's/^StartupWMClass=//p' "$desktop")
echo "$class" | grep -q "\"$wmclass\"" || fail "window class $class does not match StartupWMClass=$wmclass"
escape_until_exit "$window" "$pid" 10
pid=""
expect_equal "exit code after Escape" 1 "$E2E_EXIT"

# Installed under a prefix that is a symbolic link to another folder, the program
# started in a folder without an archive takes the installed one, whether it is started
# by the link's path or by the real one. plenrow_prefixed is the program with the
# installed places of the prefix $BUILD/e2e-prefix compiled in.
rm -f "$linked"
ln -s "$real" "$linked"
cmake --install "$BUILD" --prefix "$linked" >/dev/null
cp "$BUILD/tests/plenrow_prefixed" "$linked/bin/plenrow"
started() { [ -n "$(find_window "$caption")" ] || [ -s "$empty/stderr.txt" ]; }
for installed in "$linked/bin/plenrow" "$real/bin/plenrow"; do
    empty=$(mktemp -d "$work/empty-XXXXXX")
    (cd "$empty" && SDL_AUDIODRIVER=dummy exec "$installed" window 2>stderr.txt) &
    pid=$!
    wait_until 20 started || fail "$installed: neither a window nor a message within 20 s"
    [ -s "$empty/stderr.txt" ] && fail "$installed, through a linked prefix: $(cat "$empty/stderr.txt")"
    window=$(wait_for_window "$caption" 20) || exit 1
    escape_until_exit "$window" "$pid" 10
    pid=""
    expect_equal "exit code after Escape" 1 "$E2E_EXIT"
    echo "install e2e: started as $installed, it took the installed archive"
done

help=$(DISPLAY= "$prefix/bin/plenrow" --help) || fail "--help did not end with 0"
echo "$help" | grep -q "^usage: plenrow" || fail "--help: $help"
version=$(DISPLAY= "$prefix/bin/plenrow" --version) || fail "--version did not end with 0"
expect_equal "--version" "plenrow 1.0.0" "$version"
echo "install e2e: all checks passed"
