// The antialiased line drawer.
#include <gtest/gtest.h>

#include <vector>

#include "images/drawtarget.h"
#include "images/pixels.h"
#include "renderer/renderer.h"
#include "tests/renderer/renderer_support.h"

namespace {

// Only the lowest channel is set, and it is full. Over a black background the stored value
// therefore reads directly as the pixel's share of the line, from 0 to 255.
constexpr uint32_t Blue = 0x000000FF;

struct Probe {
    int32_t x, y;
    uint32_t value;
};

struct LineCase {
    const char* name;
    int32_t x0, y0, x1, y1;
    uint32_t colour, background;
    std::vector<Probe> probes;
};

TEST(Line, PixelsAlongTheLine)
{
    InstallTestFadeTable();
    // Where the line passes between two pixels, both get a share. From (10, 10) to (20, 15), y is
    // 10.5 at x = 11, so rows 10 and 11 get 126 and 128; at x = 12 it is exactly 11 and one pixel
    // takes all. The x-major cut works likewise: from (-10, -5) to (40, 20), row 1 is reached at x
    // = 2, so nothing is drawn before that. A zero-length line writes the colour unblended, top
    // byte included.
    const LineCase cases[] = {
        {"blue at f = 0, half way and again whole", 10, 10, 20, 15, Blue, 0,
         {{10, 10, 255}, {10, 11, 0}, {11, 10, 126}, {11, 11, 128}, {12, 11, 255}, {12, 12, 0}, {20, 15, 255}}},
        {"end points exchanged", 20, 15, 10, 10, Blue, 0, {{10, 10, 255}, {11, 10, 126}, {11, 11, 128}, {20, 15, 255}}},
        {"blending keeps the top byte", 10, 10, 20, 15, 0x00FF8000, 0xAA000000,
         {{10, 10, 0xAAFF8000}, {10, 11, 0xAA000000}, {11, 10, 0xAA7E3F00}, {11, 11, 0xAA804000}}},
        {"y-major, half way", 10, 10, 15, 20, Blue, 0, {{10, 10, 255}, {11, 10, 0}, {10, 11, 126}, {11, 11, 128}}},
        {"45 degrees is y-major: starts in row 0", -3, -3, 9, 9, Blue, 0, {{0, 0, 255}, {1, 0, 0}, {5, 5, 255}, {9, 9, 255}}},
        {"(3, 3) to (9, 9)", 3, 3, 9, 9, Blue, 0, {{3, 3, 255}, {4, 3, 0}, {9, 9, 255}, {10, 10, 0}, {2, 2, 0}}},
        {"vertical from above the target", 7, -10, 7, 10, Blue, 0x00111111,
         {{7, 0, 255}, {7, 10, 255}, {8, 0, 0x00111111}, {8, 5, 0x00111111}, {7, 11, 0x00111111}}},
        {"cut at row 1 where it crosses it", -10, -5, 40, 20, Blue, 0,
         {{2, 1, 255}, {2, 2, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 1, 126}, {3, 2, 128}, {40, 20, 255}}},
        {"cut at column 1 where it crosses it", -10, 30, 30, 10, Blue, 0,
         {{1, 24, 126}, {1, 25, 128}, {0, 25, 0}, {2, 24, 255}, {30, 10, 255}}},
        {"zero length: the colour whole", 5, 5, 5, 5, 0xFF123456, 0x00777777, {{5, 5, 0xFF123456}, {6, 5, 0x00777777}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlainTarget t(64, 48, c.background);
        DrawBlendedLine(c.x0, c.y0, c.x1, c.y1, c.colour, t.pixels.data());
        for (const Probe& p : c.probes) EXPECT_EQ(t.At(p.x, p.y), p.value) << p.x << "," << p.y;
    }
}

TEST(Line, HorizontalLineCoversBothEndsAndNothingElse)
{
    InstallTestFadeTable();
    PlainTarget t(64, 48, 0);
    // With y whole at every step the second pixel of each pair has no share, so row 21 must stay
    // untouched. Both ends count, which makes 21 pixels.
    DrawBlendedLine(10, 20, 30, 20, Blue, t.pixels.data());
    for (int32_t y = 0; y < 48; y++)
        for (int32_t x = 0; x < 64; x++)
            EXPECT_EQ(t.At(x, y), (y == 20 && x >= 10 && x <= 30) ? Blue : 0u) << x << "," << y;
}

TEST(Line, LinesOutsideTheDrawnBoundsDrawNothing)
{
    InstallTestFadeTable();
    // Row 0 and column 0 count as outside for these lines, even though both exist in the target.
    // The zero-length line obeys the same bounds.
    const int32_t lines[][4] = {
        {0, 5, 0, 30},     // column 0
        {5, 0, 40, 0},     // row 0
        {0, 0, 0, 0},      // zero length in the corner
        {-5, 3, 0, 40},    // left of column 1
        {64, 3, 80, 40},   // right of the last column
        {5, 48, 40, 60},   // below the last row
        {-20, -3, 90, -1}, // above row 1
    };
    for (const auto& l : lines) {
        PlainTarget t(64, 48, 0x00404040);
        DrawBlendedLine(l[0], l[1], l[2], l[3], Blue, t.pixels.data());
        for (uint32_t p : t.pixels) ASSERT_EQ(p, 0x00404040u) << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
    }
}

TEST(Line, PairsAtTheLastRowAndColumnStayInside)
{
    InstallTestFadeTable();
    GuardedTarget t(64, 48);
    t.Activate();
    DrawBlendedLine(10, 47, 30, 47, Blue, t.Pixels());  // x-major: second pixels would be in row 48
    DrawBlendedLine(63, 3, 63, 40, Blue, t.Pixels());   // y-major: second pixels would be in column 64
    DrawBlendedLine(40, 30, 90, 60, Blue, t.Pixels());  // leaves through the bottom right
    EXPECT_TRUE(t.GuardsIntact());
    // The outermost row and column must still be painted at full strength: only the second pixel
    // of a pair may be left out there, not the whole pair.
    EXPECT_EQ(t.At(20, 47), Blue);
    EXPECT_EQ(t.At(63, 20), Blue);
}

}  // namespace
