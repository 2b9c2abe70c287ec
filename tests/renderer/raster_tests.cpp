// The triangle rasterizers and the light tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "images/drawtarget.h"
#include "images/pixels_internal.h"
#include "renderer/raster_internal.h"
#include "renderer/renderer.h"
#include "tests/renderer/renderer_support.h"

namespace {

constexpr uint32_t Empty = 0xFF000000u;  // no texel of the coordinate texture has a top byte

struct Tri {
    int32_t x[3], y[3], u[3], v[3];
};

void DrawTextured(const Tri& t, const std::vector<uint32_t>& texture, uint32_t* pixels)
{
    DrawTexturedTriangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], t.u[0], t.v[0], t.u[1], t.v[1], t.u[2], t.v[2],
                         texture.data(), pixels);
}

Tri Reordered(const Tri& t, int a, int b, int c)
{
    const int order[3] = {a, b, c};
    Tri r;
    for (int k = 0; k < 3; k++) {
        r.x[k] = t.x[order[k]];
        r.y[k] = t.y[order[k]];
        r.u[k] = t.u[order[k]];
        r.v[k] = t.v[order[k]];
    }
    return r;
}

TEST(Rasterizer, CoversTopRowAndLeftColumnButNotBottomOrRight)
{
    auto texture = CoordinateTexture();
    PlainTarget t(40, 40, Empty);
    DrawTexturedTriangle(10, 10, 20, 10, 10, 20, 0, 0, 0, 0, 0, 0, texture.data(), t.pixels.data());
    for (int32_t y = 0; y < 40; y++) {
        for (int32_t x = 0; x < 40; x++) {
            // row r spans columns 10 .. 29 - r as the edge from (20, 10) to (10, 20) steps
            const bool inside = y >= 10 && y <= 19 && x >= 10 && x <= 29 - y;
            EXPECT_EQ(t.At(x, y) != Empty, inside) << x << "," << y;
        }
    }
}

TEST(Rasterizer, AnyCornerOrderWritesTheSamePixels)
{
    auto texture = CoordinateTexture();
    const Tri shapes[] = {
        {{10, 20, 10}, {10, 10, 20}, {0, 30, 0}, {0, 0, 30}},
        {{3, 57, 30}, {5, 22, 61}, {10, 200, 90}, {7, 33, 250}},
        {{-20, 70, 35}, {30, -15, 80}, {0, 255, 128}, {255, 0, 60}},  // clipped on three sides
        {{12, 12, 40}, {4, 50, 50}, {1, 2, 3}, {4, 5, 6}},             // flat bottom
    };
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const Tri& shape : shapes) {
        PlainTarget first(64, 64, Empty);
        DrawTextured(shape, texture, first.pixels.data());
        for (const auto& o : orders) {
            PlainTarget other(64, 64, Empty);
            DrawTextured(Reordered(shape, o[0], o[1], o[2]), texture, other.pixels.data());
            EXPECT_TRUE(other.pixels == first.pixels) << shape.x[0] << " order " << o[0] << o[1] << o[2];
        }
    }
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Triangles with one horizontal edge whose two other edges step a whole number of
// 16.16 units a row, so that the walked column of each row is exactly the floor of
// the edge's true position. Textured so that texel (u, v) belongs at pixel
// (u - ox, v - oy), every horizontal gradient is exactly one texel a pixel: each
// written pixel must name the texel of its own position, however the edges clip it.
TEST(Rasterizer, ClippingKeepsTheTextureOfTheVisiblePart)
{
    auto texture = CoordinateTexture();
    const struct {
        const char* name;
        int32_t x[3], y[3];  // corners 1 and 2 share y
    } cases[] = {
        {"inside", {5, 5, 40}, {5, 40, 40}},
        {"top", {10, 10, 80}, {-30, 40, 40}},
        {"left", {-30, -30, 10}, {5, 45, 45}},
        {"bottom", {10, 10, 80}, {20, 90, 90}},
        {"right", {20, 20, 100}, {5, 45, 45}},
        {"top-left", {-20, -20, 35}, {-25, 30, 30}},
        {"all four", {-40, -40, 110}, {-40, 110, 110}},
        {"far top", {10, 10, 20}, {-5090, 30, 30}},
        {"far left", {-5000, -5000, 5060}, {10, 30, 30}},
        {"flat top, left cut", {60, -10, 60}, {75, 5, 5}},
    };
    const int32_t w = 64, h = 48;
    const int32_t ox = 100, oy = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlainTarget t(w, h, Empty);
        DrawTexturedTriangle(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[0] + ox, c.y[0] + oy, c.x[1] + ox,
                             c.y[1] + oy, c.x[2] + ox, c.y[2] + oy, texture.data(), t.pixels.data());
        // Expected coverage: rows from the top corner's to the base's (not included),
        // columns from the left edge's floor up to the right edge's (not included).
        const int64_t ay = c.y[0], by = c.y[1];
        const int64_t top = std::min(ay, by), bottom = std::max(ay, by);
        int32_t written = 0;
        for (int32_t y = 0; y < h; y++) {
            int64_t left = 0, right = 0;
            if (y >= top && y < bottom) {
                const int64_t e1 = FloorDiv(int64_t(c.x[0]) * (by - ay) + int64_t(c.x[1] - c.x[0]) * (y - ay), by - ay);
                const int64_t e2 = FloorDiv(int64_t(c.x[0]) * (by - ay) + int64_t(c.x[2] - c.x[0]) * (y - ay), by - ay);
                left = std::max<int64_t>(std::min(e1, e2), 0);
                right = std::min<int64_t>(std::max(e1, e2), w);
            }
            for (int32_t x = 0; x < w; x++) {
                const bool covered = x >= left && x < right;
                ASSERT_EQ(t.At(x, y) != Empty, covered) << x << "," << y;
                if (!covered) continue;
                written++;
                const uint32_t expected = uint32_t((y + oy) & 255) << 8 | uint32_t((x + ox) & 255);
                ASSERT_EQ(t.At(x, y), expected) << x << "," << y;
            }
        }
        EXPECT_GT(written, 0);
    }
}

