// soundmatch.h: finding a known sound in a capture by what is heard. The tests, the
// benchmarks and the end-to-end tests find where a track starts in what the output
// wrote by matching it against the track's own rendering, since a switch leaves no
// silence to find it by.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

struct SoundMatch {
    size_t start = 0;          // capture frame at which the reference's first frame lies
    double correlation = -2;   // normalised correlation there, -1..1 (-2: nothing searched)
};

// Interleaved stereo float frames; only the left channel is compared (the test tracks
// and the disk's music are centred or close to it). Every start in [from, to) is tried:
// frames [skip, skip + length) of reference against the same frames of capture counted
// from that start. skip leaves out the new track's fade-in and the old one's fade-out,
// which overlap it. Starts whose window runs past the capture's end are not tried.
inline SoundMatch FindSound(const std::vector<float>& capture, const std::vector<float>& reference, size_t from,
                            size_t to, size_t skip, size_t length)
{
    SoundMatch best;
    const size_t captureFrames = capture.size() / 2;
    if (reference.size() / 2 < skip + length) return best;
    std::vector<double> wanted(length);
    double wantedEnergy = 0;
    for (size_t k = 0; k < length; k++) {
        wanted[k] = reference[(skip + k) * 2];
        wantedEnergy += wanted[k] * wanted[k];
    }
    if (wantedEnergy <= 0) return best;
    // Energy of the capture's window, slid one frame at a time.
    double energy = 0;
    bool primed = false;
    for (size_t start = from; start < to && start + skip + length <= captureFrames; start++) {
        const float* window = capture.data() + (start + skip) * 2;
        if (!primed) {
            for (size_t k = 0; k < length; k++) energy += double(window[k * 2]) * window[k * 2];
            primed = true;
        } else {
            double gone = window[-2], come = window[(length - 1) * 2];
            energy += come * come - gone * gone;
        }
        if (energy <= 1e-12) continue;
        double dot = 0;
        for (size_t k = 0; k < length; k++) dot += wanted[k] * window[k * 2];
        double correlation = dot / std::sqrt(energy * wantedEnergy);
        if (correlation > best.correlation) {
            best.correlation = correlation;
            best.start = start;
        }
    }
    return best;
}
