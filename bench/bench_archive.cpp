// bench_archive.cpp: the depacker beside zlib's inflate on the same files (MB/s of
// output), and packed sizes of our optimal and greedy parses beside zlib -9 and xz -9.
#include <benchmark/benchmark.h>
#include <zlib.h>
#ifdef PLENROW_HAVE_LZMA
#include <lzma.h>
#endif

#include <vector>

#include "archive/depack.h"
#include "archive/packer.h"
#include "tests/archive/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CorpusFile {
    const char* name;
    Bytes data;
};

// The files are made on the first call and then shared by every benchmark. The order matters: a
// benchmark's argument is an index into this list, 0 to 4 in the registrations, and Large takes
// entries 1 and 2 by number. A file added or moved needs those changed with it, since the indexing
// is unchecked.
const std::vector<CorpusFile>& Corpus()
{
    static const std::vector<CorpusFile> files = {
        {"text", CorpusText(256 * 1024)},
        {"gradient", CorpusGradient()},
        {"module", CorpusModule()},
        {"noise", CorpusNoise(256 * 1024)},
        // The size of the MP3, past the processor's own caches.
        {"noise 4.5 MB", CorpusNoise(size_t(9) << 19, 2)},
    };
    return files;
}

// Packs a corpus file the first time it is asked for and keeps the result, an empty slot meaning
// not packed yet. The outer vector never changes size after it is made, so a reference handed out
// stays good while other slots are filled.
const Bytes& Packed(int kind)
{
    static std::vector<Bytes> packed(Corpus().size());
    if (packed[size_t(kind)].empty()) {
        const Bytes& data = Corpus()[size_t(kind)].data;
        packed[size_t(kind)] = Pack(data.data(), data.size());
    }
    return packed[size_t(kind)];
}

Bytes Deflate9(const Bytes& data)
{
    // length goes in as the room in out, here zlib's worst case for this input, and comes back as
    // the bytes written, to which out is then cut.
    uLongf length = compressBound(uLong(data.size()));
    Bytes out(length);
    compress2(out.data(), &length, data.data(), uLong(data.size()), 9);
    out.resize(length);
    return out;
}

// Keeps zlib's streams as Packed keeps ours, so that inflate too is timed on input made
// beforehand.
const Bytes& Deflated(int kind)
{
    static std::vector<Bytes> deflated(Corpus().size());
    if (deflated[size_t(kind)].empty()) deflated[size_t(kind)] = Deflate9(Corpus()[size_t(kind)].data);
    return deflated[size_t(kind)];
}

void Label(benchmark::State& state, int kind, size_t packedSize)
{
    const Bytes& data = Corpus()[size_t(kind)].data;
    state.SetLabel(Corpus()[size_t(kind)].name);
    state.counters["size"] = double(data.size());
    state.counters["packed"] = double(packedSize);
    // Packed over unpacked, so smaller is better: 262144 bytes packed to 65536 give 0.25.
    state.counters["ratio"] = double(packedSize) / double(data.size());
}

// Times expand(packed, out) on one corpus file; the figure is MB/s of output.
template <typename Expand>
void MeasureExpand(benchmark::State& state, const Bytes& packed, Expand expand)
{
    int kind = int(state.range(0));
    const Bytes& data = Corpus()[size_t(kind)].data;
    // Made once at the exact unpacked size and reused, so no round pays for allocating it;
    // expanders take its size as the size of the output.
    Bytes out(data.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(expand(packed, out));
        benchmark::ClobberMemory();
    }
    // Compared once, after the loop, so the check costs no measured time; it sees what the last
    // round left in out.
    if (out != data) state.SkipWithError("the expander gave other bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    Label(state, kind, packed.size());
}

// Times compress(data) on one corpus file and labels the run with the size it gives.
template <typename Compress>
void MeasureCompress(benchmark::State& state, Compress compress)
{
    int kind = int(state.range(0));
    const Bytes& data = Corpus()[size_t(kind)].data;
    size_t size = 0;
    // The vector that compress returns is made and freed within the round, so its allocation is
    // part of the time. Only the size outlives the round, for the label.
    for (auto _ : state) size = compress(data).size();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    Label(state, kind, size);
}

void BM_Depack(benchmark::State& state)
{
    // The argument Packed(...) is evaluated before MeasureExpand is entered, so the packing stays
    // out of the timed loop.
    MeasureExpand(state, Packed(int(state.range(0))), [](const Bytes& packed, Bytes& out) {
        const char* error;
        return DepackChecked(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()), &error);
    });
}

