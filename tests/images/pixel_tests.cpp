// The fade table, the whole-target operations and the clipped blits; every SIMD
// variant against its plain twin over random rectangles and pixels.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "images/drawtarget.h"
#include "images/pixels.h"
#include "images/pixels_internal.h"

namespace {

// Every path of the program's table, and the dispatch the program itself goes through.
struct Variant {
    const char* name;
    const PixelPath* path;  // nullptr: the operations of pixels.h
    // With a path the call goes through the Via form, which runs that one table entry; without one
    // it goes through the program's own dispatch. Tests can therefore treat both alike.
    void add(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, uint32_t* dst) const
    {
        if (path) BlitAddVia(*path, x, y, w, h, src, dst);
        else BlitAdd(x, y, w, h, src, dst);
    }
    void alpha(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, const uint8_t* map,
               uint32_t* dst) const
    {
        if (path) BlitAlphaAddVia(*path, x, y, w, h, src, map, dst);
        else BlitAlphaAdd(x, y, w, h, src, map, dst);
    }
    void fade(uint32_t* pixels, int row) const
    {
        if (path) FadePixelsVia(*path, pixels, row);
        else FadePixels(pixels, row);
    }
    void faded(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* shade, const uint32_t* colours,
               uint32_t* dst) const
    {
        if (path) BlitAddFadedVia(*path, x, y, w, h, shade, colours, dst);
        else BlitAddFaded(x, y, w, h, shade, colours, dst);
    }
};

const std::vector<Variant> Variants = [] {
    std::vector<Variant> variants;
    // The reference in the loop matters: the address kept is that of the table entry, where a copy
    // would be gone after each pass.
    for (const PixelPath& path : PixelPaths) variants.push_back({path.name, &path});
    variants.push_back({"dispatched", nullptr});
    return variants;
}();

// The dispatched variant carries no requirement of its own. A path that needs AVX2 is skipped on a
// processor without it, where its instructions would fault.
bool Usable(const Variant& v) { return !v.path || !v.path->needsAvx2 || CpuHasAvx2(); }

// Spare pixels after the target, which no operation may touch.
constexpr size_t Guard = 64;
constexpr uint32_t GuardValue = 0xDEADBEEFu;

// Besides making the pixels this sets the global draw target, whose size the operations and the
// reference loops go by, so it has to be called before them and with the size under test. The
// contents are random but fixed by the seed. Comparing the whole vector also checks the spare
// pixels.
std::vector<uint32_t> Target(int width, int height, uint32_t seed)
{
    SetDrawTarget(width, height, height);
    std::vector<uint32_t> pixels(size_t(width) * height + Guard, GuardValue);
    std::mt19937 random(seed);
    for (size_t i = 0; i < size_t(width) * height; i++) pixels[i] = random();
    return pixels;
}

bool GuardIntact(const std::vector<uint32_t>& pixels)
{
    for (size_t i = pixels.size() - Guard; i < pixels.size(); i++)
        if (pixels[i] != GuardValue) return false;
    return true;
}

// k = 0 is the lowest byte, blue; k = 3 is the top byte, which holds no colour.
uint8_t Byte(uint32_t p, int k) { return uint8_t(p >> (8 * k)); }

// The blits as one loop over source pixels, each kept when it lands on the target:
// a reference independent of the clipping arithmetic.
void ReferenceBlit(int x, int y, int w, int h, const uint32_t* src, const uint8_t* alpha, uint32_t* dst)
{
    for (int sy = 0; sy < h; sy++)
        for (int sx = 0; sx < w; sx++) {
            long dx = long(x) + sx, dy = long(y) + sy;
            if (dx < 0 || dy < 0 || dx >= TargetWidth || dy >= TargetHeight) continue;
            uint32_t s = src[sy * w + sx];
            uint32_t& d = dst[dy * TargetWidth + dx];
            uint32_t result = 0;
            for (int k = 0; k < 4; k++) {
                int add = Byte(s, k);
                // Without an alpha map all four bytes are added, the top one included. With one,
                // the top byte of the target stays and the others gain s * a / 256 rounded down:
                // 0x80 at alpha 128 adds 16384 >> 8 = 64.
                if (alpha) add = k == 3 ? 0 : (add * alpha[sy * w + sx]) >> 8;
                result |= uint32_t(std::min(255, Byte(d, k) + add)) << (8 * k);
            }
            d = result;
        }
}

// BlitAddFaded the same way: each row's colour through the FadeTable row of each
// pixel's grey level, added where it lands on the target.
void ReferenceFaded(int x, int y, int w, int h, const uint8_t* shade, const uint32_t* colours, uint32_t* dst)
{
    for (int sy = 0; sy < h; sy++)
        for (int sx = 0; sx < w; sx++) {
            long dx = long(x) + sx, dy = long(y) + sy;
            if (dx < 0 || dy < 0 || dx >= TargetWidth || dy >= TargetHeight) continue;
            // The grey level picks a row of 256 entries and the colour byte picks the entry in it,
            // so level 64 and value 4 read FadeTable[16388]. The table has to be built before this
            // runs.
            const uint8_t* fade = FadeTable + shade[sy * w + sx] * 256;
            uint32_t& d = dst[dy * TargetWidth + dx];
            uint32_t result = d & 0xFF000000u;
            for (int k = 0; k < 3; k++)
                result |= uint32_t(std::min(255, Byte(d, k) + fade[Byte(colours[sy], k)])) << (8 * k);
            d = result;
        }
}

}  // namespace

