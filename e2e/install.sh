#!/usr/bin/env bash
# The install: program, tool, archive, desktop entry, icons and man page land where a
# desktop looks for them; the entry validates; --help and --version answer without a
# window.
set -eu
E2E_NAME="install e2e"
. "$(dirname "$0")/lib.bash"

e2e_setup install
prefix=$work/prefix
real=$work/real
linked="$BUILD/e2e-prefix"
at_cleanup 'rm -f "$linked"'
mkdir "$prefix" "$real"
cmake --install "$BUILD" --prefix "$prefix" >/dev/null

for file in bin/plenrow bin/pak share/plenrow/plenrow.pak share/applications/plenrow.desktop \
    share/man/man6/plenrow.6 share/man/man1/pak.1 share/icons/hicolor/48x48/apps/plenrow.png; do
    [ -s "$prefix/$file" ] || fail "not installed: $file"
done
desktop-file-validate "$prefix/share/applications/plenrow.desktop" || fail "the desktop entry does not validate"
grep -qx "Categories=AudioVideo;Audio;Player;" "$prefix/share/applications/plenrow.desktop" ||
    fail "the desktop entry's categories"
identify "$prefix/share/icons/hicolor/48x48/apps/plenrow.png" | grep -q " PNG 48x48 " || fail "the 48x48 icon"
cmp -s "$BUILD/plenrow.pak" "$prefix/share/plenrow/plenrow.pak" || fail "the installed archive differs"
man -l "$prefix/share/man/man6/plenrow.6" 2>/dev/null | grep -q "EXIT STATUS" ||
    fail "the man page does not render, or has no EXIT STATUS section"

# the window's class is what the entry says it is
start_window_manager
mkdir "$work/run"
(cd "$work/run" && cp "$BUILD/plenrow.pak" . && SDL_AUDIODRIVER=dummy exec "$program" window) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
class=$(xprop -id "$window" WM_CLASS 2>/dev/null | sed 's/.*= //')
wmclass=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/plenrow.desktop")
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
