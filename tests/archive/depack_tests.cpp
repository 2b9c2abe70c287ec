#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/depack.h"
#include "archive/packer.h"
#include "platform/headless/headless.h"
#include "tests/archive/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Composes a stream by hand: control bits go into tag bytes reserved the moment their
// first bit is written, data bytes go straight out.
struct Stream {
    Bytes out;
    // An index and not a pointer, because out may move its storage as it grows.
    size_t tag = 0;
    // Bits still free in that tag byte; at 0 the next bit reserves a new one.
    int left = 0;
    // Fills a tag byte from its top bit down: "0010 0100" gives 0x24. Blanks only group the
    // digits.
    Stream& Bits(const char* bits)
    {
        for (const char* p = bits; *p; p++) {
            if (*p == ' ') continue;
            // Reserving at the first bit, not when the previous tag fills up, decides where the
            // tag stands among the data bytes. In {0x13, 0x61, 0x62, 0x63, 0x03, 0x18, 0x00} the
            // tag 0x18 follows the offset byte 0x03, because the length's first bit still fitted
            // into 0x13.
            if (left == 0) {
                tag = out.size();
                out.push_back(0);
                left = 8;
            }
            left--;
            if (*p == '1') out[tag] |= uint8_t(1 << left);
        }
        return *this;
    }
    // Leaves tag and left alone, so later bits still go into the tag byte reserved before this
    // one.
    Stream& Byte(uint8_t b)
    {
        out.push_back(b);
        return *this;
    }
    // A literal is a 0 bit and its byte. The values count up, so a copy from a wrong offset shows
    // in the output.
    Stream& Literals(int count, int first = 0)
    {
        for (int i = 0; i < count; i++) Bits("0").Byte(uint8_t(first + i));
        return *this;
    }
    // The end marker is a short match of offset 0; the low bit of its byte, otherwise the extra
    // length, makes no difference.
    Stream& End() { return Bits("110").Byte(0); }
};

struct Result {
    bool ok;
    std::string error;
    Bytes output;
};

using DepackFunction = bool (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t, const char**);

struct FastBuild {
    const char* name;
    DepackFunction depack;
};

// The fast depacker as the program calls it and each of its builds this processor runs.
std::vector<FastBuild> FastBuilds()
{
    std::vector<FastBuild> builds = {{"chosen", DepackChecked}, {"baseline", DepackCheckedBaseline}};
    // Running BMI2 instructions on a processor without them would crash the test, hence the check.
    if (DepackCpuHasBmi2()) builds.push_back({"bmi2", DepackCheckedBmi2});
    return builds;
}

// The buffer has exactly size bytes, which the stream must fill completely. A message left null
// becomes an empty string, so results compare by text.
Result RunFast(const Bytes& stream, uint32_t size, DepackFunction depack = DepackChecked)
{
    Bytes out(size);
    const char* error = nullptr;
    bool ok = depack(stream.data(), uint32_t(stream.size()), out.data(), size, &error);
    return Result{ok, error ? error : "", out};
}

Result RunPlain(const Bytes& stream, uint32_t size)
{
    Bytes out(size);
    const char* error = nullptr;
    bool ok = DepackPlain(stream.data(), uint32_t(stream.size()), out.data(), size, &error);
    return Result{ok, error ? error : "", out};
}

// Wraps at 256 like Stream::Literals: Range(first, n) is what Literals(n, first) expands to.
Bytes Range(int first, int count)
{
    Bytes b;
    for (int i = 0; i < count; i++) b.push_back(uint8_t(first + i));
    return b;
}

struct ValidCase {
    const char* what;
    Bytes stream;
    Bytes expected;
};

