// The Windows output's resampler (portable, so it runs on both platforms): exact at
// equal rates, the right pitch and level across rates, no alias of what lies above the
// output's Nyquist frequency, the same bytes however the input is cut into pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audiolib/resample.h"

using namespace audiolib;

namespace {

const double Pi = 3.14159265358979323846;

std::vector<float> Sine(double hz, int rate, int frames, int channels)
{
    std::vector<float> out;
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++) out.push_back(float(0.5 * std::sin(2 * Pi * hz * i / rate)));
    return out;
}

// Everything the resampler gives for input put in pieces of piece bytes, then flushed.
std::vector<float> Resample(const void* data, size_t bytes, bool floats, int channels, int from, int to,
                            size_t piece)
{
    SincResampler r;
    EXPECT_TRUE(SincResamplerInit(&r, floats, channels, from, to));
    std::vector<float> out;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    auto drain = [&] {
        std::vector<float> got(SincResamplerAvailable(&r) / sizeof(float));
        EXPECT_EQ(SincResamplerGet(&r, got.data(), got.size() * sizeof(float)), got.size() * sizeof(float));
        out.insert(out.end(), got.begin(), got.end());
    };
    for (size_t done = 0; done < bytes; done += piece) {
        SincResamplerPut(&r, in + done, std::min(piece, bytes - done));
        drain();
    }
    SincResamplerFlush(&r);
    drain();
    return out;
}

// Level (RMS of the left channel) over frames [from, to) of stereo out.
double Rms(const std::vector<float>& out, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; i++) sum += double(out[2 * i]) * out[2 * i];
    return std::sqrt(sum / double(to - from));
}

TEST(Resampler, EqualRatesPassTheFramesUnchanged)
{
    std::vector<float> stereo = Sine(441, 44100, 5000, 2);
    EXPECT_EQ(Resample(stereo.data(), stereo.size() * 4, true, 2, 44100, 44100, 4096), stereo);

    std::vector<int16_t> mono = {0, 1, -1, 32767, -32768, 1000};
    std::vector<float> wanted;
    for (int16_t v : mono) wanted.insert(wanted.end(), 2, float(v) / 32768.0f);
    EXPECT_EQ(Resample(mono.data(), mono.size() * 2, false, 1, 44100, 44100, 4), wanted);
}

TEST(Resampler, ToneKeepsItsPitchAndLevelAcrossRates)
{
    struct Case { int from, to; };
    for (Case c : {Case{32000, 44100}, Case{48000, 44100}, Case{22050, 44100}, Case{44100, 8000}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const int frames = c.from;  // one second
        std::vector<float> in = Sine(440, c.from, frames, 2);
        std::vector<float> out = Resample(in.data(), in.size() * 4, true, 2, c.from, c.to, 3000);
        // One second in, one second out (the last frame may fall either side).
        EXPECT_NEAR(double(out.size() / 2), double(c.to), 1.0);
        // Away from the edges, the same tone at the new rate.
        double worst = 0;
        for (size_t i = size_t(c.to) / 10; i < size_t(c.to) * 9 / 10; i++)
            worst = std::max(worst, std::fabs(out[2 * i] - 0.5 * std::sin(2 * Pi * 440 * double(i) / c.to)));
        EXPECT_LT(worst, 0.002);
        EXPECT_EQ(out[2 * 1000], out[2 * 1000 + 1]);
    }
}

TEST(Resampler, WhatTheOutputCannotHoldIsNotFoldedBack)
{
    // 23 kHz at 48 kHz lies above 44.1 kHz's Nyquist frequency: it must go, not alias
    // to 21.1 kHz.
    std::vector<float> in = Sine(23000, 48000, 48000, 2);
    std::vector<float> out = Resample(in.data(), in.size() * 4, true, 2, 48000, 44100, 8192);
    EXPECT_LT(Rms(out, 4410, 39690), 0.001);  // from 0.35
}

TEST(Resampler, PiecesGiveTheSameBytesAsTheWholeAndClearStartsAnew)
{
    std::vector<float> in = Sine(1000, 32000, 20000, 1);
    std::vector<float> whole = Resample(in.data(), in.size() * 4, true, 1, 32000, 44100, in.size() * 4);
    for (size_t piece : {4, 12, 1000, 4096})
        EXPECT_EQ(Resample(in.data(), in.size() * 4, true, 1, 32000, 44100, piece), whole);

    SincResampler r;
    ASSERT_TRUE(SincResamplerInit(&r, true, 1, 32000, 44100));
    std::vector<float> noise(4000, 0.25f);
    SincResamplerPut(&r, noise.data(), noise.size() * 4);
    SincResamplerClear(&r);
    SincResamplerPut(&r, in.data(), in.size() * 4);
    SincResamplerFlush(&r);
    std::vector<float> again(SincResamplerAvailable(&r) / 4);
    SincResamplerGet(&r, again.data(), again.size() * 4);
    EXPECT_EQ(again, whole);

    SincResampler bad;
    EXPECT_FALSE(SincResamplerInit(&bad, true, 3, 32000, 44100));
    EXPECT_FALSE(SincResamplerInit(&bad, true, 2, 0, 44100));
}

}  // namespace
