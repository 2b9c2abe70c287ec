# Shared helpers of the end-to-end tests. Each test runs under its own Xvfb display.

# The test's name in its messages; a test sets it before its first note.
E2E_NAME=${E2E_NAME:-e2e}

# fail MESSAGE: ends the test. Where the program ran in $work/run, the end of its log
# and of its stderr go with the message.
fail() {
    echo "$E2E_NAME: FAIL: $*" >&2
    if [ -n "${work:-}" ]; then
        [ -f "$work/run/log.txt" ] && sed 's/^/  log: /' "$work/run/log.txt" | tail -20 >&2
        [ -f "$work/run/stderr.txt" ] && sed 's/^/  stderr: /' "$work/run/stderr.txt" | tail -20 >&2
    fi
    exit 1
}

note() { echo "$E2E_NAME: $*"; }

# The window's caption, as the program sets it (its one copy for the tests).
caption="Voskar - Plenrow"

# e2e_setup TAG: what every test starts with. $program is the build's plenrow (unless
# the test named its program before); $work a fresh scratch folder under ${TMPDIR:-/tmp}
# whose name has TAG in it; $pid, the program's process, none yet; cleanup runs at the
# exit, however the test ends. Needs $BUILD.
e2e_setup() {
    : "${BUILD:?BUILD must name the build folder}"
    program=${program:-$BUILD/plenrow}
    pid=""
    work=$(mktemp -d "${TMPDIR:-/tmp}/plenrow-e2e-$1-XXXXXX") || fail "cannot make a scratch folder"
    trap cleanup EXIT
    if [ -n "${E2E_PRIVATE_CACHE:-}" ]; then export XDG_CACHE_HOME="$work/cache"; fi
}

# on_private_bus ARGS...: for a test of the desktop's player controls, called with the
# test's own arguments right after this file is sourced: the test runs again on a
# session bus of its own (dbus-run-session), unless it already does; the disk's cover
# then goes to the scratch folder's cache, not the user's.
on_private_bus() {
    if [ -z "${PLENROW_E2E_BUS:-}" ]; then
        PLENROW_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -vE "fd limit|a monitor|Monitoring connection" >&2)
    fi
    E2E_PRIVATE_CACHE=1
}

# at_cleanup COMMAND: a step more for cleanup (evaluated then, in the order given),
# after the program has been ended and before the scratch folder goes.
E2E_CLEANUP=()
at_cleanup() { E2E_CLEANUP+=("$1"); }

# cleanup: ends the program ($pid), runs the steps of at_cleanup, ends the window
# manager and removes the scratch folder ($work).
# (Each step goes on when one fails, also in a test under set -e.)
cleanup() {
    if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi
    local step
    for step in "${E2E_CLEANUP[@]}"; do eval "$step" || true; done
    if [ -n "${E2E_WM:-}" ]; then kill "$E2E_WM" 2>/dev/null || true; fi
    if [ -n "${work:-}" ]; then rm -rf "$work"; fi
    return 0
}

# need_archive: ends the test unless the build made the archive.
need_archive() {
    [ -f "$BUILD/plenrow.pak" ] || fail "no $BUILD/plenrow.pak: build the data first"
}

# archive_folder: $work/run holding a copy of the build's archive, the disk's working
# folder in most tests.
archive_folder() {
    need_archive
    mkdir -p "$work/run"
    cp "$BUILD/plenrow.pak" "$work/run/plenrow.pak"
}

