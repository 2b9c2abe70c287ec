// The presenter's per-frame costs, beside BM_FrameMemcpy (bench_anchor.cpp): one memcpy of
// the 512 x 384 frame, the least any presenting does. The frame scaled into a window's
// pixels of a screen's size, beside BM_ScaledFrameMemcpy (bench_anchor.cpp): one memcpy
// of the scaled frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/display.h"
#include "display/scaling.h"
#include "platform/headless/headless.h"
#include "platform/rowcopy.h"
#include "shell/shell.h"

namespace {

constexpr int32_t FrameW = 512, FrameH = 384;

std::vector<uint32_t> DisplayPattern()
{
    std::vector<uint32_t> frame(size_t(FrameW) * FrameH);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = uint32_t(i * 0x9E3779B1u) & 0x00FFFFFFu;
    return frame;
}

// Windowed presenting's own work: the frame into the bottom-up DIB, row by row. The
// headless drawer is given a 0 x 0 destination, so it adds nothing.
void BM_PresentWindowedRows(benchmark::State& state)
{
    HeadlessReset();
    AppCaption = "bench";
    OpenDisplay(FrameW, FrameH, true);
    std::vector<uint32_t> frame = DisplayPattern();
    ClientWidth = ClientHeight = 0;
    for (auto _ : state) {
        PresentWindowed(frame.data());
        benchmark::DoNotOptimize(FrameDibBits);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()) * 4);
}
BENCHMARK(BM_PresentWindowedRows);

// 16-bit fullscreen presenting's conversion of a whole frame.
template <void (*Convert)(const uint32_t*, uint16_t*, int32_t)>
void BM_ConvertFrame(benchmark::State& state)
{
    std::vector<uint32_t> frame = DisplayPattern();
    std::vector<uint16_t> surface(frame.size());
    for (auto _ : state) {
        for (int32_t r = 0; r < FrameH; r++)
            Convert(frame.data() + size_t(r) * FrameW, surface.data() + size_t(r) * FrameW, FrameW);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()) * 4);
}
BENCHMARK_TEMPLATE(BM_ConvertFrame, ConvertRow565)->Name("BM_ConvertFrame565");
BENCHMARK_TEMPLATE(BM_ConvertFrame, ConvertRow555)->Name("BM_ConvertFrame555");

// Presenting into a window's own pixels on a screen of the arguments' size: the frame
// (top row first, as the fullscreen device's back buffer holds it) scaled by the
// largest whole factor into its place, the bars around it already black. The window's
// pixels are far larger than the caches, as on a real screen.
void BM_ScalePicture(benchmark::State& state)
{
    int32_t screenW = int32_t(state.range(0)), screenH = int32_t(state.range(1));
    std::vector<uint32_t> frame = DisplayPattern();
    std::vector<uint32_t> screen(size_t(screenW) * size_t(screenH));
    FramePlace place = PlaceFrame(screenW, screenH, FrameW, FrameH);
    PixelRows target{reinterpret_cast<uint8_t*>(screen.data()), screenW, screenH, screenW * 4};
    for (auto _ : state) {
        ScalePicture(reinterpret_cast<const uint8_t*>(frame.data()), FrameW * 4, false,
                     PixelRect{0, 0, FrameW, FrameH}, target, PixelRect{place.x, place.y, place.w, place.h});
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(place.w) * int64_t(place.h) * 4);
}
BENCHMARK(BM_ScalePicture)->Args({512, 384})->Args({1920, 1080})->Args({3840, 2160});

}  // namespace
