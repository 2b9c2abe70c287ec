# Shared helpers of the end-to-end tests. Each test runs under its own Xvfb display.

fail() {
    echo "FAIL: $*" >&2
    exit 1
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

# close_box ID: presses the default button of a message box with the keyboard.
close_box() {
    xdotool mousemove --window "$1" 10 10 >/dev/null 2>&1 || true
    xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
    press_key "$1" Return
}

# wait_exit PID SECONDS: waits for the process to end; its exit code lands in E2E_EXIT.
wait_exit() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        if ! kill -0 "$1" 2>/dev/null; then
            E2E_EXIT=0
            wait "$1" || E2E_EXIT=$?
            return 0
        fi
        sleep 0.1
    done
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
