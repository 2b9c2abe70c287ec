#!/usr/bin/env bash
# switch-bench.sh BUILD WINDOWS_BUILD: the track switch's cost on Linux and on Windows
# under Wine, side by side: the same benchmark (bench/switch/) on each, both playing into
# one null sink of a PulseAudio server private to this run, so that both open a real
# output that plays in real time (Linux through SDL's PulseAudio driver, Wine through
# its own). Wine is not Windows: its figures say how the Windows build behaves here.
set -eu
build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/plenrow-switch-bench-XXXXXX")
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

HOME="$work" XDG_RUNTIME_DIR="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disable-shm=yes --load="module-native-protocol-unix socket=$work/native auth-anonymous=1" \
    --load="module-null-sink sink_name=bench rate=44100 format=float32le channels=2" >"$work/pulse.log" 2>&1 &
server=$!
export PULSE_SERVER="unix:$work/native"
for ((i = 0; i < 100; i++)); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "switch-bench: the sound server did not start" >&2; exit 1; }

echo "Linux (SDL, PulseAudio):"
SDL_AUDIODRIVER=pulseaudio TMPDIR="$work" "$build/switch_bench" "$build/audiolib/libaudiolib.so" "$build/plenrow.pak"

export WINEPREFIX="$windows_build/wine-bench" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
if [ ! -e "$WINEPREFIX/.ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.ready"
fi
echo "Windows build under Wine (waveOut, Wine's PulseAudio driver):"
wine "$windows_build/switch_bench.exe" "Z:$windows_build/audiolib/audiolib.dll" "Z:$build/plenrow.pak" 2>/dev/null | tr -d '\r'
