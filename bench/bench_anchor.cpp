// The anchor of every frame-sized benchmark: one memcpy of a 512 x 384 frame of
// 32-bit pixels, the least that any pass over a whole frame costs; and of presenting
// scaled: one memcpy of the frame as large as it is shown on a screen of the
// arguments' size (display/scaling.h's place: 2560 x 1920 on 3840 x 2160).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/scaling.h"

namespace {

// One memcpy of pixels 32-bit pixels between two buffers of that size, each iteration.
void TimeMemcpy(benchmark::State& state, size_t pixels)
{
    std::vector<uint32_t> src(pixels, 0x00123456u), dst(pixels);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), pixels * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels) * 4);
}

void BM_FrameMemcpy(benchmark::State& state)
{
    TimeMemcpy(state, size_t(512) * 384);
}
BENCHMARK(BM_FrameMemcpy);

void BM_ScaledFrameMemcpy(benchmark::State& state)
{
    FramePlace place = PlaceFrame(int32_t(state.range(0)), int32_t(state.range(1)), 512, 384);
    TimeMemcpy(state, size_t(place.w) * size_t(place.h));
}
BENCHMARK(BM_ScaledFrameMemcpy)->Args({512, 384})->Args({1920, 1080})->Args({3840, 2160});

}  // namespace
