// resample.h: the library's own resampler, for an output that has none to offer
// (waveOut): an MP3's frames at its own rate, mono or stereo, float or signed 16-bit,
// to stereo float at the output's rate. A windowed sinc (Blackman window, 32 zero
// crossings each side, its transition band ending at the lower rate's Nyquist
// frequency, so nothing above it folds back); at equal rates the frames pass unchanged. Deterministic: the same input gives the same
// bytes on every platform.
#ifndef AUDIOLIB_RESAMPLE_H
#define AUDIOLIB_RESAMPLE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace audiolib {

struct SincResampler {
    bool floats;                 // the input's samples: float, else signed 16-bit
    int channels;                // 1 or 2
    int sourceRate, rate;        // Hz, in and out
    int reach;                   // input frames the kernel reaches on each side
    double kernelStep;           // input frames between two entries of kernel
    std::vector<float> kernel;   // the kernel from distance 0 to reach, sampled
    std::vector<float> input;    // stereo frames; input[0] is frame inputBase of the whole input
    int64_t inputBase;
    int64_t position;            // the next output frame's place: frame position + phase / rate
    int64_t phase;               // 0 .. rate - 1
    int64_t end;                 // with flushed: the frame after the last real one
    bool flushed;
    std::vector<float> output;   // stereo frames made and not yet taken, from outputFirst on
    size_t outputFirst;
};

// false when a rate is not positive or channels is not 1 or 2.
bool SincResamplerInit(SincResampler* resampler, bool floats, int channels, int sourceRate, int rate);
void SincResamplerPut(SincResampler* resampler, const void* data, size_t bytes);
void SincResamplerFlush(SincResampler* resampler);
size_t SincResamplerAvailable(const SincResampler* resampler);  // bytes of output ready
size_t SincResamplerGet(SincResampler* resampler, float* out, size_t bytes);  // bytes given, whole frames
void SincResamplerClear(SincResampler* resampler);

}  // namespace audiolib

#endif
