// The repeated-pixel row copy: every path against the plain twin, byte for byte, and
// the plain twin against what scaling a row by a whole factor means; nothing written
// outside the row, at any placement of the two rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/rowcopy.h"

namespace {

typedef void (*RepeatFn)(const uint32_t*, uint32_t*, int32_t, int32_t);

constexpr uint32_t Canary = 0xDEADBEEFu;
constexpr int32_t Guard = 8;  // canary pixels on each side of the destination row

// Source pixel i: all different, top byte set too.
uint32_t SourcePixel(size_t i)
{
    return uint32_t(i * 0x9E3779B1u) ^ 0x01000000u;
}

// The destination after fn copied count source pixels at source offset from, into
// destination offset to (both in pixels, so every alignment is met), guards included.
std::vector<uint32_t> CopyRow(RepeatFn fn, int32_t count, int32_t factor, int32_t from, int32_t to)
{
    std::vector<uint32_t> source(size_t(count + from) + 1);
    for (size_t i = 0; i < source.size(); i++) source[i] = SourcePixel(i);
    std::vector<uint32_t> destination(size_t(count) * size_t(factor) + size_t(to) + 2 * Guard, Canary);
    fn(source.data() + from, destination.data() + Guard + to, count, factor);
    return destination;
}

TEST(RepeatPixels, EveryPathGivesThePlainTwinsBytes)
{
    const RepeatFn paths[] = {RepeatPixelsSse2, RepeatPixels};
    for (int32_t factor : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16})
        for (int32_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 512})
            for (int32_t from : {0, 1, 3})
                for (int32_t to : {0, 1, 2, 3}) {
                    std::vector<uint32_t> plain = CopyRow(RepeatPixelsPlain, count, factor, from, to);
                    for (RepeatFn path : paths)
                        ASSERT_EQ(CopyRow(path, count, factor, from, to), plain)
                            << "factor " << factor << ", " << count << " pixels, source +" << from
                            << ", destination +" << to;
                }
}

TEST(RepeatPixels, PlainTwinRepeatsEachPixelAndWritesNothingElse)
{
    for (int32_t factor : {1, 2, 3, 5}) {
        const int32_t count = 7, to = 1;
        std::vector<uint32_t> got = CopyRow(RepeatPixelsPlain, count, factor, 0, to);
        for (size_t i = 0; i < got.size(); i++) {
            int64_t at = int64_t(i) - Guard - to;  // pixel of the scaled row, or outside it
            uint32_t want = at >= 0 && at < int64_t(count) * factor ? SourcePixel(size_t(at / factor)) : Canary;
            ASSERT_EQ(got[i], want) << "factor " << factor << ", destination pixel " << at;
        }
    }
}

}  // namespace
