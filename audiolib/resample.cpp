// resample.cpp: see resample.h.
#include "audiolib/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audiolib {

namespace {

// Turns PCM input into stereo float output through a table of kernel weights. Init builds the
// table and clears the stream; Put converts samples to stereo floats and Flush marks the end, and
// both run Produce, which appends whatever output the held input allows. Get only copies from that
// output and moves outputFirst on, so the space is reclaimed in a later Produce. Positions count
// frames from the start of the stream, and inputBase ties them to indices in the trimmed input
// buffer.
constexpr int ZeroCrossings = 32;     // of the sinc, on each side
constexpr int KernelResolution = 512;  // kernel entries per input frame (at a cutoff of 1)
// Of the lower rate's Nyquist frequency: with 32 zero crossings the Blackman window's
// transition band ends just there.
constexpr double CutoffShare = 0.91;
constexpr double Pi = 3.14159265358979323846;

// The next output frames while the kernel's reach lies inside what input holds.
void Produce(SincResampler* r)
{
    const int64_t last = r->inputBase + int64_t(r->input.size() / 2);  // one past the last frame held
    // No look-ahead is needed here, so each Put passes its frames on at once and the output has
    // exactly as many frames as the input.
    if (r->sourceRate == r->rate) {
        // Equal rates: the frames themselves.
        int64_t stop = r->flushed ? std::min(last, r->end) : last;
        if (r->position < stop) {
            size_t from = size_t(r->position - r->inputBase) * 2, to = size_t(stop - r->inputBase) * 2;
            r->output.insert(r->output.end(), r->input.begin() + long(from), r->input.begin() + long(to));
            r->position = stop;
        }
    } else {
        for (;;) {
            // Before the flush, frame position + reach must already be held, so the last stretch
            // of output waits for more input. After it, output runs until position reaches end.
            if (r->flushed ? r->position >= r->end : r->position + r->reach >= last) break;
            // Input frames position - reach + 1 .. position + reach, weighed by their distance.
            const double t = double(r->phase) / double(r->rate);
            double left = 0, right = 0;
            for (int k = -r->reach + 1; k <= r->reach; k++) {
                int64_t frame = r->position + k;
                // Frames before the start or after the end of the stream count as silence.
                if (frame < r->inputBase || frame >= last) continue;
                double distance = std::fabs(t - double(k)) / r->kernelStep;
                size_t index = size_t(distance);
                // reach is rounded up, so the outermost distance can pass the table's end; its
                // weight is zero there. The test also keeps index + 1 valid for the interpolation.
                if (index + 1 >= r->kernel.size()) continue;
                double share = distance - double(index);
                double weight = r->kernel[index] + (r->kernel[index + 1] - r->kernel[index]) * share;
                const float* in = &r->input[size_t(frame - r->inputBase) * 2];
                left += double(in[0]) * weight;
                right += double(in[1]) * weight;
            }
            r->output.push_back(float(left));
            r->output.push_back(float(right));
            // Whole-number stepping keeps the place exact however long the stream. From 44100 to
            // 48000, phase goes 0, 44100, then 88200, which carries one frame into position and
            // leaves 40200.
            r->phase += r->sourceRate;
            r->position += r->phase / r->rate;
            r->phase %= r->rate;
        }
    }
    // Input the kernel can no longer reach goes.
    int64_t keep = r->position - r->reach;
    // Erasing from a vector's front moves all that remains, so it waits for more than 4096 spare
    // frames. inputBase must move by the same count, or positions would point at the wrong
    // samples.
    if (keep - r->inputBase > 4096) {
        r->input.erase(r->input.begin(), r->input.begin() + long(keep - r->inputBase) * 2);
        r->inputBase = keep;
    }
    // outputFirst counts floats, not frames: 8192 is 4096 stereo frames.
    if (r->outputFirst > 8192) {
        r->output.erase(r->output.begin(), r->output.begin() + long(r->outputFirst));
        r->outputFirst = 0;
    }
}

}  // namespace

