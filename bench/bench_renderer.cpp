// The renderer's costs beside their anchor: one memcpy of the backdrop buffer
// (256 x 292 pixels of 4 bytes), the work every frame does at the least.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/pixels_internal.h"
#include "renderer/raster_internal.h"
#include "renderer/renderer.h"

namespace {

constexpr int32_t BackdropW = 256, BackdropH = 292;

std::vector<uint32_t> PatternTexture()
{
    std::vector<uint32_t> t(65536);
    for (uint32_t v = 0; v < 256; v++)
        for (uint32_t u = 0; u < 256; u++) t[v * 256 + u] = (u * 3 & 255) << 16 | (v * 5 & 255) << 8 | ((u ^ v) & 255);
    return t;
}

// The two buffers lie 2 KB apart modulo 4 KB: two blocks of this size that the heap
// makes one after the other lie at the same place modulo 4 KB, where this C library's
// memcpy runs at a tenth of its speed, which is no floor of anything.
void BM_BackdropMemcpy(benchmark::State& state)
{
    const size_t pixels = size_t(BackdropW) * BackdropH;
    std::vector<uint32_t> block(2 * pixels + 2048, 0x00123456);  // dst ends within 1535 pixels past 2 * pixels
    const uint32_t* src = block.data();
    uint32_t* dst = block.data() + ((pixels + 1023) & ~size_t(1023)) + 512;
    for (auto _ : state) {
        memcpy(dst, src, pixels * 4);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels) * 4);
}
BENCHMARK(BM_BackdropMemcpy);

// The program's backdrop scene for the display it is sized for, built once.
void BuildTheBackdrop()
{
    static std::vector<uint32_t> texture = PatternTexture();
    static bool built = false;
    if (!built) {
        SetDrawTarget(512, 384, RowOffsetCount);
        BuildBackdrop(texture.data());
        built = true;
    }
}

// The frame's backdrop as the program poses and renders it, the camera rolled by the
// argument in degrees.
void BM_RenderBackdrop(benchmark::State& state)
{
    BuildTheBackdrop();
    const int32_t ticks = int32_t(state.range(0) * 140);  // 140 ticks a degree
    for (auto _ : state) {
        RenderBackdrop(ticks);
        benchmark::DoNotOptimize(BackdropBuffer);
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = BackdropScene->visibleCount;
}
BENCHMARK(BM_RenderBackdrop)->DenseRange(0, 330, 30);

// The backdrop as the program draws it beside the argument's number of helpers, by
// itself: posed and prepared by the frame loop's thread, rendered and added into a
// frame by each band (the wall clock: most of the work is the helpers').
void BM_RenderBackdropOnHelpers(benchmark::State& state)
{
    BuildTheBackdrop();
    static std::vector<uint32_t> frame(512 * 384);
    static std::vector<uint8_t> alpha(256 * 292, 128);
    BackdropAlpha = alpha.data();
    SetDrawTarget(512, 384, RowOffsetCount);
    const int programs = FrameHelpers;
    FrameHelpers = int(state.range(0));
    const FrameLayer layer = BackdropLayer(0);
    for (auto _ : state) {
        DrawLayers(&layer, 1, frame.data());
        benchmark::ClobberMemory();
    }
    FrameHelpers = programs;
}
BENCHMARK(BM_RenderBackdropOnHelpers)->DenseRange(1, 3)->UseRealTime();

// Times draw(pixels) on a w x h target of its own and reports textured pixels per
// nanosecond: the pixels that one round writes, counted once.
template <class Draw>
void TimeTexturedPixels(benchmark::State& state, int32_t w, int32_t h, Draw draw)
{
    std::vector<uint32_t> buffer(size_t(w) * h, 0xFF000000u);
    SetDrawTarget(w, h, h);
    draw(buffer.data());
    int64_t pixels = 0;
    for (uint32_t p : buffer) pixels += (p >> 24) == 0;
    for (auto _ : state) {
        draw(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["px_per_ns"] =
        benchmark::Counter(double(pixels) * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}

// Large textured triangles: the two halves of a 512 x 384 target, the texture turned
// and stretched across them, through one path of the span fills or (nullptr) the
// rasterizers' own choice.
void BM_TexturedSpanFill(benchmark::State& state, const RasterPath* path)
{
    const int32_t w = 512, h = 384;
    std::vector<uint32_t> texture = PatternTexture();
    auto triangle = [&](uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2) {
        if (path)
            DrawTexturedTriangleVia(*path, x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, texture.data(), pixels);
        else
            DrawTexturedTriangle(x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, texture.data(), pixels);
    };
    TimeTexturedPixels(state, w, h, [&](uint32_t* pixels) {
        triangle(pixels, 0, 0, 0, h, w, 0, 0, 0, 250, 40, 30, 300);
        triangle(pixels, w, 0, 0, h, w, h, 30, 300, 250, 40, 280, 340);
    });
}
BENCHMARK_CAPTURE(BM_TexturedSpanFill, , nullptr)->Name("BM_TexturedSpanFill");

// The span fill's ceiling here: the same rasterizer on a target of 256 x 8 pixels
// (8 KB), the texture walked along its rows and magnified (0.66 texels across and
// 0.02 down a pixel), so that the target and the few texture lines it reads stay in
// the first-level cache, and spans of 256 pixels make the rows' own work small.
// Beside BM_ClockByDependentAdds, pixels a cycle.
void BM_TexturedSpanFillInCache(benchmark::State& state)
{
    const int32_t w = 256, h = 8;
    std::vector<uint32_t> texture = PatternTexture();
    TimeTexturedPixels(state, w, h, [&](uint32_t* pixels) {
        DrawTexturedTriangle(0, 0, 0, h, w, 0, 10, 20, 10, 22, 179, 25, texture.data(), pixels);
        DrawTexturedTriangle(w, 0, 0, h, w, h, 179, 25, 10, 22, 179, 27, texture.data(), pixels);
    });
}
BENCHMARK(BM_TexturedSpanFillInCache);

// The processor's clock as the benchmarks run: a chain of dependent additions, one a
// cycle, so adds_per_ns is the clock in GHz (it moves between runs on this host).
void BM_ClockByDependentAdds(benchmark::State& state)
{
    constexpr int Adds = 4096;
    uint64_t x = 0;
    for (auto _ : state) {
        for (int i = 0; i < Adds; i++) asm volatile("add $1, %0" : "+r"(x));
        benchmark::DoNotOptimize(x);
    }
    state.counters["adds_per_ns"] =
        benchmark::Counter(double(Adds) * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClockByDependentAdds);

const bool SpanPathBenchmarks = [] {
    for (const RasterPath& path : RasterPaths)
        if (!path.needsAvx2 || CpuHasAvx2())
            benchmark::RegisterBenchmark((std::string("BM_TexturedSpanFill_") + path.name).c_str(),
                                         BM_TexturedSpanFill, &path);
    return true;
}();

}  // namespace