TEST(Rasterizer, TextureCoordinatesWrap)
{
    auto texture = CoordinateTexture();
    const struct {
        int32_t u, v;
        uint32_t texel;
    } cases[] = {{0, 0, 0}, {256, 256, 0}, {-1, -1, 0xFFFF}, {-1, 3, 0x03FF}, {511, 258, 0x02FF}, {-256, 1, 0x0100}};
    for (const auto& c : cases) {
        PlainTarget t(16, 16, Empty);
        DrawTexturedTriangle(0, 0, 10, 0, 0, 10, c.u, c.v, c.u, c.v, c.u, c.v, texture.data(), t.pixels.data());
        EXPECT_EQ(t.At(2, 2), c.texel) << c.u << "," << c.v;
    }
}

TEST(Rasterizer, TrianglesWithoutHeightOrOffTheTargetDrawNothing)
{
    auto texture = CoordinateTexture();
    const Tri cases[] = {
        {{0, 30, 60}, {10, 10, 10}, {0, 0, 0}, {0, 0, 0}},        // one row
        {{5, 5, 5}, {0, 20, 40}, {0, 0, 0}, {0, 0, 0}},           // one column
        {{0, 30, 10}, {-30, -20, -1}, {0, 0, 0}, {0, 0, 0}},      // above
        {{0, 30, 10}, {32, 40, 50}, {0, 0, 0}, {0, 0, 0}},        // below (row 32 is past the last)
        {{-40, -1, -20}, {0, 10, 30}, {0, 0, 0}, {0, 0, 0}},      // left
        {{32, 40, 60}, {0, 10, 30}, {0, 0, 0}, {0, 0, 0}},        // right
    };
    for (const Tri& c : cases) {
        PlainTarget t(32, 32, Empty);
        DrawTextured(c, texture, t.pixels.data());
        for (uint32_t p : t.pixels) ASSERT_EQ(p, Empty) << c.x[0] << "," << c.y[0];
    }
}

