#!/usr/bin/env bash
# The audio library's temporary file under Wine, at every end that is not the program's
# own. A run killed while it plays (as when the X server goes) leaves its library file;
# the next start removes it, and every other file left in the user's temporary folder
# under the library's name, but nothing else there. The end of the session (Wine's
# `wineboot --end-session`, as logging off) ends the disk as a quit does: exit code 1
# and no file left. Built with the bridge tests' stand-in library as "BASS_DLL". Run by
# scripts/run-e2e.sh under xvfb-run with $BUILD (the Linux build) and $WINDOWS_BUILD
# (the i686 build) set.
set -u
E2E_NAME="windows library file e2e"
. "$(dirname "$0")/../lib.bash"
. "$(dirname "$0")/wine.bash"
: "${BUILD:?BUILD must name the Linux build folder}"
: "${WINDOWS_BUILD:?WINDOWS_BUILD must name the Windows build folder}"
program="$WINDOWS_BUILD/tests/plenrow_silent.exe"
screen_w=1024
screen_h=768

e2e_setup winlib
prepare_wine
start_window_manager
temp_folder=$(wine_temp_folder) || exit 1
run_folder
cd "$work/run"

# The files of the library's names: "qox", one to four hexadecimal digits, ".tmp".
library_files() { ls "$temp_folder" | grep -i -E '^qox[0-9a-f]{1,4}\.tmp$' | tr '\n' ' ' | sed 's/ $//'; }

# start_playing: the disk started in the run folder, its window up, a click on the
# loading picture, the first track playing.
start_playing() {
    FAKEAUDIO_LOG="$work/calls.log" wine "$program" window log >"$work/run/stdout.txt" 2>"$work/run/stderr.txt" &
    pid=$!
    window=$(wait_for_window "$caption" 60) || exit 1
    wait_until 20 centred_window "$window" || fail "the window is not centred: $(geometry "$window")"
    read -r x y _ _ <<<"$(geometry "$window")"
    wait_until 20 screen_area_is "$x" "$y" 512 384 "$work/loading.png" || fail "no loading picture"
    rm -f "$work/calls.log"
    xdotool mousemove --window "$window" 300 200 click 1
    wait_until 20 grep -q "^MusicPlay" "$work/calls.log" 2>/dev/null ||
        fail "no track started after the click: $(cat "$work/calls.log" 2>/dev/null)"
}
convert "$work/run/loading.pcx" "$work/loading.png"

# What earlier runs left: a library file of a killed run (the size of the real one),
# and files of other programs that only look alike.
head -c 3500000 /dev/urandom >"$temp_folder/qox1a2b.tmp"
for name in qox12345.tmp qoxnote.tmp qox1a2b.tmp.old other.tmp; do echo "not ours" >"$temp_folder/$name"; done
others="other.tmp qox12345.tmp qox1a2b.tmp.old qoxnote.tmp"

start_playing
wait_until 20 log_has "removed 1 audio library file left behind by earlier runs" ||
    fail "the log does not say that the file an earlier run left was removed"
playing=$(library_files)
[ -n "$playing" ] && [ "$playing" != qox1a2b.tmp ] || fail "the files of the library's name while it plays: [$playing]"
expect_equal "the other files of the temporary folder" "$others" \
    "$(cd "$temp_folder" && ls | grep -v -x -F "$playing" | sort | tr '\n' ' ' | sed 's/ $//')"
note "at start the file an earlier run left went, and only that; the run's own is $playing"

kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=""
expect_equal "the library file a killed run leaves" "$playing" "$(library_files)"
start_playing
wait_until 20 log_has "removed 1 audio library file" || fail "the killed run's file was not removed at the next start"
now=$(library_files)
[ -n "$now" ] && [ "$now" = "${now%% *}" ] || fail "not one library file while the next run plays: [$now]"
note "killed while it played, its file stayed; the next start removed it"

wineboot --end-session >"$work/wineboot.log" 2>&1 || fail "wineboot --end-session: $(cat "$work/wineboot.log")"
expect_exit_1 "the end of the session"
expect_equal "library files left after the end of the session" "" "$(library_files)"
log_has "the session ends" || fail "the log does not say that the session ended"
note "the end of the session ended the disk with exit code 1 and its library file went"
expect_equal "the other files of the temporary folder at the end" "$others" "$(cd "$temp_folder" && ls | sort | tr '\n' ' ' | sed 's/ $//')"
rm -f "$temp_folder"/qox12345.tmp "$temp_folder"/qoxnote.tmp "$temp_folder"/qox1a2b.tmp.old "$temp_folder"/other.tmp
echo "ok"