// ------------------------------------------------------------------ fade table

TEST(FadeTable, CheckValues)
{
    BuildFadeTable();
    // Rows below 128 darken: the entry is 64 * v / 127 rounded down, so v = 4 gives 256 / 127 = 2
    // and v = 255 gives 128.
    const uint8_t* row64 = FadeTable + 64 * 256;
    EXPECT_EQ(std::vector<uint8_t>(row64, row64 + 6), (std::vector<uint8_t>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(row64[127], 64);
    EXPECT_EQ(row64[255], 128);
    // Rows from 128 on move towards white: v = 2 gives 2 + 253 * 64 / 127 = 2 + 127 = 129.
    const uint8_t* row192 = FadeTable + 192 * 256;
    EXPECT_EQ(std::vector<uint8_t>(row192, row192 + 10),
              (std::vector<uint8_t>{128, 129, 129, 129, 130, 130, 131, 131, 132, 132}));
    EXPECT_EQ(row192[255], 255);
    // Row 0 is black and row 255 white, and the two middle rows 127 and 128 both leave a value as
    // it is.
    for (int v = 0; v < 256; v++) {
        EXPECT_EQ(FadeTable[0 * 256 + v], 0) << v;
        EXPECT_EQ(FadeTable[127 * 256 + v], v) << v;
        EXPECT_EQ(FadeTable[128 * 256 + v], v) << v;
        EXPECT_EQ(FadeTable[255 * 256 + v], 255) << v;
    }
}

TEST(FadeTable, IntegerFormulaExceptSevenEntriesOneBelow)
{
    BuildFadeTable();
    // All seven lie at v = 1, where 255 - v is 254, twice 127, and the formula divides without a
    // remainder. Row 148 gives 1 + 254 * 20 / 127 = 41 by formula, but the table holds 40.
    struct Odd {
        int row, value;
    } odd[] = {{148, 40}, {149, 42}, {164, 72}, {165, 74}, {180, 104}, {181, 106}, {244, 232}};
    for (const Odd& o : odd) EXPECT_EQ(FadeTable[o.row * 256 + 1], o.value) << o.row;
    int differ = 0;
    for (int r = 0; r < 256; r++)
        for (int v = 0; v < 256; v++) {
            int formula = r < 128 ? r * v / 127 : v + (255 - v) * (r - 128) / 127;
            int entry = FadeTable[r * 256 + v];
            if (entry == formula) continue;
            differ++;
            bool listed = false;
            for (const Odd& o : odd) listed |= o.row == r && v == 1 && entry == formula - 1;
            EXPECT_TRUE(listed) << "row " << r << " value " << v << " holds " << entry;
        }
    // Together with the listed check this means that all seven differ and no other entry does.
    EXPECT_EQ(differ, 7);
}

// ------------------------------------------------------------------ draw target

TEST(DrawTarget, PopPutsBackExactlyWhatPushReplaced)
{
    // A target whose rows lie 300 pixels apart, wider than its 256 pixels.
    SetDrawTarget(256, 292, RowOffsetCount);
    // Offsets that don't follow from the width show whether the old ones are truly saved: working
    // them out again from 256 would give other numbers.
    for (int y = 0; y < RowOffsetCount; y++) RowOffsets[y] = 300 * y;
    std::vector<int32_t> before(RowOffsets, RowOffsets + RowOffsetCount);

    SavedDrawTarget saved;
    PushDrawTarget(40, 10, 10, &saved);
    EXPECT_EQ(TargetWidth, 40);
    EXPECT_EQ(TargetHeight, 10);
    EXPECT_EQ(TargetPixelCount, 400u);
    for (int y = 0; y < 10; y++) EXPECT_EQ(RowOffsets[y], 40 * y) << y;
    EXPECT_EQ(RowOffsets[10], 3000);  // rows past the pushed ones are left alone

    PopDrawTarget(saved);
    EXPECT_EQ(TargetWidth, 256);
    EXPECT_EQ(TargetHeight, 292);
    EXPECT_EQ(TargetPixelCount, 256u * 292u);
    EXPECT_EQ(std::vector<int32_t>(RowOffsets, RowOffsets + RowOffsetCount), before);
}

// ------------------------------------------------------------------ whole-target operations

TEST(Pixels, CopyAndClearCoverExactlyTheTarget)
{
    // 33 is odd, so loops that take several pixels at a time have some left over in the total of
    // 231.
    std::vector<uint32_t> dst = Target(33, 7, 1);
    std::vector<uint32_t> src = Target(33, 7, 2);
    CopyPixels(src.data(), dst.data());
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + 33 * 7, dst.begin()));
    EXPECT_TRUE(GuardIntact(dst));
    for (uint32_t value : {0u, 0x00123456u, 0xFFFFFFFFu}) {
        ClearPixels(dst.data(), value);
        EXPECT_TRUE(std::all_of(dst.begin(), dst.begin() + 33 * 7, [&](uint32_t p) { return p == value; }));
        EXPECT_TRUE(GuardIntact(dst));
    }
}