// The build for any processor, which DepackChecked leaves where it has LZCNT and BMI2.
void BM_DepackBaseline(benchmark::State& state)
{
    MeasureExpand(state, Packed(int(state.range(0))), [](const Bytes& packed, Bytes& out) {
        const char* error;
        return DepackCheckedBaseline(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()),
                                     &error);
    });
}

void BM_DepackPlain(benchmark::State& state)
{
    MeasureExpand(state, Packed(int(state.range(0))), [](const Bytes& packed, Bytes& out) {
        const char* error;
        return DepackPlain(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()), &error);
    });
}

void BM_ZlibInflate(benchmark::State& state)
{
    MeasureExpand(state, Deflated(int(state.range(0))), [](const Bytes& deflated, Bytes& out) {
        // Set anew on each call, because uncompress reads it as the room available and overwrites
        // it with the bytes produced.
        uLongf length = uLongf(out.size());
        return uncompress(out.data(), &length, deflated.data(), uLong(deflated.size()));
    });
}

void BM_PackOptimal(benchmark::State& state)
{
    MeasureCompress(state, [](const Bytes& data) { return Pack(data.data(), data.size()); });
}

void BM_PackGreedy(benchmark::State& state)
{
    MeasureCompress(state, [](const Bytes& data) { return PackGreedy(data.data(), data.size()); });
}

void BM_Zlib9(benchmark::State& state)
{
    MeasureCompress(state, Deflate9);
}

#ifdef PLENROW_HAVE_LZMA
void BM_Xz9(benchmark::State& state)
{
    MeasureCompress(state, [](const Bytes& data) {
        Bytes out(lzma_stream_buffer_bound(data.size()));
        // The encoder writes from this offset and moves it on, so starting at 0 it ends as the
        // packed size.
        size_t position = 0;
        lzma_easy_buffer_encode(9, LZMA_CHECK_CRC32, nullptr, data.data(), data.size(), out.data(), &position,
                                out.size());
        out.resize(position);
        return out;
    });
}
BENCHMARK(BM_Xz9)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// A large input as the archive tool packs one, 16 MB: 4 MB of text, 4 MB of noise, 3 MB
// of the module and the picture taken turn about, then its first 5 MB again, from more
// than 8 MB back. Pack beside zlib -6 (its default) and -9.
const Bytes& Large()
{
    static const Bytes large = [] {
        Bytes b = CorpusText(size_t(4) << 20);
        Bytes noise = CorpusNoise(size_t(4) << 20, 3);
        b.insert(b.end(), noise.begin(), noise.end());
        // 1 + k % 2 gives 1, 2, 1, 2 and so on, the gradient and the module in turn. Whole files
        // are added until 11 MB is reached or passed, and the resize below cuts the excess.
        for (int k = 0; b.size() < (size_t(11) << 20); k++) {
            const Bytes& part = Corpus()[size_t(1 + k % 2)].data;
            b.insert(b.end(), part.begin(), part.end());
        }
        b.resize(size_t(11) << 20);
        // Copied out first, because a vector must not be given a range of itself to insert. The
        // copy lands at 11 MB, so each repeated byte lies 11 MB after its first occurrence, far
        // beyond deflate's 32 KB window.
        Bytes again(b.begin(), b.begin() + (5 << 20));
        b.insert(b.end(), again.begin(), again.end());
        return b;
    }();
    return large;
}

// MeasureCompress for the one large input: it reads no argument, so its benchmarks are registered
// without a range.
template <typename Compress>
void MeasureLarge(benchmark::State& state, Compress compress)
{
    size_t size = 0;
    for (auto _ : state) size = compress(Large()).size();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Large().size()));
    state.counters["ratio"] = double(size) / double(Large().size());
}

void BM_PackLarge(benchmark::State& state)
{
    MeasureLarge(state, [](const Bytes& data) { return Pack(data.data(), data.size()); });
}

void BM_Zlib6Large(benchmark::State& state)
{
    MeasureLarge(state, [](const Bytes& data) {
        uLongf length = compressBound(uLong(data.size()));
        Bytes out(length);
        compress2(out.data(), &length, data.data(), uLong(data.size()), 6);
        out.resize(length);
        return out;
    });
}

void BM_Zlib9Large(benchmark::State& state)
{
    MeasureLarge(state, Deflate9);
}

}  // namespace

BENCHMARK(BM_PackLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Zlib6Large)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Zlib9Large)->Unit(benchmark::kMillisecond)->Iterations(3);
// DenseRange(0, 4) runs the benchmark once for each index into Corpus, both ends included.
BENCHMARK(BM_Depack)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepackBaseline)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepackPlain)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackOptimal)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PackGreedy)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Zlib9)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