bool SincResamplerInit(SincResampler* r, bool floats, int channels, int sourceRate, int rate)
{
    if (sourceRate <= 0 || rate <= 0 || (channels != 1 && channels != 2)) return false;
    r->floats = floats;
    r->channels = channels;
    r->sourceRate = sourceRate;
    r->rate = rate;
    // Downsampling stretches the kernel: its cut-off follows the output's Nyquist frequency.
    const double scale = std::min(1.0, double(rate) / double(sourceRate));
    const double cutoff = CutoffShare * scale;
    const double reach = ZeroCrossings / scale;
    r->reach = int(std::ceil(reach));
    r->kernelStep = 1.0 / (KernelResolution * std::max(1.0, 1.0 / scale));
    // The two extra entries leave a right-hand neighbour for interpolation; those at or past reach
    // keep the zero from assign.
    size_t entries = size_t(reach / r->kernelStep) + 2;
    r->kernel.assign(entries, 0.0f);
    for (size_t i = 0; i < entries; i++) {
        double x = double(i) * r->kernelStep;
        if (x >= reach) break;
        double sinc = x == 0 ? 1.0 : std::sin(Pi * cutoff * x) / (Pi * cutoff * x);
        double u = x / reach;
        double window = 0.42 + 0.5 * std::cos(Pi * u) + 0.08 * std::cos(2 * Pi * u);
        // The factor cutoff keeps the weights' sum near 1, so the level holds at any ratio.
        r->kernel[i] = float(cutoff * sinc * window);
    }
    SincResamplerClear(r);
    return true;
}

// Rates, format and kernel stay, so the same resampler can take a new stream without another Init.
void SincResamplerClear(SincResampler* r)
{
    r->input.clear();
    r->inputBase = 0;
    r->position = 0;
    r->phase = 0;
    r->end = 0;
    r->flushed = false;
    r->output.clear();
    r->outputFirst = 0;
}

void SincResamplerPut(SincResampler* r, const void* data, size_t bytes)
{
    // Once flushed, input is ignored until a Clear.
    if (r->flushed) return;
    const size_t frameBytes = size_t(r->channels) * (r->floats ? 4 : 2);
    // Bytes beyond the last whole frame are dropped, not kept for the next call, so blocks should
    // end on a frame boundary.
    const size_t frames = bytes / frameBytes;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    r->input.reserve(r->input.size() + frames * 2);
    for (size_t i = 0; i < frames; i++) {
        float sample[2];
        for (int c = 0; c < r->channels; c++) {
            const uint8_t* at = in + i * frameBytes + size_t(c) * (r->floats ? 4 : 2);
            if (r->floats) {
                // memcpy because data need not be aligned for its sample type.
                memcpy(&sample[c], at, 4);
            } else {
                int16_t value;
                memcpy(&value, at, 2);
                sample[c] = float(value) / 32768.0f;
            }
        }
        if (r->channels == 1) sample[1] = sample[0];
        r->input.push_back(sample[0]);
        r->input.push_back(sample[1]);
    }
    Produce(r);
}

void SincResamplerFlush(SincResampler* r)
{
    if (r->flushed) return;
    r->end = r->inputBase + int64_t(r->input.size() / 2);
    r->flushed = true;
    Produce(r);
}

size_t SincResamplerAvailable(const SincResampler* r)
{
    return (r->output.size() - r->outputFirst) * sizeof(float);
}

size_t SincResamplerGet(SincResampler* r, float* out, size_t bytes)
{
    // Whole stereo frames of 8 bytes only: room for 20 bytes gets 16.
    size_t frames = std::min(bytes / (2 * sizeof(float)), (r->output.size() - r->outputFirst) / 2);
    if (frames) memcpy(out, r->output.data() + r->outputFirst, frames * 2 * sizeof(float));
    r->outputFirst += frames * 2;
    return frames * 2 * sizeof(float);
}

}  // namespace audiolib