TEST(Pixels, FadeRows)
{
    BuildFadeTable();
    // The top byte AB stays in every row. Row 64 turns FF into 128 and 80 into 64 and drops 01 to
    // 0. Row 148 hits one of the seven odd entries, 1 to 40, which is 0x28, so a variant that
    // computes the formula alone would give 29.
    struct Case {
        int row;
        uint32_t in, out;
    } cases[] = {
        {0, 0xAB01FF80u, 0xAB000000u},   {0, 0x00FFFFFFu, 0x00000000u},
        {64, 0xAB01FF80u, 0xAB008040u},  {64, 0x007F0102u, 0x00400001u},
        {127, 0xAB01FF80u, 0xAB01FF80u}, {128, 0xAB01FF80u, 0xAB01FF80u},
        {148, 0x00010101u, 0x00282828u}, {255, 0xAB01FF80u, 0xABFFFFFFu},
        {255, 0x00000000u, 0x00FFFFFFu},
    };
    for (const Variant& v : Variants) {
        if (!Usable(v)) continue;
        for (const Case& c : cases) {
            // 37 pixels, so every loop's tail takes part.
            std::vector<uint32_t> pixels = Target(37, 1, 0);
            std::fill(pixels.begin(), pixels.begin() + 37, c.in);
            v.fade(pixels.data(), c.row);
            for (int i = 0; i < 37; i++)
                ASSERT_EQ(pixels[i], c.out) << v.name << " row " << c.row << " pixel " << i;
            EXPECT_TRUE(GuardIntact(pixels)) << v.name;
        }
    }
}