expect_equal() {
    [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}

# find_window NAME: the id of a mapped window with exactly that name, or nothing.
# (xwininfo, since this xdotool does not match names stored as UTF-8.)
find_window() {
    xwininfo -root -tree 2>/dev/null | awk -v name="\"$1\"" '
        index($0, name ":") { for (i = 1; i <= NF; i++) if ($i ~ /^0x/) { print $i; exit } }'
}

# wait_for_window NAME SECONDS: prints the id of the first window named NAME, waiting
# for it to appear.
wait_for_window() {
    local id i
    for ((i = 0; i < $2 * 20; i++)); do
        id=$(find_window "$1")
        if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable"; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    fail "no window named $1 within $2 s"
}

# press_key ID KEY: sends KEY's press and release to window ID. A key that closes the
# window (Escape, Return in a box) acts on its press, so the window may be gone when
# the release is sent; that error is expected, and the caller checks what the key did.
press_key() {
    xdotool key --window "$1" "$2" 2>/dev/null || true
}

# escape_until_exit ID PID SECONDS: gives window ID the focus and presses Escape, again
# each second until process PID ends (a window that has just appeared may not take the
# focus or its first key yet); its exit code lands in E2E_EXIT.
escape_until_exit() {
    local i
    for ((i = 0; i < $3; i++)); do
        xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null || true
        press_key "$1" Escape
        if wait_exit_quietly "$2" 1; then return 0; fi
    done
    wait_exit "$2" 1
}

# close_box ID: presses the default button of a message box with the keyboard.
close_box() {
    xdotool mousemove --window "$1" 10 10 >/dev/null 2>&1 || true
    xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
    press_key "$1" Return
}

# wait_exit_quietly PID SECONDS: as wait_exit, but returns 1 when the process still runs.
wait_exit_quietly() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        if ! kill -0 "$1" 2>/dev/null; then
            E2E_EXIT=0
            wait "$1" || E2E_EXIT=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# wait_exit PID SECONDS: waits for the process to end; its exit code lands in E2E_EXIT.
wait_exit() {
    wait_exit_quietly "$1" "$2" && return 0
    kill -9 "$1" 2>/dev/null || true
    fail "process $1 still running after $2 s"
}

# start_window_manager: openbox, so fullscreen and centring behave as on a desktop.
# Its pid lands in E2E_WM. (A loaded machine may take many seconds to start it.)
start_window_manager() {
    openbox >/dev/null 2>&1 &
    E2E_WM=$!
    local i
    for ((i = 0; i < 300; i++)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        kill -0 "$E2E_WM" 2>/dev/null || fail "openbox ended as it started"
        sleep 0.1
    done
    fail "openbox did not start within 30 s"
}

# Waits up to $1 seconds for the command after it to succeed.
wait_until() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.1
    done
}

# True when every "x y r,g,b" triple in $@ (screen positions) matches one screenshot.
screen_shows() {
    import -window root "${work:?}/shot.png" 2>/dev/null || return 1
    while [ $# -ge 3 ]; do
        local got
        got=$(convert "${work:?}/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)]" info:)
        [ "$got" = "$3" ] || return 1
        shift 3
    done
}

# Client geometry of window $1 as "x y w h".
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# True when window $1 covers the whole screen ($screen_w x $screen_h).
fullscreen_window() { [ "$(geometry "$1")" = "0 0 ${screen_w:?} ${screen_h:?}" ]; }

# True when the program's log in $work/run holds the text $1.
log_has() { grep -q "$1" "${work:?}/run/log.txt" 2>/dev/null; }

# run_folder: $work/run with the archive (the real one, or an empty one when none is
# built) and a loading picture of four plain quadrants (red, green / blue, yellow) under
# a one-pixel white grid every 16 pixels from 8, which shows any shifted, flipped or
# dropped row. Plain files there take precedence over the archive's.
run_folder() {
    mkdir -p "$work/run"
    if [ -f "$BUILD/plenrow.pak" ]; then
        cp "$BUILD/plenrow.pak" "$work/run/plenrow.pak"
    else
        printf '\0\0qoxlib' >"$work/run/plenrow.pak"  # no entry, then the signature
        convert -size 512x384 xc:'rgb(30,90,150)' -quality 95 "$work/run/bg2.jpg"
    fi
    convert -size 256x192 xc:'rgb(200,40,40)' xc:'rgb(40,200,40)' +append "$work/top.ppm"
    convert -size 256x192 xc:'rgb(40,40,200)' xc:'rgb(200,200,40)' +append "$work/bottom.ppm"
    local grid="" i
    for i in $(seq 8 16 511); do grid="$grid line $i,0 $i,383"; done
    for i in $(seq 8 16 383); do grid="$grid line 0,$i 511,$i"; done
    convert "$work/top.ppm" "$work/bottom.ppm" -append +antialias -stroke 'rgb(250,250,250)' -draw "$grid" \
        -type TrueColor "PCX:$work/run/loading.pcx"
}

# ---------------------------------------------------------------------------
# The program's window: its place, its picture, its cursor, clicks on it, its CPU use, its end
# (for the tests that set screen_w, screen_h, work and pid).

# Decoration sizes "left right top bottom" the window manager gives window $1.
extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ','
}

# centred_window ID [W H]: true when window ID shows a W x H client (512 x 384 unless
# given) and its outer window is centred, to within centre_slack pixels (1: the halves'
# rounding).
centre_slack=${centre_slack:-1}
centred_window() {
    read -r x y w h <<<"$(geometry "$1")"
    read -r l r t b <<<"$(extents "$1")"
    [ "$w" = "${2:-512}" ] && [ "$h" = "${3:-384}" ] || return 1
    l=${l:-0} r=${r:-0} t=${t:-0} b=${b:-0}
    local ox=$((x - l)) oy=$((y - t)) ow=$((w + l + r)) oh=$((h + t + b))
    local ex=$(((screen_w - ow) / 2)) ey=$(((screen_h - oh) / 2)) s=$centre_slack
    [ $((ox - ex)) -ge -$s ] && [ $((ox - ex)) -le $s ] && [ $((oy - ey)) -ge -$s ] && [ $((oy - ey)) -le $s ]
}

# True when the screen's w x h area at (x, y) equals the picture $5 pixel for pixel.
screen_area_is() {
    import -window root "$work/shot.png" 2>/dev/null || return 1
    convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage "$work/area.png" || return 1
    local differing
    differing=$(compare -metric AE "$work/area.png" "$5" null: 2>&1)
    [ "${differing%% *}" = 0 ]
}

# "width height xhot yhot" of the cursor shown now, through the XFixes extension.
cursor_shape() {
    python3 - <<'PY'
import ctypes
x11 = ctypes.CDLL("libX11.so.6")
xfixes = ctypes.CDLL("libXfixes.so.3")
class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort)]
x11.XOpenDisplay.restype = ctypes.c_void_p
xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
image = xfixes.XFixesGetCursorImage(x11.XOpenDisplay(None)).contents
print(image.width, image.height, image.xhot, image.yhot)
PY
}
cursor_is() { [ "$(cursor_shape 2>/dev/null)" = "$1" ]; }
can_see_cursor=false
command -v python3 >/dev/null && python3 -c 'import ctypes; ctypes.CDLL("libXfixes.so.3")' 2>/dev/null &&
    can_see_cursor=true

