#!/usr/bin/env bash
# Where the disk's audio library comes from, as a user meets it: the music plays with
# the temporary folder on a noexec mount; killed (SIGKILL) while it plays, the disk
# leaves nothing in the temporary or the runtime folder, from a memory file or (on a
# system without memory files) from a private file; when no way is left, the box says
# "could not load BASS" and why the first way failed, and stderr and the log say why
# each way failed. Without a sound device it plays
# silently, says so once on stderr and in the log, and shows no box.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
E2E_NAME="music library e2e"
. "$(dirname "$0")/lib.bash"
. "$(dirname "$0")/sound.bash"

e2e_setup library
nomemfd="$BUILD/tests/libnomemfd.so"
need_archive
[ -f "$nomemfd" ] || fail "no $nomemfd"
run_folder
mkdir -p "$work/tmp" "$work/xdg"
audio="$work/audio.raw"
start_window_manager


# start VAR=VALUE...: the disk in $work/run with the log, its sound into $audio, the
# environment given; waits for its window and leaves the loading picture.
start() {
    rm -f "$audio" "$work/run/log.txt"
    (cd "$work/run" && exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" TMPDIR="$work/tmp" \
        XDG_RUNTIME_DIR="$work/xdg" "$@" "$program" window log 2>stderr.txt) &
    pid=$!
    window=$(wait_for_window "$caption" 20) || exit 1
    wait_until 20 log_has "loaded image with size 256x256" || fail "the loading phase did not end"
    xdotool mousemove --window "$window" 480 20 mousedown 1
    sleep 0.1
    xdotool mouseup 1
}

# The file the library's code is mapped from in the running disk.
library_mapping() {
    awk '$2 ~ /x/ && $6 != "" { $1 = $2 = $3 = $4 = $5 = ""; print }' "/proc/$pid/maps" |
        sed 's/^ *//' | grep -E 'memfd:qox|/qox|/#[0-9]+ \(deleted\)' | head -1
}

# kill_and_look WHAT: once a second of sound is out, SIGKILL; the two folders must be empty.
kill_and_look() {
    wait_until 20 has_audio 352800 || fail "$1: no sound within 20 s ($(audio_bytes) bytes)"
    local mapped
    mapped=$(library_mapping)
    note "$1: the library is mapped from [$mapped]"
    [[ "$mapped" == *"(deleted)" ]] || fail "$1: the library has a name: [$mapped]"
    [[ "$mapped" == $2* ]] || fail "$1: the library is not from $2: [$mapped]"
    kill -KILL "$pid"
    wait_exit "$pid" 10
    pid=""
    expect_equal "$1: left in the temporary and the runtime folder after SIGKILL" "" \
        "$(ls -A "$work/tmp" "$work/xdg" | grep -v ':$' | grep -v '^$')"
    note "$1: nothing left after SIGKILL"
}

start
kill_and_look "memory file" "/memfd:qox"
start LD_PRELOAD="$nomemfd" NOMEMFD=1
kill_and_look "no memory files: the runtime folder" "$work/xdg/"
start LD_PRELOAD="$nomemfd" NOMEMFD=1 XDG_RUNTIME_DIR=
kill_and_look "no memory files, no runtime folder: the temporary folder" "$work/tmp/"

# A temporary folder on a noexec mount (in a mount namespace of the disk's own).
if unshare -rm true 2>/dev/null; then
    mkdir -p "$work/noexec"
    rm -f "$audio"
    (cd "$work/run" && exec unshare -rm sh -c 'mount -t tmpfs -o noexec,mode=1777 none "$1" && shift && exec "$@"' \
        sh "$work/noexec" env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" TMPDIR="$work/noexec" \
        XDG_RUNTIME_DIR= "$program" window log 2>stderr.txt) &
    pid=$!
    window=$(wait_for_window "$caption" 20) || exit 1
    wait_until 20 log_has "loaded image with size 256x256" || fail "noexec: the loading phase did not end"
    xdotool mousemove --window "$window" 480 20 mousedown 1 sleep 0.1 mouseup 1
    wait_until 20 has_audio 352800 || fail "noexec temporary folder: no sound ($(audio_bytes) bytes)"
    sox -t raw -e floating-point -b 32 -c 2 -r 44100 "$audio" -n stat 2>&1 | awk '/RMS *amplitude/ { exit !($3 > 0.005) }' ||
        fail "noexec temporary folder: silent"
    escape_until_exit "$window" "$pid" 20
    pid=""
    expect_equal "noexec: exit code" 1 "$E2E_EXIT"
    note "a noexec temporary folder: the music plays"
else
    note "no mount namespace here: the noexec case is skipped"
fi

# No way left: the box keeps its text and adds the first reason, stderr and the log give
# them all.
rm -f "$work/run/log.txt"
(cd "$work/run" && exec env SDL_AUDIODRIVER=dummy LD_PRELOAD="$nomemfd" NOMEMFD=1 XDG_RUNTIME_DIR= \
    TMPDIR="$work/missing" "$program" window log 2>stderr.txt) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
wait_until 20 log_has "loaded image with size 256x256" || fail "no way: the loading phase did not end"
xdotool mousemove --window "$window" 480 20 mousedown 1 sleep 0.1 mouseup 1
box=$(wait_for_window error 20) || exit 1
close_box "$box"
wait_exit "$pid" 20
pid=""
expect_equal "no way: exit code" 1 "$E2E_EXIT"
reasons="could not load BASS: memory file: Function not implemented; $work/missing: No such file or directory"
first="error: could not load BASS: memory file: Function not implemented"
expect_equal "no way: stderr (the reasons, then the box's text)" "$(printf '%s\n%s' "$reasons" "$first")" \
    "$(grep -v '^$' "$work/run/stderr.txt")"
log_has "^$reasons" || fail "no way: the log lacks the reasons"
log_has "^$first" || fail "no way: the log lacks the error"
note "no way left: the box says \"could not load BASS\" and the first way's reason, stderr and the log every way's"

# No sound device: said once, no box, through three tracks.
rm -f "$work/run/log.txt"
(cd "$work/run" && exec env SDL_AUDIODRIVER=no-such-driver "$program" window log 2>stderr.txt) &
pid=$!
window=$(wait_for_window "$caption" 20) || exit 1
wait_until 20 log_has "loaded image with size 256x256" || fail "no device: the loading phase did not end"
xdotool mousemove --window "$window" 480 20 mousedown 1 sleep 0.1 mouseup 1
for row in 3 5; do
    sleep 0.5
    xdotool mousemove --window "$window" 100 $((104 + 22 * row + 10)) mousedown 1 sleep 0.1 mouseup 1
done
sleep 0.5
[ -z "$(find_window error)" ] || fail "no device: a box"
escape_until_exit "$window" "$pid" 20
pid=""
expect_equal "no device: exit code" 1 "$E2E_EXIT"
expect_equal "no device: stderr" "no sound device: playing silently" "$(cat "$work/run/stderr.txt")"
expect_equal "no device: in the log" 1 "$(grep -c '^no sound device: playing silently' "$work/run/log.txt")"
note "no sound device: said once on stderr and in the log, no box"
echo "ok"