TEST(Pixels, FadeVariantsGiveTheSameBytesForEveryRow)
{
    BuildFadeTable();
    // Three rows of each width give 3, 9, 24, 39 and 1545 pixels, so the counts fall on and beside
    // multiples of 8.
    for (int width : {1, 3, 8, 13, 515}) {
        std::vector<uint32_t> original = Target(width, 3, uint32_t(width));
        // Every byte value in every byte position, where the target is large enough.
        for (size_t i = 0; i < original.size() - Guard && i < 256; i++)
            original[i] = uint32_t(i) * 0x01010101u ^ uint32_t(i << 8);
        for (int row = 0; row < 256; row++) {
            std::vector<uint32_t> expected = original;
            FadePixelsVia(PixelPaths[0], expected.data(), row);  // the plain twin
            for (const Variant& v : Variants) {
                if (!Usable(v)) continue;
                // Fading works in place, so each variant starts from a fresh copy.
                std::vector<uint32_t> pixels = original;
                v.fade(pixels.data(), row);
                ASSERT_EQ(pixels, expected) << v.name << " row " << row << " width " << width;
            }
        }
    }
}

// ------------------------------------------------------------------ blits

TEST(Blit, RectanglesThatDrawNothing)
{
    const int width = 40, height = 30;
    std::vector<uint32_t> src(64 * 64, 0x01010101u);
    std::vector<uint8_t> alpha(64 * 64, 255);
    // Each case lies wholly outside the target or has no area. The extreme ones are about 32-bit
    // sums: INT32_MAX - 2 + 10 would wrap to a negative number, and a clip based on it could go
    // wrong. INT32_MIN has no positive counterpart, which matters when the columns cut off are
    // worked out as -x.
    struct Case {
        const char* what;
        int x, y, w, h;
    } cases[] = {
        {"x at the target width", width, 0, 10, 10},
        {"y at the target height", 0, height, 10, 10},
        {"x past the target width", width + 5, 0, 10, 10},
        {"x + w = 0", -10, 0, 10, 10},
        {"y + h = 0", 0, -10, 10, 10},
        {"x + w below 0", -20, 0, 10, 10},
        {"zero width", 5, 5, 0, 10},
        {"zero height", 5, 5, 10, 0},
        {"negative width", 5, 5, -3, 10},
        {"negative height", 5, 5, 10, -3},
        {"x + w past the 32-bit range", INT32_MAX - 2, 0, 10, 10},
        {"y + h past the 32-bit range", 0, INT32_MAX - 2, 10, 10},
        {"x at the bottom of the range", INT32_MIN, 0, 10, 10},
    };
    for (const Variant& v : Variants) {
        if (!Usable(v)) continue;
        for (const Case& c : cases) {
            std::vector<uint32_t> dst = Target(width, height, 3);
            // dst isn't refreshed between the three blits, because each is expected to leave it as
            // it was.
            std::vector<uint32_t> before = dst;
            v.add(c.x, c.y, c.w, c.h, src.data(), dst.data());
            EXPECT_EQ(dst, before) << v.name << ": " << c.what;
            v.alpha(c.x, c.y, c.w, c.h, src.data(), alpha.data(), dst.data());
            EXPECT_EQ(dst, before) << v.name << " alpha: " << c.what;
            v.faded(c.x, c.y, c.w, c.h, alpha.data(), src.data(), dst.data());
            EXPECT_EQ(dst, before) << v.name << " faded: " << c.what;
        }
    }
}

