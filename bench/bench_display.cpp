// The presenter's per-frame costs, beside BM_FrameMemcpy (bench_anchor.cpp): one memcpy of
// the 512 x 384 frame, the least any presenting does.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/display.h"
#include "platform/headless/headless.h"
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

}  // namespace
