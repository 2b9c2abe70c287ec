#!/usr/bin/env bash
# Draws the disk's eleven pieces side by side as spectrograms, one panel per piece (its
# whole length across, 0 to 22 kHz upwards), rendering them to WAV on the way, and
# prints each piece's figures (tests/tunes/tune_report).
#   scripts/music-spectrogram.sh [BUILD] [OUT.png]   (defaults: build docs/music-spectrogram.png)
# Needs the built build/tests/tune_report, sox and ImageMagick's montage.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=$(realpath -m "${2:-docs/music-spectrogram.png}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tests/tune_report" "$work"
panels=()
count=0
for wav in "$work"/tune*.wav; do
    name=$(basename "$wav" .wav)
    png="$work/$name.png"
    # Mono, 0 to 22 kHz over 480 pixels, the whole piece over 200, 90 dB of range;
    # four at a time, since each takes a while.
    sox "$wav" -n remix - spectrogram -r -x 200 -y 480 -z 90 -o "$png" &
    panels+=(-label "$name" "$png")
    count=$((count + 1))
    [ $((count % 4)) -ne 0 ] || wait
done
wait
montage "${panels[@]}" -tile "${count}x1" -geometry 200x480+3+3 -background black -fill white \
    -pointsize 14 "$out"
echo "wrote $out"
