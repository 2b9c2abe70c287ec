// The row copies and the scaled picture that draw into a window's pixels: every path
// against its plain twin, byte for byte, and the plain twins against what scaling by
// nearest pixel means; nothing written outside what is drawn, at any placement.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rowcopy.h"

namespace {

typedef void (*RepeatFn)(const uint32_t*, uint32_t*, int32_t, int32_t);
typedef void (*StreamFn)(const uint32_t*, uint32_t*, int32_t);

constexpr uint32_t Canary = 0xDEADBEEFu;
constexpr int32_t Guard = 8;  // canary pixels on each side of the destination row

// Source pixel i: all different, top byte set too.
uint32_t SourcePixel(size_t i)
{
    return uint32_t(i * 0x9E3779B1u) ^ 0x01000000u;
}

// The destination after copy wrote count * factor pixels of count source pixels at
// source offset from, into destination offset to (both in pixels, so every alignment
// is met), guards included.
template <typename Copy>
std::vector<uint32_t> CopyRow(Copy copy, int32_t count, int32_t factor, int32_t from, int32_t to)
{
    std::vector<uint32_t> source(size_t(count + from) + 1);
    for (size_t i = 0; i < source.size(); i++) source[i] = SourcePixel(i);
    std::vector<uint32_t> destination(size_t(count) * size_t(factor) + size_t(to) + 2 * Guard, Canary);
    copy(source.data() + from, destination.data() + Guard + to, count, factor);
    return destination;
}

TEST(RowCopy, EveryPathGivesThePlainTwinsBytes)
{
    const RepeatFn repeats[] = {RepeatPixelsSse2, RepeatPixels};
    const StreamFn streams[] = {StreamPixelsSse2, StreamPixels};
    auto stream = [](StreamFn fn) {
        return [fn](const uint32_t* from, uint32_t* to, int32_t count, int32_t) { fn(from, to, count); };
    };
    for (int32_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 512})
        for (int32_t from : {0, 1, 3})
            for (int32_t to : {0, 1, 2, 3}) {
                for (int32_t factor : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16}) {
                    std::vector<uint32_t> plain = CopyRow(RepeatPixelsPlain, count, factor, from, to);
                    for (RepeatFn path : repeats)
                        ASSERT_EQ(CopyRow(path, count, factor, from, to), plain)
                            << "repeat: factor " << factor << ", " << count << " pixels, source +" << from
                            << ", destination +" << to;
                }
                std::vector<uint32_t> plain = CopyRow(stream(StreamPixelsPlain), count, 1, from, to);
                for (StreamFn path : streams)
                    ASSERT_EQ(CopyRow(stream(path), count, 1, from, to), plain)
                        << "stream: " << count << " pixels, source +" << from << ", destination +" << to;
                StreamDone();
            }
}

TEST(RowCopy, PlainTwinsRepeatEachPixelAndWriteNothingElse)
{
    for (int32_t factor : {1, 2, 3, 5}) {
        const int32_t count = 7, to = 1;
        std::vector<uint32_t> got = CopyRow(RepeatPixelsPlain, count, factor, 0, to);
        std::vector<uint32_t> streamed =
            CopyRow([](const uint32_t* s, uint32_t* d, int32_t n, int32_t) { StreamPixelsPlain(s, d, n); }, count,
                    factor, 0, to);
        for (size_t i = 0; i < got.size(); i++) {
            int64_t at = int64_t(i) - Guard - to;  // pixel of the scaled row, or outside it
            uint32_t want = at >= 0 && at < int64_t(count) * factor ? SourcePixel(size_t(at / factor)) : Canary;
            ASSERT_EQ(got[i], want) << "factor " << factor << ", destination pixel " << at;
            // the stream writes count pixels unrepeated
            uint32_t once = at >= 0 && at < count ? SourcePixel(size_t(at)) : Canary;
            if (factor == 1) {
                ASSERT_EQ(streamed[i], once) << "stream, pixel " << at;
            }
        }
    }
}

// A picture of distinct pixels, rows pitch apart (wider than the picture).
struct Picture {
    int32_t width, height, pitch;
    std::vector<uint8_t> bytes;
    uint32_t At(int32_t x, int32_t row) const
    {
        uint32_t pixel;
        memcpy(&pixel, bytes.data() + size_t(row) * size_t(pitch) + size_t(x) * 4, 4);
        return pixel;
    }
};

Picture MakePicture(int32_t width, int32_t height)
{
    Picture picture{width, height, width * 4 + 12, {}};
    picture.bytes.resize(size_t(picture.pitch) * size_t(height));
    for (size_t i = 0; i < picture.bytes.size() / 4; i++) {
        uint32_t pixel = SourcePixel(i);
        memcpy(picture.bytes.data() + i * 4, &pixel, 4);
    }
    return picture;
}

struct Target {
    int32_t width, height;
    std::vector<uint32_t> pixels;  // a guard row above and below, a guard column left and right
    PixelRows Rows()
    {
        return PixelRows{reinterpret_cast<uint8_t*>(pixels.data() + (width + 2) + 1), width, height, (width + 2) * 4};
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y + 1) * size_t(width + 2) + size_t(x + 1)]; }
};