TEST(Blit, ClippedEdgesReadTheRightSourcePixels)
{
    const int width = 40, height = 30;
    const int w = 24, h = 16;
    std::vector<uint32_t> src(w * h);
    std::vector<uint8_t> alpha(w * h);
    // Source pixel 34 is column 10 of row 1 and holds 0x0A0101. The constant blue keeps every
    // source pixel above zero, so drawn pixels can be counted.
    for (int i = 0; i < w * h; i++) {
        src[i] = uint32_t(i % w) << 16 | uint32_t(i / w) << 8 | 0x01u;  // red = column, green = row
        alpha[i] = 255;
    }
    // At x = -10 source column 10 lands on target column 0 and 14 of 24 columns remain. At x = 30
    // the target's last column 39 shows source column 9, and 40 - 30 = 10 columns fit.
    struct Case {
        const char* what;
        int x, y;
        int dx, dy;    // a destination pixel that is drawn
        int sx, sy;    // the source pixel it must come from
        int runs, rows;  // how much is drawn
    } cases[] = {
        {"x = -10", -10, 3, 0, 3, 10, 0, 14, 16},
        {"y = -5", 2, -5, 2, 0, 0, 5, 24, 11},
        {"both negative", -7, -9, 0, 0, 7, 9, 17, 7},
        {"cut at the right edge", 30, 0, 39, 0, 9, 0, 10, 16},
        {"cut at the bottom edge", 0, 20, 0, 29, 0, 9, 24, 10},
    };
    for (const Variant& v : Variants) {
        if (!Usable(v)) continue;
        for (const Case& c : cases) {
            std::vector<uint32_t> dst(size_t(width) * height + Guard, GuardValue);
            SetDrawTarget(width, height, height);
            std::fill(dst.begin(), dst.begin() + width * height, 0u);
            v.add(c.x, c.y, w, h, src.data(), dst.data());
            EXPECT_EQ(dst[c.dy * width + c.dx], src[c.sy * w + c.sx]) << v.name << ": " << c.what;
            int drawn = 0;
            for (int i = 0; i < width * height; i++) drawn += dst[i] != 0;
            EXPECT_EQ(drawn, c.runs * c.rows) << v.name << ": " << c.what;
            EXPECT_TRUE(GuardIntact(dst)) << v.name << ": " << c.what;

            std::fill(dst.begin(), dst.begin() + width * height, 0u);
            v.alpha(c.x, c.y, w, h, src.data(), alpha.data(), dst.data());
            // Alpha 255 adds s - 1 for s >= 1: the same source pixel, one less per byte.
            uint32_t s = src[c.sy * w + c.sx];
            uint32_t expected = 0;
            for (int k = 0; k < 3; k++) expected |= uint32_t(Byte(s, k) ? Byte(s, k) - 1 : 0) << (8 * k);
            EXPECT_EQ(dst[c.dy * width + c.dx], expected) << v.name << " alpha: " << c.what;
            EXPECT_TRUE(GuardIntact(dst)) << v.name << " alpha: " << c.what;
        }
    }
}

TEST(Blit, AlphaMapIsReadFromTheSameColumnAndRow)
{
    const int width = 20, height = 20;
    const int w = 16, h = 12;
    std::vector<uint32_t> src(w * h, 0x00808080u);
    std::vector<uint8_t> alpha(w * h, 0);
    // At (-10, -5) this pixel lands on target pixel 0 and adds 128 * 128 >> 8 = 64. A map read
    // with the clipped rows or columns forgotten would leave pixel 0 dark or light another one.
    alpha[5 * w + 10] = 128;  // only source pixel (10, 5) adds anything
    for (const Variant& v : Variants) {
        if (!Usable(v)) continue;
        SetDrawTarget(width, height, height);
        std::vector<uint32_t> dst(width * height + Guard, GuardValue);
        std::fill(dst.begin(), dst.begin() + width * height, 0u);
        v.alpha(-10, -5, w, h, src.data(), alpha.data(), dst.data());
        EXPECT_EQ(dst[0], 0x00404040u) << v.name;
        for (int i = 1; i < width * height; i++) ASSERT_EQ(dst[i], 0u) << v.name << " pixel " << i;
    }
}

