// The anchor of every frame-sized benchmark: one memcpy of a 512 x 384 frame of
// 32-bit pixels, the least that any pass over a whole frame costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void BM_FrameMemcpy(benchmark::State& state)
{
    const size_t pixels = size_t(512) * 384;
    std::vector<uint32_t> src(pixels, 0x00123456u), dst(pixels);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), pixels * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels) * 4);
}
BENCHMARK(BM_FrameMemcpy);

}  // namespace