std::vector<ValidCase> ValidCases()
{
    Bytes near15 = Range(0, 15);
    near15.push_back(0);  // the byte 15 back is the first
    return {
        {"end marker 00", {0xC0, 0x00}, {}},
        {"end marker 01", {0xC0, 0x01}, {}},
        {"abc three times", {0x13, 0x61, 0x62, 0x63, 0x03, 0x18, 0x00},
         {0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63}},
        {"repeat uses the long offset", {0x24, 0x78, 0x79, 0x02, 0xE1, 0xA0, 0x07, 0xC0, 0x00},
         {0x78, 0x79, 0x78, 0x79, 0x78, 0x79, 0x00, 0x78, 0x79, 0x00, 0x79, 0x00}},
        {"offset 1 length 5", Stream().Bits("0").Byte(0x41).Bits("10 01").Byte(1).Bits("01").End().out,
         Bytes(6, 0x41)},
        {"offset 127 adds 2", Stream().Literals(127).Bits("10 01").Byte(127).Bits("00").End().out,
         CorpusJoin(Range(0, 127), Range(0, 4))},
        {"offset 128 adds nothing", Stream().Literals(128).Bits("10 01").Byte(128).Bits("00").End().out,
         CorpusJoin(Range(0, 128), Range(0, 2))},
        {"offset 256 takes G 4", Stream().Literals(256).Bits("10 1000").Byte(0).Bits("01").End().out,
         CorpusJoin(Range(0, 256), Range(0, 3))},
        {"near byte 15 back", Stream().Literals(15).Bits("111 1111").End().out, near15},
        {"near byte 0 on empty output", Stream().Bits("111 0000").End().out, Bytes{0}},
        {"short match length 3", Stream().Literals(4, 10).Bits("110").Byte(4 << 1 | 1).End().out,
         Bytes{10, 11, 12, 13, 10, 11, 12}},
        {"short match overlapping", Stream().Literals(1, 7).Bits("110").Byte(1 << 1 | 1).End().out,
         Bytes{7, 7, 7, 7}},
        {"period 3 long run",
         Stream().Literals(3, 1).Bits("10 01").Byte(3).Bits("10 11 10 10 00").Literals(10, 100).End().out,
         [] {
             Bytes b;
             for (int i = 0; i < 3 + 40 + 2; i++) b.push_back(uint8_t(1 + i % 3));
             return CorpusJoin(b, Range(100, 10));
         }()},
        {"period 9 long run",
         Stream().Literals(9, 1).Bits("10 01").Byte(9).Bits("10 11 10 10 00").Literals(10, 100).End().out,
         [] {
             Bytes b;
             for (int i = 0; i < 9 + 40 + 2; i++) b.push_back(uint8_t(1 + i % 9));
             return CorpusJoin(b, Range(100, 10));
         }()},
    };
}

TEST(Depack, ValidStreamsExpandExactly)
{
    for (const ValidCase& c : ValidCases()) {
        SCOPED_TRACE(c.what);
        std::vector<Result> results = {RunPlain(c.stream, uint32_t(c.expected.size()))};
        for (const FastBuild& build : FastBuilds()) results.push_back(RunFast(c.stream, uint32_t(c.expected.size()), build.depack));
        for (const Result& r : results) {
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.output, c.expected);
        }
    }
}

// The long match has offset 2 and copies 4, the short one (byte 0x07) has offset 3 and copies 3,
// and the repeat copies 2 from 2 back, so a short match leaves the kept offset alone. In all 2 + 4
// + 1 + 3 + 2 = 12 bytes.
TEST(Depack, PlainCountsTheTokens)
{
    // Two literals, a long match, a near byte, a short match, a repeat.
    const Bytes stream = {0x24, 0x78, 0x79, 0x02, 0xE1, 0xA0, 0x07, 0xC0, 0x00};
    Bytes out(12);
    DepackCounts counts{};
    const char* error = nullptr;
    ASSERT_TRUE(DepackPlain(stream.data(), uint32_t(stream.size()), out.data(), 12, &error, &counts));
    EXPECT_EQ(counts.literals, 2u);
    EXPECT_EQ(counts.longs, 1u);
    EXPECT_EQ(counts.nears, 1u);
    // The end marker starts with 110 too but is not counted as a short match.
    EXPECT_EQ(counts.shorts, 1u);
    EXPECT_EQ(counts.repeats, 1u);
}

struct BadCase {
    const char* what;
    Bytes stream;
    uint32_t size;
    const char* error;  // a word of the message
};