TEST(Blit, BytesSaturateAndTheTopByte)
{
    // A0 + 80 is 0x120 and stops at FF. With alpha 255, 0x10 becomes 4080 >> 8 = 0x0F, and FF
    // becomes FE, still enough to fill a byte that holds F0. The top byte takes part in the plain
    // add only.
    struct Case {
        const char* what;
        bool withAlpha;
        uint32_t d, s;
        uint8_t a;
        uint32_t out;
    } cases[] = {
        {"0x80 + 0xA0 in every byte, top included", false, 0xA0A0A0A0u, 0x80808080u, 0, 0xFFFFFFFFu},
        {"sums below 255 are exact", false, 0x01020304u, 0x10203040u, 0, 0x11223344u},
        {"alpha 255 adds s - 1", true, 0x00000000u, 0x00808080u, 255, 0x007F7F7Fu},
        {"alpha 128 adds half", true, 0x00000000u, 0x00808080u, 128, 0x00404040u},
        {"alpha 0 adds nothing", true, 0x12345678u, 0xFFFFFFFFu, 0, 0x12345678u},
        {"the top byte stays whatever the source holds", true, 0x5A000000u, 0xFF102030u, 255, 0x5A0F1F2Fu},
        {"alpha sums saturate", true, 0x00F0F0F0u, 0x00FFFFFFu, 255, 0x00FFFFFFu},
    };
    for (const Variant& v : Variants) {
        if (!Usable(v)) continue;
        for (const Case& c : cases) {
            // 19 pixels wide: the wide loops and every tail see the same values.
            const int w = 19;
            std::vector<uint32_t> dst = Target(w, 2, 0);
            std::fill(dst.begin(), dst.begin() + 2 * w, c.d);
            std::vector<uint32_t> src(2 * w, c.s);
            std::vector<uint8_t> alpha(2 * w, c.a);
            if (c.withAlpha)
                v.alpha(0, 0, w, 2, src.data(), alpha.data(), dst.data());
            else
                v.add(0, 0, w, 2, src.data(), dst.data());
            for (int i = 0; i < 2 * w; i++) ASSERT_EQ(dst[i], c.out) << v.name << ": " << c.what << " pixel " << i;
        }
    }
}

TEST(Blit, VariantsMatchTheReferenceOverRandomRectangles)
{
    // A fixed seed makes every run draw the same rectangles, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; round++) {
        int width = 1 + int(random() % 80), height = 1 + int(random() % 50);
        // Sizes start at -5, and the offsets reach about a full rectangle beyond each edge, so
        // that empty, clipped and wholly outside cases all come up.
        int w = int(random() % 100) - 5, h = int(random() % 70) - 5;
        int x = int(random() % (width + 2 * 100)) - 100;
        int y = int(random() % (height + 2 * 70)) - 70;
        int area = std::max(w, 0) * std::max(h, 0);
        // One spare element keeps the vectors from being empty when the area is 0.
        std::vector<uint32_t> src(size_t(area) + 1);
        std::vector<uint8_t> alpha(size_t(area) + 1);
        for (uint32_t& p : src) p = random();
        for (uint8_t& a : alpha) {
            uint32_t pick = random() % 8;
            // 0 and 255 get an eighth of the draws each, as the ends of the range would otherwise
            // be rare.
            a = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(random());
        }
        // Comes before the reference blits, which read the target size that it sets.
        std::vector<uint32_t> original = Target(width, height, random());
        std::vector<uint32_t> expectedAdd = original, expectedAlpha = original;
        ReferenceBlit(x, y, w, h, src.data(), nullptr, expectedAdd.data());
        ReferenceBlit(x, y, w, h, src.data(), alpha.data(), expectedAlpha.data());
        for (const Variant& v : Variants) {
            if (!Usable(v)) continue;
            std::vector<uint32_t> dst = original;
            v.add(x, y, w, h, src.data(), dst.data());
            ASSERT_EQ(dst, expectedAdd) << v.name << " at " << x << "," << y << " size " << w << "x" << h
                                        << " on " << width << "x" << height;
            dst = original;
            v.alpha(x, y, w, h, src.data(), alpha.data(), dst.data());
            ASSERT_EQ(dst, expectedAlpha) << v.name << " alpha at " << x << "," << y << " size " << w << "x"
                                          << h << " on " << width << "x" << height;
        }
    }
}