# Presenting waits for the display, so the program never holds a core: at most this
# much of one core, far above what it uses (a few per cent) and far below a loop that
# spins, even on a busy machine.
cpu_limit=25

# expect_cpu_within_limit SECONDS WHAT: the program's CPU use (user and system) over
# the next SECONDS seconds, checked against cpu_limit.
expect_cpu_within_limit() {
    local hz before after percent
    hz=$(getconf CLK_TCK)
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep "$1"  # the measurement interval itself
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    percent=$(((after - before) * 100 / hz / $1))
    note "CPU use $2: ${percent}% of one core over $1 s"
    [ "$percent" -le "$cpu_limit" ] || fail "the program holds a core $2: ${percent}% (at most ${cpu_limit}%)"
}

# hold X Y [SECONDS]: moves the pointer to frame position (X, Y) of the window whose
# client's top left is $cx,$cy, then presses button 1, holds it SECONDS (0.1 unless
# given) and releases it.
hold() {
    xdotool mousemove "$((cx + $1))" "$((cy + $2))"
    xdotool mousedown 1
    sleep "${3:-0.1}"
    xdotool mouseup 1
}

# row_y ROW: the frame y of the middle of the track menu's row ROW (0 to 10).
row_y() { echo $((104 + 22 * $1 + 10)); }

# Waits for the program to end and checks its exit code.
expect_exit_1() {
    wait_until 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end after $1"
    wait "$pid"
    local code=$?
    pid=""
    [ "$code" = 1 ] || fail "exit code $code after $1, expected 1"
    note "$1 ended the program with exit code 1"
}
