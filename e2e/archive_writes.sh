#!/usr/bin/env bash
# What the archive tool and the disk's unpack write, with the real programs, where
# someone has put links and odd names in their way or the disk fills up:
# - `pak extract -f` replaces a link at an entry's name, never following it: the file
#   it led to stays as it was, and a link that leads nowhere makes nothing there;
# - a disk that fills up (a small tmpfs, in a mount namespace of the test's own; where
#   none can be made, a limit on the size of a file) leaves every file whole or as it
#   was, and no piece of one, both for `pak extract` and for `plenrow unpack`;
# - ended part way (at the write that crosses a limit on a file's size), both leave no
#   piece either, and the next unpack writes every track;
# - where unpacked/ cannot be made, the unpack says so and why;
# - names with control characters: `pak list` shows them escaped and prints no
#   control byte, `pak verify` reports each, `pak extract` writes nothing.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set; the disk's unpack runs
# without a display, so that its boxes go to stderr alone.
set -u
E2E_NAME="archive writes e2e"
. "$(dirname "$0")/lib.bash"

e2e_setup writes
need_archive
pak="$BUILD/pak"
cd "$work" || exit 1
cp "$BUILD/plenrow.pak" disk.pak
"$pak" extract disk.pak ref >/dev/null || fail "cannot extract the archive"

# The tracks in the order the unpack writes them, and their sizes.
tracks=(tune08.xm tune04.it tune01.it tune06.it tune05.xm tune11.it tune02.it tune10.it tune07.it tune03.it tune09.mp3)
size_of() { stat -c %s "ref/$1"; }
# first_above BYTES: the first track, in that order, of more than BYTES bytes.
first_above() {
    local t
    for t in "${tracks[@]}"; do
        if [ "$(size_of "$t")" -gt "$1" ]; then
            echo "$t"
            return 0
        fi
    done
    fail "no track has more than $1 bytes"
}

