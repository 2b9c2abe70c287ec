#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "archive/depack.h"
#include "archive/packer.h"
#include "tests/archive/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Sample {
    const char* what;
    Bytes data;
};

Bytes Runs()
{
    Bytes b;
    CorpusRandom r{5};
    while (b.size() < 200000) {
        uint32_t period = 1 + r.Below(9);
        uint32_t length = 1 + r.Below(r.Below(8) == 0 ? 20000 : 300);
        Bytes unit(period);
        for (uint8_t& u : unit) u = uint8_t(r.Next());
        for (uint32_t i = 0; i < length; i++) b.push_back(unit[i % period]);
    }
    return b;
}

Bytes Megabyte()
{
    Bytes b = CorpusModule();
    Bytes parts[] = {CorpusText(300000), CorpusGradient(), CorpusNoise(100000, 3)};
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    b.resize(1 << 20, 0x55);
    return b;
}

std::vector<Sample> Samples()
{
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"one zero", {0x00}},
        {"two bytes", {7, 7}},
        {"noise", CorpusNoise(65536)},
        {"zeros", Bytes(100000, 0)},
        {"one long run", Bytes(300000, 0xAB)},
        {"runs of short periods", Runs()},
        {"text", CorpusText(200000)},
        {"gradient picture", CorpusGradient()},
        {"module", CorpusModule()},
        {"1 MB of mixed kinds", Megabyte()},
        {"past one parse block", [] {
             Bytes b = Megabyte();
             Bytes again(b.begin() + 1000, b.begin() + 300000);  // refers back across the block end
             b.insert(b.end(), again.begin(), again.end());
             return b;
         }()},
    };
}

void ExpectRoundTrip(const Bytes& packed, const Bytes& data)
{
    Bytes fast(data.size(), 0xEE), plain(data.size(), 0xEE);
    const char* error = nullptr;
    ASSERT_TRUE(DepackChecked(packed.data(), uint32_t(packed.size()), fast.data(), uint32_t(fast.size()), &error))
        << error;
    EXPECT_TRUE(fast == data);
    ASSERT_TRUE(DepackPlain(packed.data(), uint32_t(packed.size()), plain.data(), uint32_t(plain.size()), &error))
        << error;
    EXPECT_TRUE(plain == data);
    // The end marker's byte is the stream's last: nothing trails it.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_LE(packed.back(), 1);
    EXPECT_FALSE(DepackChecked(packed.data(), uint32_t(packed.size() - 1), fast.data(), uint32_t(fast.size()), &error));
}

// The stream of size literals: nine bits each, and the end marker.
size_t LiteralsOnly(size_t size)
{
    return (9 * size + 3 + 7) / 8 + 1;
}

TEST(Packer, RoundTripsEveryKindOfData)
{
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.what);
        Bytes optimal = Pack(s.data.data(), s.data.size());
        Bytes greedy = PackGreedy(s.data.data(), s.data.size());
        ExpectRoundTrip(optimal, s.data);
        ExpectRoundTrip(greedy, s.data);
        // No larger than the greedy parse, but where the packer leaves data that hardly
        // packs as literals (see below).
        EXPECT_LE(optimal.size(), std::max(greedy.size(), LiteralsOnly(s.data.size())));
    }
}

// Data that hardly packs is left as literals: tag bytes of eight literals, which the
// depacker copies eight bytes at a time, for a stream at most 1/45 longer than the
// parse's. Data that packs keeps its matches, a block of noise amid it included.
TEST(Packer, LeavesDataThatHardlyPacksAsLiterals)
{
    struct Case {
        const char* what;
        Bytes data;
        bool allLiterals;
    };
    const Bytes mixed = CorpusJoin(CorpusText(40000), CorpusNoise(40000, 5));
    const Case cases[] = {
        {"noise", CorpusNoise(100000, 9), true},
        {"text", CorpusText(100000), false},
        {"module", CorpusModule(), false},
        {"text, then noise", mixed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes packed = Pack(c.data.data(), c.data.size());
        Bytes out(c.data.size());
        DepackCounts counts{};
        const char* error = nullptr;
        ASSERT_TRUE(DepackPlain(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()), &error, &counts))
            << error;
        EXPECT_TRUE(out == c.data);
        EXPECT_EQ(counts.literals == c.data.size(), c.allLiterals) << counts.literals << " literals";
        if (c.allLiterals) {
            EXPECT_EQ(packed.size(), LiteralsOnly(c.data.size()));
        }
    }
    // Most of the noise behind the text stays literals even so.
    Bytes packed = Pack(mixed.data(), mixed.size());
    Bytes out(mixed.size());
    DepackCounts counts{};
    const char* error = nullptr;
    ASSERT_TRUE(DepackPlain(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()), &error, &counts));
    EXPECT_GT(counts.literals, 30000u);

    // Blocks after noise are judged by a quicker look first: text after noise, and noise
    // repeated after noise, still pack.
    for (const bool repeated : {false, true}) {
        SCOPED_TRACE(repeated ? "noise, then the same noise" : "noise, then text");
        Bytes data = CorpusNoise(100000, 21);
        const Bytes after = repeated ? data : CorpusText(100000);
        data.insert(data.end(), after.begin(), after.end());
        packed = Pack(data.data(), data.size());
        ExpectRoundTrip(packed, data);
        EXPECT_LT(packed.size(), LiteralsOnly(100000) + 100000 / 2);
    }
}