TEST(Rasterizer, BlendedAveragesTargetAndTexel)
{
    const struct {
        uint32_t target, texel, expected;
    } cases[] = {
        {0x00FF0000, 0x000000FF, 0x007F007F},  // red over blue
        {0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},  // white over white
        {0xFF102030, 0xAA010203, 0x00081119},  // halves round down, the top byte becomes 0
    };
    for (const auto& c : cases) {
        auto texture = FlatTexture(c.texel);
        PlainTarget t(16, 16, c.target);
        DrawBlendedTriangle(0, 0, 16, 0, 0, 16, 0, 0, 0, 0, 0, 0, texture.data(), t.pixels.data());
        EXPECT_EQ(t.At(3, 3), c.expected) << std::hex << c.target << " " << c.texel;
        EXPECT_EQ(t.At(15, 15), c.target);  // outside the triangle
    }
}

TEST(Rasterizer, LitBrightensThroughTheLightTables)
{
    BuildLightTables();
    const struct {
        int32_t eu, ev;
        uint32_t texel, target, expected;
    } cases[] = {
        {128, 128, 0x00000000, 0x00000000, 0x00FBFBFB},  // level 255: 0 becomes 251
        {128, 128, 0x00FF0164, 0xAB000000, 0xABFFFCFF},  // 255, 1 and 100 at level 255; top byte kept
        {0, 0, 0x00123456, 0x77000000, 0x77123456},      // level 0: the texel unchanged
        {256, 384, 0x00123456, 0x00000000, 0x00123456},  // wraps to (0, 128): level 0
        {160, 128, 0x00000000, 0x00000000, 0x008C8C8C},  // distance 32: level 191
    };
    for (const auto& c : cases) {
        auto texture = FlatTexture(c.texel);
        PlainTarget t(16, 16, c.target);
        DrawLitTriangle(0, 0, 16, 0, 0, 16, 0, 0, 0, 0, 0, 0, c.eu, c.ev, c.eu, c.ev, c.eu, c.ev, texture.data(),
                        t.pixels.data());
        EXPECT_EQ(t.At(3, 3), c.expected) << c.eu << "," << c.ev << " " << std::hex << c.texel;
    }
    EXPECT_EQ(EnvTable[128 * 256 + 160], 191);
    EXPECT_EQ(ShadeTable[191 * 256 + 0], 140);
}

TEST(Rasterizer, LitInterpolatesTheEnvironmentAcrossTheFace)
{
    // Environment u runs 0..255 across the face in one texel a pixel; the level of each
    // pixel must be the EnvTable entry of its column.
    BuildLightTables();
    auto texture = FlatTexture(0);
    PlainTarget t(256, 64, 0);
    DrawLitTriangle(0, 0, 0, 64, 256, 64, 0, 0, 0, 0, 0, 0, 0, 128, 0, 128, 256, 128, texture.data(), t.pixels.data());
    for (int32_t x = 0; x < 256; x++) {
        const uint32_t level = EnvTable[128 * 256 + x];
        const uint32_t b = ShadeTable[level * 256];
        EXPECT_EQ(t.At(x, 63), x < 252 ? (b << 16 | b << 8 | b) : 0u) << x;  // row 63 spans 0..251
    }
}