# only_whole_or_before FOLDER BEFORE NAME...: every file in FOLDER is one of the NAMEs
# and holds its whole entry, or the text BEFORE (when not empty); nothing else is there.
only_whole_or_before() {
    local folder=$1 before=$2 file name
    shift 2
    for file in "$folder"/* "$folder"/.[!.]*; do
        [ -e "$file" ] || [ -L "$file" ] || continue
        name=$(basename "$file")
        [[ " $* " == *" $name "* ]] || fail "left in $folder: $name ($(stat -c %s "$file") bytes)"
        [ -f "$file" ] && [ ! -L "$file" ] || fail "$folder/$name is no plain file"
        cmp -s "$file" "ref/$name" || { [ -n "$before" ] && [ "$(cat "$file")" = "$before" ]; } ||
            fail "$folder/$name is neither whole nor as it was: $(stat -c %s "$file") of $(size_of "$name") bytes"
    done
}

# ---------------------------------------------------------------------------
# Links at the names
mkdir out elsewhere
echo "not to be overwritten" >victim
ln -s ../victim out/tune01.it
ln -s ../elsewhere/made out/tune02.it
ln -s ../elsewhere out/tune03.it
"$pak" extract -f disk.pak out tune01.it tune02.it tune03.it 2>pak.err || fail "extract -f over links: $(cat pak.err)"
expect_equal "the file a link led to" "not to be overwritten" "$(cat victim)"
expect_equal "the folder links led to" "" "$(ls -A elsewhere)"
only_whole_or_before out "" tune01.it tune02.it tune03.it
expect_equal "files extracted over links" "tune01.it tune02.it tune03.it" "$(ls out | tr '\n' ' ' | sed 's/ $//')"
note "extract -f replaced three links (to a file, to nowhere, to a folder) and wrote nothing through them"

# ---------------------------------------------------------------------------
# A disk that fills up
#
# on_small_disk FOLDER KB COMMAND...: runs COMMAND, from $work, with FOLDER on a file
# system of KB kilobytes that holds a copy of FOLDER.before; afterwards FOLDER.after
# holds a copy of what FOLDER held, and the command's exit code is in $code. Where no
# mount namespace can be made, FOLDER is a plain folder and each file may hold KB
# kilobytes at most (RLIMIT_FSIZE), which fails a write as a full disk does.
# (With a tmpfs: room for the first two tracks and half of the third, which fails; with
# the limit, room for the first one in a file, and the first larger one fails.)
if unshare -rm true 2>/dev/null; then
    small_disk="a tmpfs"
    kb=$((($(size_of "${tracks[0]}") + $(size_of "${tracks[1]}") + $(size_of "${tracks[2]}") / 2) / 1024))
    fails=${tracks[2]}
else
    small_disk="a limit on a file's size"
    kb=$(($(size_of "${tracks[0]}") / 1024 + 1))
    fails=$(first_above $((kb * 1024)))
fi
on_small_disk() {
    local folder=$1 kb=$2
    shift 2
    rm -rf "$folder" "$folder.after"
    mkdir -p "$folder" "$folder.after"
    code=0
    if [ "$small_disk" = "a tmpfs" ]; then
        unshare -rm bash -c 'f=$1; mount -t tmpfs -o "size=$2k" tmpfs "$f" || exit 99
            cp -a "$f.before/." "$f/"; shift 2; "$@"; c=$?; cp -a "$f/." "$f.after/"; exit $c' \
            bash "$folder" "$kb" "$@" || code=$?
    else
        cp -a "$folder.before/." "$folder/"
        (trap '' XFSZ && exec prlimit --fsize=$((kb * 1024)) "$@") || code=$?
        cp -a "$folder/." "$folder.after/"
    fi
    [ "$code" != 99 ] || fail "cannot mount a tmpfs on $folder"
}

for force in "" "-f"; do
    rm -rf small.before
    mkdir small.before
    if [ -n "$force" ]; then for t in "${tracks[@]}"; do echo before >"small.before/$t"; done; fi
    on_small_disk small "$kb" "$pak" extract $force disk.pak small "${tracks[@]}" 2>pak.err
    expect_equal "pak extract $force onto a full disk: exit code" 1 "$code"
    grep -q "^pak: cannot write small/$fails: " pak.err || fail "pak extract $force onto a full disk said: $(cat pak.err)"
    only_whole_or_before small.after "${force:+before}" "${tracks[@]}"
    cmp -s "small.after/${tracks[0]}" "ref/${tracks[0]}" || fail "pak extract $force onto a full disk did not write the first track"
    note "pak extract $force onto a full disk ($small_disk): $(cat pak.err); every file whole or as it was"
done

mkdir -p disk
cp disk.pak disk/plenrow.pak
for before in "" "before"; do
    rm -rf disk/unpacked.before
    mkdir disk/unpacked.before
    if [ -n "$before" ]; then for t in "${tracks[@]}"; do echo before >"disk/unpacked.before/$t"; done; fi
    on_small_disk disk/unpacked "$kb" bash -c 'cd disk && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$0" unpack 2>stderr.txt' "$program"
    expect_equal "unpack onto a full disk: exit code" 1 "$code"
    grep -q "^error: cannot write unpacked/$fails: " disk/stderr.txt ||
        fail "unpack onto a full disk said: $(cat disk/stderr.txt)"
    only_whole_or_before disk/unpacked.after "$before" "${tracks[@]}"
    note "plenrow unpack onto a full disk ($small_disk${before:+, the tracks there before}): $(grep '^error' disk/stderr.txt); every track whole or as it was"
done

# A working folder where unpacked/ cannot be made: a read-only file system (a tmpfs
# remounted read-only in a mount namespace of the test's own), or a folder without
# write permission where no namespace can be made and the test does not run as root.
mkdir -p ro
cp disk.pak ro/plenrow.pak
unpack_command='cd "$1" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$2" unpack 2>"$3"'
code=0
if [ "$small_disk" = "a tmpfs" ]; then
    unshare -rm bash -c 'mount -t tmpfs tmpfs "$1" && cp "$2" "$1/plenrow.pak" && mount -o remount,ro "$1" || exit 99
        shift 2; bash -c "$@"' bash "$work/ro" disk.pak "$unpack_command" bash "$work/ro" "$program" "$work/ro.err" ||
        code=$?
    why="Read-only file system"
elif [ "$(id -u)" != 0 ]; then
    chmod a-w ro
    bash -c "$unpack_command" bash "$work/ro" "$program" "$work/ro.err" || code=$?
    chmod u+w ro
    why="Permission denied"
else
    code=skip
fi
if [ "$code" != skip ]; then
    [ "$code" != 99 ] || fail "cannot mount a read-only tmpfs"
    expect_equal "unpack where unpacked/ cannot be made: exit code" 1 "$code"
    grep -qx "error: cannot make the folder unpacked: $why" ro.err || fail "unpack where unpacked/ cannot be made said: $(cat ro.err)"
    note "unpack where unpacked/ cannot be made: $(grep '^error' ro.err)"
else
    note "no mount namespace, and root writes anywhere: the case of a folder that cannot be made is skipped"
fi

# ---------------------------------------------------------------------------
# Ended part way: at the write that crosses the limit, by its signal
limit=$(($(size_of "${tracks[0]}") + 1))
first_above "$limit" >/dev/null
rm -rf cut
mkdir cut
code=0
# (the outer subshell, silenced, is the one that would say the inner one was ended)
( (exec prlimit --fsize="$limit" "$pak" extract disk.pak cut "${tracks[@]}"); exit $? ) 2>/dev/null || code=$?
[ "$code" -gt 128 ] || fail "pak extract under a limit of $limit bytes ended with $code, not by its signal"
only_whole_or_before cut "" "${tracks[@]}"
note "pak extract ended part way (exit code $code): every file whole or absent, no piece"

rm -rf disk/unpacked
code=0
( (cd disk && exec prlimit --fsize="$limit" env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$program" unpack); exit $? ) \
    2>/dev/null || code=$?
[ "$code" -gt 128 ] || fail "unpack under a limit of $limit bytes ended with $code, not by its signal"
cut_code=$code
only_whole_or_before disk/unpacked "" "${tracks[@]}"
code=0
(cd disk && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$program" unpack 2>stderr.txt) || code=$?
expect_equal "the next unpack: exit code" 1 "$code"
expect_equal "the next unpack: stderr" "$(printf 'we will now unpack the files\nunpacked some files to unpacked\\')" \
    "$(cat disk/stderr.txt)"
only_whole_or_before disk/unpacked "" tune01.it tune02.it tune03.it tune04.it tune05.xm tune06.it tune07.it \
    tune08.xm tune09.mp3 tune10.it tune11.it
expect_equal "tracks after the next unpack" 11 "$(ls disk/unpacked | wc -l)"
note "plenrow unpack ended part way (exit code $cut_code): no piece left; the next unpack wrote all eleven tracks"

# ---------------------------------------------------------------------------
# Names that are no names
mkdir names
printf 'a' >"names/plain.raw"
printf 'b' >"names/"$'\e]2;owned\a'
printf 'c' >"names/"$'new\nline'
printf 'd' >"names/"$'bell\a.raw'
"$pak" create names.pak names/plain.raw names/$'\e]2;owned\a' names/$'new\nline' names/$'bell\a.raw' >/dev/null 2>pak.err ||
    fail "cannot make the archive of odd names: $(cat pak.err)"
"$pak" list names.pak >list.txt 2>pak.err || fail "list: $(cat pak.err)"
[ "$(tr -d '\n' <list.txt | LC_ALL=C tr -d '\040-\176' | wc -c)" = 0 ] || fail "list printed control bytes: $(od -c list.txt | head)"
for shown in 'plain.raw' '\x1b]2;owned\x07' 'new\x0aline' 'bell\x07.raw'; do
    grep -qF "$shown " list.txt || fail "list does not show $shown: $(cat list.txt)"
done
code=0
"$pak" verify names.pak >/dev/null 2>pak.err || code=$?
expect_equal "verify of odd names: exit code" 1 "$code"
expect_equal "verify of odd names: faults" 3 "$(grep -c '^pak: entry with an unsafe name in names.pak: ' pak.err)"
code=0
"$pak" extract names.pak names.out 2>pak.err || code=$?
expect_equal "extract of odd names: exit code" 1 "$code"
expect_equal "extract of odd names: stderr" 'pak: entry with an unsafe name in names.pak: \x1b]2;owned\x07' "$(cat pak.err)"
[ ! -e names.out ] || fail "extract of odd names wrote $(ls -A names.out)"
note "names with control characters: list shows them escaped, verify reports all three, extract writes nothing"
echo "ok"