// Where the source is at fault, the size leaves room for the copy: offset 3 after two literals
// would copy 2 + 2 bytes, so size 6 rules out the message about writing past.
std::vector<BadCase> BadCases()
{
    Bytes number;  // G with 40 bits below its leading 1
    {
        Stream s;
        s.Bits("10");
        // Each pair adds a 1 bit and says that more follow. The closing 00 ends the number
        // properly, so its value is at fault and not its form.
        for (int i = 0; i < 40; i++) s.Bits("11");
        s.Bits("00");
        number = s.out;
    }
    // Five bytes: tag 0x18, the literals 0, 1, 2 and the marker's 0. Without the last two, the
    // third literal has no byte.
    Bytes ended = Stream().Literals(3).End().out;
    // In "far offset" the bits 1111111100 make G 62, so the offset is (62 - 3) * 256 = 15104 with
    // only two bytes written.
    return {
        {"no bytes at all", {}, 0, "reads past"},
        {"literal byte missing", {0x00}, 1, "reads past"},
        {"offset byte missing", Stream().Literals(2).Bits("10 01").out, 9, "reads past"},
        {"end marker byte missing", Stream().Literals(2).Bits("110").out, 2, "reads past"},
        {"no end marker", Stream().Literals(2).out, 2, "reads past"},
        {"stream cut in the middle", Bytes(ended.begin(), ended.end() - 2), 3, "reads past"},
        {"literal past the size", Stream().Literals(3).End().out, 2, "writes past"},
        {"long match past the size", Stream().Literals(1).Bits("10 01").Byte(1).Bits("1000").End().out, 4,
         "writes past"},
        {"short match past the size", Stream().Literals(2).Bits("110").Byte(1 << 1 | 1).End().out, 4,
         "writes past"},
        {"near byte past the size", Stream().Literals(2).Bits("111 0001").End().out, 2, "writes past"},
        {"long match before the start", Stream().Literals(2).Bits("10 01").Byte(3).Bits("00").End().out, 6,
         "before the start"},
        {"offset 0", Stream().Literals(2).Bits("10 01").Byte(0).Bits("00").End().out, 6, "before the start"},
        {"far offset", Stream().Literals(2).Bits("10 1111111100").Byte(0).Bits("00").End().out, 6,
         "before the start"},
        {"short match before the start", Stream().Literals(2).Bits("110").Byte(3 << 1).End().out, 4,
         "before the start"},
        {"near byte before the start", Stream().Literals(2).Bits("111 0011").End().out, 3, "before the start"},
        {"repeat first", Stream().Literals(4).Bits("10 00 00").End().out, 6, "repeats"},
        {"repeat after a short match only", Stream().Literals(4).Bits("110").Byte(2 << 1).Bits("10 00 00").End().out,
         8, "repeats"},
        {"ends early", Stream().Literals(3).End().out, 4, "ends before"},
        {"number too large", number, 100, "too large"},
    };
}

TEST(Depack, CorruptStreamsAreRefusedWithTheirReason)
{
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.what);
        Result plain = RunPlain(c.stream, c.size);
        uint32_t lead;
        EXPECT_FALSE(DepackLead(c.stream.data(), uint32_t(c.stream.size()), c.size, &lead));
        for (const FastBuild& build : FastBuilds()) {
            Result fast = RunFast(c.stream, c.size, build.depack);
            EXPECT_FALSE(fast.ok) << build.name;
            EXPECT_NE(fast.error.find(c.error), std::string::npos) << build.name << ": " << fast.error;
            EXPECT_EQ(fast.error, plain.error) << build.name;
        }
    }
}

