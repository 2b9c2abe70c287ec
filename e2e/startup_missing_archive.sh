#!/usr/bin/env bash
# Started where the working folder has no plenrow.pak, the disk takes the one beside the
# program (build/plenrow started from elsewhere, as from the source tree). Where there is
# none there either, it shows "error: file not found [plenrow.pak]" in a box captioned
# "error" and on stderr, names the places it looked in on stderr and in the log before
# that (the log after its banner, when asked), and ends with exit code 1 once the box is
# closed. A folder under the archive's name is "not a valid PAK file", and why is said.
set -eu
E2E_NAME="missing archive e2e"
. "$(dirname "$0")/lib.bash"
e2e_setup missing
need_archive
mkdir "$work/elsewhere" "$work/bin"
cd "$work/elsewhere"
log_has_here() { grep -q "$1" log.txt 2>/dev/null; }

# The build's program, from another folder: the archive beside it is taken, and the log
# still goes to the working folder.
(SDL_AUDIODRIVER=dummy exec "$program" window log 2>stderr.txt) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
wait_until 20 log_has_here "loaded image with size 256x256" || fail "the disk started elsewhere did not load its pictures"
press_key "$window" Escape
wait_exit "$pid" 20
pid=""
expect_equal "started elsewhere: exit code after Escape" 1 "$E2E_EXIT"
note "started from another folder, the disk took the archive beside it ($BUILD/plenrow.pak)"
rm -f log.txt stderr.txt

# A copy of the program with no archive beside it.
cp "$program" "$work/bin/plenrow"
"$work/bin/plenrow" catalog 2>stderr.txt &
pid=$!
box=$(wait_for_window error 20) || exit 1
close_box "$box"
wait_exit "$pid" 20
pid=""
code=$E2E_EXIT
expect_equal "exit code" 1 "$code"
places="looked for plenrow.pak in the working folder ($(pwd -P)) and beside the program ($(cd "$work/bin" && pwd -P))"
expect_equal "stderr" "$(printf '%s\nerror: file not found [plenrow.pak]' "$places")" "$(cat stderr.txt)"
banner=$(printf '%065d' 0 | tr 0 +)
expected=$(printf '%s\r\n+++ orb/win v1.4\r\n%s\r\n%s\r\nerror: file not found [plenrow.pak]\r\n' "$banner" "$banner" "$places")
expect_equal "log.txt" "$expected" "$(cat log.txt)"
note "with no archive in either place: $places"

# What is no archive, under its name: the message as ever, and why on stderr and in the
# log before it (the box goes to stderr alone, with no display).
rm -f log.txt
mkdir plenrow.pak
code=0
env -u DISPLAY -u WAYLAND_DISPLAY "$program" log 2>stderr.txt || code=$?
expect_equal "a folder as the archive: exit code" 1 "$code"
reason="plenrow.pak is not a valid PAK file: it is a folder"
expect_equal "a folder as the archive: stderr" "$(printf '%s\nerror: plenrow.pak is not a valid PAK file' "$reason")" \
    "$(grep -v '^$' stderr.txt)"
expected=$(printf '%s\r\n+++ orb/win v1.4\r\n%s\r\n%s\r\nerror: plenrow.pak is not a valid PAK file\r\n' "$banner" "$banner" "$reason")
expect_equal "a folder as the archive: log.txt" "$expected" "$(cat log.txt)"
note "a folder as the archive: $reason"
echo "ok"
