#!/usr/bin/env bash
# The disk's sound through PipeWire's own sound server, as Debian's desktops run it:
# pipewire, WirePlumber and pipewire-pulse started by the test in a runtime folder of
# its own, on a private session bus, with nothing but a null sink, recorded from its
# monitor in real time as 32-bit float stereo at 44100 Hz (the capture the other tests
# read). Twice: through SDL's PipeWire output, and through its PulseAudio output to
# pipewire-pulse. Each time the click on the loading picture starts the first track,
# clicks on rows 3 and 8 (the MP3) switch the sound and the caption, each found in the
# capture by the track's own rendering; Escape ends it with exit code 1.
# Run by scripts/run-e2e.sh under xvfb-run with $BUILD set.
set -u
if [ -z "${PLENROW_E2E_BUS:-}" ]; then
    PLENROW_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v "fd limit" >&2)
fi
E2E_NAME="pipewire e2e"
. "$(dirname "$0")/lib.bash"
. "$(dirname "$0")/sound.bash"

e2e_setup pipewire
screen_w=1024
screen_h=768
for tool in pipewire wireplumber pipewire-pulse pactl parec; do
    command -v "$tool" >/dev/null || fail "no $tool here (scripts/deps.sh installs it)"
done
archive_folder
extract_tracks
mkdir -p "$work/xdg" "$work/home/.config/pipewire/pipewire.conf.d"
chmod 700 "$work/xdg"
# The graph at the capture's rate: at PipeWire's own 48000 Hz the sound would be
# resampled on its way in and out, and no longer match the track's rendering.
cat >"$work/home/.config/pipewire/pipewire.conf.d/rate.conf" <<'CONF'
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
CONF

# server COMMAND...: COMMAND in the sound server's session (its runtime folder, the
# test's bus), exec'd so that one run in the background is the process $! names.
server() {
    exec env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/xdg" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$@"
}
server_pids=()
at_cleanup 'for p in "${server_pids[@]}"; do kill "$p" 2>/dev/null; done'
(server pipewire >"$work/pipewire.log" 2>&1) &
server_pids+=($!)
wait_until 20 test -S "$work/xdg/pipewire-0" || fail "pipewire did not start: $(tail -3 "$work/pipewire.log")"
(server wireplumber >"$work/wireplumber.log" 2>&1) &
server_pids+=($!)
(server pipewire-pulse >"$work/pipewire-pulse.log" 2>&1) &
server_pids+=($!)
pulse_up() { (server pactl info >/dev/null 2>&1); }
wait_until 20 pulse_up ||
    fail "pipewire-pulse did not start: $(tail -3 "$work/pipewire-pulse.log")"
(server pactl load-module module-null-sink sink_name=disk rate=44100 format=float32le channels=2 >/dev/null) ||
    fail "no null sink"
# the session manager takes a moment to see the new sink
default_is_disk() {
    (server pactl set-default-sink disk 2>/dev/null) && [ "$( (server pactl get-default-sink) 2>/dev/null)" = disk ]
}
wait_until 20 default_is_disk || fail "the null sink is not the default"
server_name=$( (server pactl info 2>/dev/null) | sed -n 's/^Server Name: //p')
note "sound server: $server_name"
case "$server_name" in *PipeWire*) ;; *) fail "the server is not PipeWire's: $server_name" ;; esac

start_window_manager
record_pid=""
at_cleanup '[ -z "$record_pid" ] || kill "$record_pid" 2>/dev/null'

# play DRIVER: one run of the disk through SDL's DRIVER output.
play() {
    audio="$work/audio-$1.raw"
    (server parec -d disk.monitor --format=float32le --rate=44100 --channels=2 --raw >"$audio") &
    record_pid=$!
    rm -f "$work/run/log.txt"
    (cd "$work/run" && exec env XDG_RUNTIME_DIR="$work/xdg" SDL_AUDIODRIVER="$1" "$program" window log 2>stderr.txt) &
    pid=$!
    window=$(wait_for_window "$caption" 20) || exit 1
    wait_until 20 centred_window "$window" || fail "$1: the window is not centred: $(geometry "$window")"
    read -r cx cy _ _ <<<"$(geometry "$window")"
    sleep 1
    # silence, or nothing at all (the server may hand a monitor nothing while no one plays)
    local before_bytes
    before_bytes=$(audio_bytes)
    if [ "$before_bytes" -gt 0 ]; then
        head -c "$before_bytes" "$audio" >"$work/before.raw"
        [ "$(rms "$work/before.raw")" = 0.000000 ] || fail "$1: sound before the click on the loading picture"
    fi
    local clicked first
    clicked=$(audio_bytes)
    hold 480 20 0.2
    wait_until 20 log_has "mouse button 1 at 480,20" || fail "$1: the click on the loading picture did not arrive"
    wait_until 20 has_audio $((clicked + 352800 * (switch_seconds + 2))) || fail "$1: no sound after the click"
    first=$(switch_offset "$clicked" 0)
    [ -n "$first" ] || fail "$1: ${tracks[0]} is not heard after the click"
    keep_second "$1-tune01" "$first"
    wait_until 20 caption_shot "$1-caption0" || fail "$1: no screenshot"
    previous=$1-tune01
    previous_caption=$1-caption0
    local row before start
    for row in 3 8; do
        before=$(audio_bytes)
        hold 100 "$(row_y "$row")" 0.2
        wait_until 20 has_audio $((before + 352800 * (switch_seconds + 2))) || fail "$1: row $row: the sound stopped"
        start=$(switch_offset "$before" "$row")
        [ -n "$start" ] || fail "$1: row $row: ${tracks[$row]} is not heard after the click"
        expect_new_track "$1-row$row" "$start"
    done
    press_key "$window" Escape
    expect_exit_1 "$1: Escape"
    xdotool keyup Escape 2>/dev/null || true  # the window may have gone before the release
    kill "$record_pid" 2>/dev/null
    wait "$record_pid" 2>/dev/null
    record_pid=""
    grep -qi "error" "$work/run/stderr.txt" && fail "$1: the disk said: $(head -3 "$work/run/stderr.txt")"
    note "$1: every track heard, through PipeWire ($server_name)"
}

switch_seconds=3  # the server's buffering comes on top of the disk's
play pipewire
play pulseaudio