TEST(Depack, FatalFormNamesTheEntry)
{
    // Clears earlier boxes, so the one counted below comes from this call.
    HeadlessReset();
    const Bytes stream = {0x00};
    uint8_t out[1];
    try {
        Depack(stream.data(), 1, out, 1, "tune01.it");
        FAIL() << "Depack returned";
    } catch (const HeadlessExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(Headless.boxes.size(), 1u);
    EXPECT_NE(Headless.boxes[0].text.find("tune01.it"), std::string::npos);
    EXPECT_NE(Headless.boxes[0].text.find("reads past"), std::string::npos);
}

// Random bytes walk every branch of the reader, mostly into one error or another: the
// fast depacker must reach the same verdict as the plain one.
TEST(Depack, FastAgreesWithPlainOnRandomStreams)
{
    CorpusRandom r{99};
    for (int round = 0; round < 20000; round++) {
        Bytes stream(1 + r.Below(64));
        for (uint8_t& b : stream) b = uint8_t(r.Next());
        if (round % 2) stream[0] &= 0x1F;  // a few literals first, so copies have a source
        uint32_t size = r.Below(300);
        Result plain = RunPlain(stream, size);
        uint32_t lead;
        ASSERT_EQ(DepackLead(stream.data(), uint32_t(stream.size()), size, &lead), plain.ok) << round;
        for (const FastBuild& build : FastBuilds()) {
            Result fast = RunFast(stream, size, build.depack);
            ASSERT_EQ(fast.ok, plain.ok) << build.name << " " << round;
            ASSERT_EQ(fast.error, plain.error) << build.name << " " << round;
            if (plain.ok) {
                ASSERT_EQ(fast.output, plain.output) << build.name << " " << round;
            }
        }
    }
}

// Runs of literals, which come as tag bytes of eight (copied eight bytes at a time, two
// tags at once), then a near byte and a match: at every length around those strides, cut
// short at every byte and with every output size near the right one, the fast depacker
// reaches the plain one's verdict at the same byte, and the same output.
TEST(Depack, FastAgreesWithPlainOnRunsOfLiteralTags)
{
    for (int count = 0; count <= 70; count++) {
        Stream s;
        s.Literals(count, 1);
        if (count) s.Bits("111 0001").Bits("110").Byte(uint8_t(1 << 1 | 1));
        s.End();
        const uint32_t written = uint32_t(count + (count ? 4 : 0));
        for (size_t cut = 0; cut <= s.out.size(); cut++) {
            Bytes stream(s.out.begin(), s.out.begin() + long(cut));
            for (uint32_t size : {written, written + 1, written ? written - 1 : 0u, written / 2}) {
                Result plain = RunPlain(stream, size);
                for (const FastBuild& build : FastBuilds()) {
                    Result fast = RunFast(stream, size, build.depack);
                    ASSERT_EQ(fast.ok, plain.ok) << build.name << " " << count << " " << cut << " " << size;
                    ASSERT_EQ(fast.error, plain.error) << build.name << " " << count << " " << cut << " " << size;
                    if (plain.ok) {
                        ASSERT_EQ(fast.output, plain.output) << build.name << " " << count;
                    }
                }
            }
        }
    }
}

// Valid streams of random tokens: every offset from 1 up and lengths that reach the
// end of the buffer, so the block copies meet their edges.
TEST(Depack, FastAgreesWithPlainOnRandomValidTokens)
{
    CorpusRandom r{2024};
    for (int round = 0; round < 3000; round++) {
        Stream s;
        // Follows the depacker's output position: it bounds the offsets and ends up as the exact
        // buffer size.
        size_t written = 0;
        bool haveLong = false;
        int tokens = 1 + int(r.Below(40));
        // Writes the bits below the leading 1, highest first, each after its flag: 5 becomes 10
        // 01. The value must be at least 2, since __builtin_clz is undefined for 0 and 1 would
        // write nothing.
        auto number = [&](uint32_t value) {
            int top = 31 - __builtin_clz(value);
            for (int k = top - 1; k >= 0; k--) {
                s.Bits(k > 0 ? "1" : "0");
                s.Bits((value >> k) & 1 ? "1" : "0");
            }
        };
        for (int t = 0; t < tokens; t++) {
            // Copies need a source, so the first token is a literal.
            uint32_t kind = written == 0 ? 0 : r.Below(5);
            if (kind == 0) {
                s.Bits("0").Byte(uint8_t(r.Next()));
                written++;
            } else if (kind == 1) {
                uint32_t v = r.Below(uint32_t(written < 15 ? written : 15) + 1);
                s.Bits("111");
                for (int k = 3; k >= 0; k--) s.Bits((v >> k) & 1 ? "1" : "0");
                written++;
            } else if (kind == 2) {
                // Offsets stop at 127 because the byte also holds the length bit: 127 << 1 | 1 is
                // 255.
                uint32_t offset = 1 + r.Below(uint32_t(written < 127 ? written : 127));
                uint32_t extra = r.Below(2);
                s.Bits("110").Byte(uint8_t(offset << 1 | extra));
                written += 2 + extra;
            } else if (kind == 3 || !haveLong) {
                // Kind 4 comes here too until a long match has left an offset to repeat.
                uint32_t offset = 1 + r.Below(uint32_t(written));
                uint32_t length = 2 + r.Below(r.Below(4) == 0 ? 400 : 20);
                s.Bits("10");
                number(3 + (offset >> 8));
                s.Byte(uint8_t(offset & 0xFF));
                number(length);
                // Counts the 2 bytes that offsets up to 127 add; without them the buffer would be
                // too small.
                written += offset <= 127 ? length + 2 : length;
                haveLong = true;
            } else {
                uint32_t length = 2 + r.Below(r.Below(4) == 0 ? 400 : 20);
                s.Bits("10 00");
                number(length);
                // A repeat copies just length bytes, even when the kept offset is 127 or less.
                written += length;
            }
        }
        s.End();
        Result plain = RunPlain(s.out, uint32_t(written));
        ASSERT_TRUE(plain.ok) << round << " " << plain.error;
        for (const FastBuild& build : FastBuilds()) {
            Result fast = RunFast(s.out, uint32_t(written), build.depack);
            ASSERT_TRUE(fast.ok) << build.name << " " << round << " " << fast.error;
            ASSERT_EQ(fast.output, plain.output) << build.name << " " << round;
        }
    }
}

// The packer's streams of each kind of data the archive holds, long enough that every
// path of the fast reader runs far from the buffers' ends as well as near them.
TEST(Depack, EveryBuildExpandsTheCorpus)
{
    const std::vector<Bytes> corpus = {CorpusText(64 * 1024), CorpusGradient(), CorpusModule(),
                                       CorpusNoise(16 * 1024)};
    // The source data is the reference here, so no plain run is needed.
    for (const Bytes& data : corpus) {
        const Bytes packed = Pack(data.data(), data.size());
        for (const FastBuild& build : FastBuilds()) {
            Result fast = RunFast(packed, uint32_t(data.size()), build.depack);
            ASSERT_TRUE(fast.ok) << build.name << " " << fast.error;
            ASSERT_EQ(fast.output, data) << build.name;
        }
    }
}

// Expanded over its own packed bytes, placed lead + slack into the buffer, a stream gives
// the bytes it gives into a buffer of its own: for data that packs evenly, and for data
// whose packed start lets the output run far ahead of the input before bytes that hardly
// pack, where the lead is far beyond the difference of the two sizes. Placed at only
// that difference, the latter is overwritten before it is read.
TEST(Depack, ExpandsOverItsOwnPackedBytesFromItsLead)
{
    struct Case {
        const char* what;
        Bytes data;
        bool runsAhead;  // the lead is well beyond size - packed
    };
    const std::vector<Case> cases = {
        {"text", CorpusText(64 * 1024), false},
        {"module", CorpusModule(), false},
        {"noise", CorpusNoise(40000), false},
        {"zeros", Bytes(50000, 0), false},
        {"zeros, then noise", CorpusJoin(Bytes(60000, 0), CorpusNoise(160000)), true},
        {"text, then noise", CorpusJoin(CorpusText(40000), CorpusNoise(160000)), true},
        {"noise, then zeros", CorpusJoin(CorpusNoise(30000), Bytes(60000, 0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes packed = Pack(c.data.data(), c.data.size());
        const uint32_t size = uint32_t(c.data.size()), packedSize = uint32_t(packed.size());
        uint32_t lead = 0;
        ASSERT_TRUE(DepackLead(packed.data(), packedSize, size, &lead));
        const int64_t ahead = int64_t(size) - int64_t(packedSize);  // where the output ends up ahead
        EXPECT_GE(int64_t(lead), ahead);
        if (c.runsAhead) {
            EXPECT_GT(int64_t(lead), ahead + 8000);
        }
        for (const FastBuild& build : FastBuilds()) {
            size_t start = size_t(lead) + DepackInPlaceSlack;
            Bytes buffer(std::max(size_t(size), start + packedSize));
            std::copy(packed.begin(), packed.end(), buffer.begin() + ptrdiff_t(start));
            const char* error = nullptr;
            ASSERT_TRUE(build.depack(buffer.data() + start, packedSize, buffer.data(), size, &error))
                << build.name << " " << error;
            EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), buffer.begin())) << build.name;
            if (c.runsAhead) {
                start = size_t(std::max<int64_t>(ahead, 0)) + DepackInPlaceSlack;
                Bytes tight(std::max(size_t(size), start + packedSize));
                std::copy(packed.begin(), packed.end(), tight.begin() + ptrdiff_t(start));
                bool ok = build.depack(tight.data() + start, packedSize, tight.data(), size, &error);
                EXPECT_FALSE(ok && std::equal(c.data.begin(), c.data.end(), tight.begin())) << build.name;
            }
        }
    }
}

}  // namespace