Target MakeTarget(int32_t width, int32_t height)
{
    return Target{width, height, std::vector<uint32_t>(size_t(width + 2) * size_t(height + 2), Canary)};
}

struct ScaleCase {
    const char* name;
    int32_t targetW, targetH;
    PixelRect source, destination;
    bool bottomUp;
};

const ScaleCase ScaleCases[] = {
    {"1:1, the whole target", 64, 48, {0, 0, 64, 48}, {0, 0, 64, 48}, false},
    {"1:1, bottom-up", 64, 48, {0, 0, 64, 48}, {0, 0, 64, 48}, true},
    {"2x centred", 150, 110, {0, 0, 64, 48}, {11, 7, 128, 96}, true},
    {"3x at an odd place", 200, 150, {0, 0, 64, 48}, {5, 3, 192, 144}, false},
    {"5x", 330, 250, {0, 0, 64, 48}, {1, 1, 320, 240}, false},
    {"part of the picture, 2x", 100, 100, {8, 4, 40, 30}, {9, 9, 80, 60}, true},
    {"scaled down, the aspect kept", 50, 50, {0, 0, 64, 48}, {0, 6, 50, 37}, false},
    {"not a whole factor", 100, 60, {0, 0, 64, 48}, {2, 0, 80, 60}, true},
    {"2x, partly outside the target", 100, 80, {0, 0, 64, 48}, {-10, -5, 128, 96}, false},
    {"outside altogether", 40, 40, {0, 0, 64, 48}, {50, 50, 128, 96}, false},
    {"an empty destination", 40, 40, {0, 0, 64, 48}, {0, 0, 0, 0}, false},
    {"5x past the caches (streamed)", 2566, 1924, {0, 0, 512, 384}, {3, 2, 2560, 1920}, true},
};

TEST(ScalePicture, EveryPlaceGivesThePlainTwinsBytes)
{
    Picture picture = MakePicture(512, 384);
    for (const ScaleCase& c : ScaleCases) {
        Target plain = MakeTarget(c.targetW, c.targetH), fast = MakeTarget(c.targetW, c.targetH);
        ScalePicturePlain(picture.bytes.data(), picture.pitch, c.bottomUp, c.source, plain.Rows(), c.destination);
        ScalePicture(picture.bytes.data(), picture.pitch, c.bottomUp, c.source, fast.Rows(), c.destination);
        EXPECT_EQ(fast.pixels, plain.pixels) << c.name;
    }
}

// Each target pixel of the destination shows the source pixel nearest pixel scaling
// puts there (the picture's top row first, whichever way its rows lie), and nothing
// outside the destination (or the target) is written.
TEST(ScalePicture, PlainTwinShowsTheNearestSourcePixelAndWritesNothingElse)
{
    Picture picture = MakePicture(512, 384);
    for (const ScaleCase& c : ScaleCases) {
        Target target = MakeTarget(c.targetW, c.targetH);
        ScalePicturePlain(picture.bytes.data(), picture.pitch, c.bottomUp, c.source, target.Rows(), c.destination);
        for (int32_t y = -1; y <= c.targetH; y++)
            for (int32_t x = -1; x <= c.targetW; x++) {
                int32_t dx = x - c.destination.x, dy = y - c.destination.y;
                bool drawn = x >= 0 && y >= 0 && x < c.targetW && y < c.targetH && dx >= 0 && dy >= 0 &&
                             dx < c.destination.w && dy < c.destination.h;
                uint32_t want = Canary;
                if (drawn) {
                    int32_t sx = c.source.x + dx * c.source.w / c.destination.w;
                    int32_t fromTop = dy * c.source.h / c.destination.h;
                    int32_t row = c.bottomUp ? c.source.y + c.source.h - 1 - fromTop : c.source.y + fromTop;
                    want = picture.At(sx, row);
                }
                ASSERT_EQ(target.At(x, y), want) << c.name << ", target pixel " << x << "," << y;
            }
    }
}

TEST(ScalePicture, FillAroundBlackensAllButTheInnerRectangle)
{
    const PixelRect inners[] = {{10, 5, 20, 10}, {0, 0, 40, 30}, {-5, -5, 20, 20}, {35, 25, 20, 20}, {0, 0, 0, 0}};
    for (const PixelRect& inner : inners) {
        Target target = MakeTarget(40, 30);
        for (int32_t y = 0; y < 30; y++)
            for (int32_t x = 0; x < 40; x++) target.pixels[size_t(y + 1) * 42 + size_t(x + 1)] = 0x00ABCDEFu;
        FillAround(target.Rows(), inner);
        for (int32_t y = -1; y <= 30; y++)
            for (int32_t x = -1; x <= 40; x++) {
                bool outside = x < 0 || y < 0 || x >= 40 || y >= 30;
                bool in = x >= inner.x && y >= inner.y && x < inner.x + inner.w && y < inner.y + inner.h;
                uint32_t want = outside ? Canary : in ? 0x00ABCDEFu : 0u;
                ASSERT_EQ(target.At(x, y), want) << "inner " << inner.x << "," << inner.y << " " << inner.w << "x"
                                                 << inner.h << ", pixel " << x << "," << y;
            }
    }
}

}  // namespace
