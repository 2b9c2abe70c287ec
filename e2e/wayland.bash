# wayland.bash: a Wayland session of a test's own, sourced after lib.bash with $work and
# $BUILD set: sway's headless backend with its software renderer, one 1024 x 768
# output, a pointer on the seat, and the tools that look at it and act on it. sway
# refuses to run as root: as root, the compositor and what runs in its session run as
# a system user of the tests' own (made once, and kept for the next runs).

for tool in sway swaymsg grim wtype jq setpriv; do
    command -v "$tool" >/dev/null || fail "no $tool here (scripts/deps.sh installs it)"
done

# as_user: the command words that run what follows as the unprivileged user.
if [ "$(id -u)" = 0 ]; then
    wayland_user=plenrow-e2e
    if ! id -u "$wayland_user" >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$wayland_user" 2>/dev/null ||
            id -u "$wayland_user" >/dev/null 2>&1 || fail "cannot make the user $wayland_user"
    fi
    as_user=(setpriv --reuid="$wayland_user" --regid="$wayland_user" --init-groups)
else
    wayland_user=$(id -un)
    as_user=()
fi

# wayland COMMAND...: execs COMMAND as the user, in the compositor's session only; in
# ( ... ) for a command run in the foreground, so that one run in the background is the
# process $! names.
wayland() {
    exec "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/xdg" \
        ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY} "$@"
}

# start_compositor: sway (its output scaled by $wayland_scale, 1 unless set), and a
# pointer on its seat held until the test ends (the
# headless backend has none, and without one no client is told of the cursor's
# presses). Gives $work to the user ($work/run too, if there) and sets WAYLAND_DISPLAY
# and SWAYSOCK. The user may not reach the build folder (a clone in a private
# temporary folder is closed to other users), so what runs as the user runs from
# copies in $work/bin: the pointer and $program, which then names its copy.
start_compositor() {
    chmod 755 "$work"
    mkdir -p "$work/bin"
    cp "$BUILD/tests/virtual_pointer" "$work/bin/virtual_pointer"
    if [ -n "${program:-}" ]; then
        cp "$program" "$work/bin/plenrow"
        program=$work/bin/plenrow
    fi
    chmod -R a+rX "$work/bin"
    mkdir -p "$work/xdg" "$work/home"
    chmod 700 "$work/xdg"
    chown -R "$wayland_user:" "$work/xdg" "$work/home"
    [ -d "$work/run" ] && chown -R "$wayland_user:" "$work/run"
    # nothing bound to a key; the cursor hidden while it rests
    cat >"$work/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x768 position 0 0 scale ${wayland_scale:-1}
xwayland disable
seat * hide_cursor 1000
CONF
    sway_pid=""
    at_cleanup '[ -z "$sway_pid" ] || kill "$sway_pid" 2>/dev/null'
    (WAYLAND_DISPLAY="" wayland WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$work/sway.conf" >"$work/sway.log" 2>&1) &
    sway_pid=$!
    wait_until 30 compositor_ready || fail "sway did not start: $(tail -3 "$work/sway.log")"
    export SWAYSOCK
    mkfifo "$work/hold"
    pointer_pid=""
    at_cleanup 'exec 9>&-; [ -z "$pointer_pid" ] || kill "$pointer_pid" 2>/dev/null'
    (wayland "$work/bin/virtual_pointer" <"$work/hold" >"$work/pointer.txt" 2>&1) &
    pointer_pid=$!
    exec 9>"$work/hold"
    wait_until 10 grep -q ready "$work/pointer.txt" || fail "no pointer on the seat: $(cat "$work/pointer.txt")"
}
compositor_ready() {
    WAYLAND_DISPLAY=$(find "$work/xdg" -maxdepth 1 -name 'wayland-[0-9]*' ! -name '*.lock' -printf '%f\n' | head -1)
    SWAYSOCK=$(find "$work/xdg" -maxdepth 1 -name 'sway-ipc.*.sock' | head -1)
    [ -n "$WAYLAND_DISPLAY" ] && [ -n "$SWAYSOCK" ] && swaymsg -s "$SWAYSOCK" -t get_version >/dev/null 2>&1
}

# window_rect [NAME]: "x y w h fullscreen" of the content of the window named NAME (the
# disk's caption unless given), in the output's pixels; nothing while there is none.
window_rect() {
    swaymsg -t get_tree 2>/dev/null | jq -r --arg name "${1:-$caption}" '.. | objects | select(.name? == $name) |
        "\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width) \(.window_rect.height) \(.fullscreen_mode)"' |
        head -1
}
has_window() { [ -n "$(window_rect "$@")" ]; }

# frame_place: the disk's frame on the output for its window's content at this
# moment: the largest whole factor that fits ($frame_scale), centred, its top left at
# $cx,$cy; $fullscreen 1 while the window is fullscreen.
frame_place() {
    local wx wy ww wh
    read -r wx wy ww wh fullscreen <<<"$(window_rect)"
    frame_scale=$((ww / 512 < wh / 384 ? ww / 512 : wh / 384))
    [ "$frame_scale" -ge 1 ] || frame_scale=1
    cx=$((wx + (ww - 512 * frame_scale) / 2))
    cy=$((wy + (wh - 384 * frame_scale) / 2))
}

# output_area_is X Y W H PNG: the output's area equals the picture, pixel for pixel.
output_area_is() {
    (wayland grim -g "$1,$2 $3x$4" "$work/home/area.png" 2>/dev/null) || return 1
    local differing
    differing=$(compare -metric AE "$work/home/area.png" "$5" null: 2>&1)
    [ "${differing%% *}" = 0 ]
}

# keys ARGUMENTS...: wtype's, through a keyboard of its own, given a moment to reach
# the focused window first.
keys() { (wayland wtype -s 300 "$@"); }

# wayland_click X Y: a held click at frame pixel (X, Y) (see frame_place): the disk looks
# at the button once a frame.
wayland_click() {
    swaymsg seat - cursor set "$((cx + frame_scale * $1))" "$((cy + frame_scale * $2))" >/dev/null
    sleep 0.2
    swaymsg seat - cursor press button1 >/dev/null
    sleep 0.2
    swaymsg seat - cursor release button1 >/dev/null
}