TEST(Packer, WritesTheSmallestStreamForAbcThreeTimes)
{
    // Three literals and one long match of offset 3 and length 6 cost 54 bits: the
    // tag byte for the length's last bits stands after the offset byte.
    const Bytes data = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'};
    EXPECT_EQ(Pack(data.data(), data.size()), (Bytes{0x13, 0x61, 0x62, 0x63, 0x03, 0x18, 0x00}));
    EXPECT_EQ(Pack(nullptr, 0), (Bytes{0xC0, 0x00}));
}

TEST(Packer, NeverCostsMoreThanNineBitsPerByteOnNoise)
{
    Bytes noise = CorpusNoise(100000, 77);
    Bytes packed = Pack(noise.data(), noise.size());
    ExpectRoundTrip(packed, noise);
    EXPECT_LE(packed.size(), noise.size() * 9 / 8 + 2);
}

// The chains reach a window back: past that a repeated stretch is found by the far
// search, and the stream is still exact. The progress calls rise to the whole size.
TEST(Packer, LargeInputsRoundTripAndFindRepeatsBeyondTheChains)
{
    const Bytes a = CorpusNoise(size_t(4) << 20, 11), b = CorpusNoise(size_t(5) << 20, 12);
    Bytes data = a;
    data.insert(data.end(), b.begin(), b.end());
    data.insert(data.end(), a.begin(), a.end());
    std::vector<size_t> calls;
    Bytes packed = Pack(data.data(), data.size(), [&](size_t done) { calls.push_back(done); });
    ExpectRoundTrip(packed, data);
    // Noise costs 9 bits a byte; the second copy of a next to nothing.
    EXPECT_LT(packed.size(), (a.size() + b.size()) * 9 / 8 + 65536);
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
    EXPECT_EQ(calls.back(), data.size());
}

#ifndef _WIN32  // the process's processors set with sched_setaffinity
// The segments are parsed on as many threads as the process has processors; the
// stream is the same with one.
TEST(Packer, TheStreamIsTheSameOnAnyNumberOfThreads)
{
    Bytes data = Megabyte();
    Bytes text = CorpusText(700000);
    data.insert(data.end(), text.begin(), text.end());
    Bytes many = Pack(data.data(), data.size());
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    Bytes single = Pack(data.data(), data.size());
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_TRUE(single == many) << single.size() << " bytes on one processor, " << many.size() << " on "
                                << CPU_COUNT(&all);
    ExpectRoundTrip(many, data);
}
#endif

TEST(Packer, UsesEveryTokenKindAndBeatsTheGreedyParse)
{
    struct Kind {
        const char* what;
        Bytes data;
        double atMost;  // of the greedy parse's size
    };
    // The module sample is mostly noisy sample data, where both parses are near the
    // 9-bit floor; the optimal one must still come out smaller.
    const Kind kinds[] = {{"text", CorpusText(200000), 0.95},
                          {"gradient picture", CorpusGradient(), 0.95},
                          {"module", CorpusModule(), 0.99}};
    DepackCounts total{};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        Bytes optimal = Pack(k.data.data(), k.data.size());
        Bytes greedy = PackGreedy(k.data.data(), k.data.size());
        Bytes out(k.data.size());
        DepackCounts counts{};
        const char* error = nullptr;
        ASSERT_TRUE(DepackPlain(optimal.data(), uint32_t(optimal.size()), out.data(), uint32_t(out.size()), &error,
                                &counts));
        total.literals += counts.literals;
        total.nears += counts.nears;
        total.shorts += counts.shorts;
        total.longs += counts.longs;
        total.repeats += counts.repeats;
        EXPECT_LT(double(optimal.size()), k.atMost * double(greedy.size()))
            << optimal.size() << " against " << greedy.size();
    }
    EXPECT_GT(total.literals, 0u);
    EXPECT_GT(total.nears, 0u);
    EXPECT_GT(total.shorts, 0u);
    EXPECT_GT(total.longs, 0u);
    EXPECT_GT(total.repeats, 0u);
}

}  // namespace