TEST(LightTables, EnvTableIsARoundSpot)
{
    BuildLightTables();
    ASSERT_TRUE(LightTablesReady);
    const struct {
        int x, y, value;
    } cases[] = {
        {128, 128, 255}, {129, 128, 253}, {138, 128, 235}, {228, 128, 55}, {192, 192, 73}, {255, 128, 1},
        {1, 128, 1},     {0, 128, 0},     {128, 0, 0},     {0, 0, 0},      {255, 0, 0},    {0, 255, 0},
        {255, 255, 0},   {128, 1, 1},     {128, 255, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(EnvTable[c.y * 256 + c.x], c.value) << c.x << "," << c.y;
}

TEST(LightTables, ShadeTableForExponent085)
{
    BuildLightTables();
    const int levels[6] = {0, 16, 64, 128, 192, 255};
    const int values[5] = {0, 1, 100, 200, 255};
    const int expected[6][5] = {
        {0, 1, 100, 200, 255},     {1, 2, 101, 201, 255},     {16, 17, 116, 216, 255},
        {65, 66, 165, 255, 255},   {142, 143, 242, 255, 255}, {251, 252, 255, 255, 255},
    };
    for (int j = 0; j < 6; j++)
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(ShadeTable[levels[j] * 256 + values[i]], expected[j][i]) << levels[j] << " " << values[i];
    for (int i = 0; i < 256; i++) EXPECT_EQ(ShadeTable[i], i);  // level 0 is the identity
}

TEST(Rasterizer, TallTargetsAreCutAtTheEdgeTable)
{
    // 1500 rows: the edge tables hold 1200, so rows from 1199 on are left alone.
    auto texture = FlatTexture(0x00ABCDEF);
    GuardedTarget t(8, 1500);
    t.Activate();
    DrawTexturedTriangle(0, 0, 8, 0, 0, 3000, 0, 0, 0, 0, 0, 0, texture.data(), t.Pixels());
    EXPECT_TRUE(t.GuardsIntact());
    EXPECT_EQ(t.At(0, 1198), 0x00ABCDEFu);
    EXPECT_EQ(t.At(0, 1199), 0u);
}

// Every way through the span fills writes the plain fills' bytes: random triangles of
// the three kinds, from slivers to spans wider than the target, over targets of random
// pixels (the blended and lit fills read them), with every span length and clipping
// on every side; guard bands catch a write outside the target.
TEST(RasterPaths, EveryPathWritesThePlainBytesOverRandomTriangles)
{
    BuildLightTables();
    std::mt19937 rng(20250219);
    std::vector<uint32_t> texture(65536);
    for (uint32_t& t : texture) t = rng();
    auto coordinate = [&](int32_t size) {
        switch (rng() % 8) {
        case 0: return int32_t(rng() % 32767) - 16383;               // far off the target
        case 1: return int32_t(rng() % uint32_t(size + 1));          // on an edge row or column
        default: return int32_t(rng() % uint32_t(size + 80)) - 40;  // inside or a little past
        }
    };
    auto attribute = [&] {
        return rng() % 4 == 0 ? int32_t(rng() % 32767) - 16383 : int32_t(rng() % 1200) - 300;
    };
    const RasterPath& plain = RasterPaths[0];
    for (int round = 0; round < 4000; round++) {
        const int32_t w = 1 + int32_t(rng() % (round % 4 == 0 ? 300 : 70)), h = 1 + int32_t(rng() % 60);
        int32_t x[3], y[3], a[12];
        for (int k = 0; k < 3; k++) x[k] = coordinate(w), y[k] = coordinate(h);
        for (int32_t& value : a) value = attribute();
        const int kind = round % 3;  // textured, blended, lit
        std::vector<uint32_t> start(size_t(w) * h);
        for (uint32_t& p : start) p = rng();
        auto draw = [&](const RasterPath& path, GuardedTarget& t) {
            t.Activate();
            for (int32_t r = 0; r < h; r++)
                for (int32_t c = 0; c < w; c++) t.At(c, r) = start[size_t(r) * w + c];
            if (kind == 0)
                DrawTexturedTriangleVia(path, x[0], y[0], x[1], y[1], x[2], y[2], a[0], a[1], a[2], a[3], a[4], a[5],
                                        texture.data(), t.Pixels());
            else if (kind == 1)
                DrawBlendedTriangleVia(path, x[0], y[0], x[1], y[1], x[2], y[2], a[0], a[1], a[2], a[3], a[4], a[5],
                                       texture.data(), t.Pixels());
            else
                DrawLitTriangleVia(path, x[0], y[0], x[1], y[1], x[2], y[2], a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                   a[7], a[8], a[9], a[10], a[11], texture.data(), t.Pixels());
        };
        GuardedTarget expected(w, h);
        draw(plain, expected);
        for (const RasterPath& path : RasterPaths) {
            if (&path == &plain || (path.needsAvx2 && !CpuHasAvx2())) continue;
            GuardedTarget got(w, h);
            draw(path, got);
            ASSERT_TRUE(got.GuardsIntact()) << path.name << " round " << round;
            ASSERT_TRUE(got.block == expected.block)
                << path.name << " kind " << kind << " round " << round << " on " << w << "x" << h << ": (" << x[0]
                << "," << y[0] << ") (" << x[1] << "," << y[1] << ") (" << x[2] << "," << y[2] << ")";
        }
    }
}

}  // namespace