TEST(Blit, FadedVariantsMatchTheReferenceOverRandomRectangles)
{
    // The program's table: the SIMD forms compute its rows and take the table's own path
    // for colours with a byte of 1, where seven of its entries lie one below the formula.
    BuildFadeTable();
    std::mt19937 random(20261224);
    // Both ends, the middle where darkening turns to lightening, and the seven rows whose entry
    // for 1 is below the formula. A quarter of the grey levels is taken from here.
    const uint8_t greys[] = {0, 1, 126, 127, 128, 129, 148, 149, 164, 165, 180, 181, 244, 254, 255};
    for (int round = 0; round < 3000; round++) {
        int width = 1 + int(random() % 120), height = 1 + int(random() % 40);
        int w = int(random() % 140) - 5, h = int(random() % 50) - 5;
        int x = int(random() % (width + 2 * 140)) - 140;
        int y = int(random() % (height + 2 * 50)) - 50;
        std::vector<uint8_t> shade(size_t(std::max(w, 0)) * std::max(h, 0) + 1);
        std::vector<uint32_t> colours(size_t(std::max(h, 0)) + 1);
        for (uint8_t& g : shade) g = random() % 4 == 0 ? greys[random() % std::size(greys)] : uint8_t(random());
        for (uint32_t& c : colours) {
            c = random();
            // Clears one colour byte and sets the lowest bit of one. When both draws pick the same
            // byte it becomes exactly 1, the value at which the odd table entries lie, and random
            // bytes alone would reach it too seldom.
            if (random() % 4 == 0) c = (c & ~(0xFFu << (8 * (random() % 3)))) | (1u << (8 * (random() % 3)));
        }
        std::vector<uint32_t> original = Target(width, height, random());
        std::vector<uint32_t> expected = original;
        ReferenceFaded(x, y, w, h, shade.data(), colours.data(), expected.data());
        for (const Variant& v : Variants) {
            if (!Usable(v)) continue;
            std::vector<uint32_t> dst = original;
            v.faded(x, y, w, h, shade.data(), colours.data(), dst.data());
            ASSERT_EQ(dst, expected) << v.name << " at " << x << "," << y << " size " << w << "x" << h << " on "
                                     << width << "x" << height;
        }
    }
}

TEST(Blit, FadedSumsEveryGreyLevelOfEveryColourValue)
{
    // Grey level g on row g, colour value v in every byte: each table entry once, over
    // backgrounds that leave room (0) and that saturate (0x80 upwards), through the wide
    // loops and the tails of rows 37 pixels long.
    BuildFadeTable();
    const int w = 37;
    std::vector<uint8_t> shade(256 * w);
    // Row g holds level g across all 37 pixels, so one blit covers 256 levels for one colour
    // value, and 256 blits cover the whole table.
    for (int g = 0; g < 256; g++) std::fill_n(shade.begin() + g * w, w, uint8_t(g));
    // On the second background blue starts at 0x20 and saturates once the entry passes 223, while
    // red at 0x80 does so past 127. The top byte, C0, must come through unchanged.
    for (uint32_t background : {0x00000000u, 0xC0804020u}) {
        for (int v = 0; v < 256; v++) {
            // One colour for each of the 256 rows, all equal. Its top byte is v too, which must
            // leave no trace in the result.
            std::vector<uint32_t> colours(256, uint32_t(v) * 0x01010101u);
            std::vector<uint32_t> original = Target(w, 256, 0);
            std::fill(original.begin(), original.begin() + 256 * w, background);
            std::vector<uint32_t> expected = original;
            ReferenceFaded(0, 0, w, 256, shade.data(), colours.data(), expected.data());
            for (const Variant& variant : Variants) {
                if (!Usable(variant)) continue;
                std::vector<uint32_t> dst = original;
                variant.faded(0, 0, w, 256, shade.data(), colours.data(), dst.data());
                ASSERT_EQ(dst, expected) << variant.name << " value " << v << " on " << std::hex << background;
            }
        }
    }
}
