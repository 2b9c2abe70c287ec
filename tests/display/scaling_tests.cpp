// The frame's place at every size of window or screen, and clicks mapped back to the
// pixel drawn under them.
#include <gtest/gtest.h>

#include <algorithm>

#include "display/scaling.h"

namespace {

constexpr int32_t FrameW = 512, FrameH = 384;

TEST(Scaling, TheFrameAtTheLargestWholeFactorCentredOrItsAspectKept)
{
    struct Case {
        int32_t areaW, areaH;
        int32_t factor;
        FramePlace place;
    } cases[] = {
        {512, 384, 1, {0, 0, 512, 384}},            // the window at scale 1: exactly as ever
        {1024, 768, 2, {0, 0, 1024, 768}},
        {1300, 1000, 2, {138, 116, 1024, 768}},     // a resized window: 2x, centred
        {1023, 767, 1, {255, 191, 512, 384}},       // a pixel short of 2x on each side
        {1280, 800, 2, {128, 16, 1024, 768}},       // wider than the frame's aspect
        {800, 1200, 1, {144, 408, 512, 384}},       // taller than it
        {3840, 2160, 5, {640, 120, 2560, 1920}},
        {2560, 1440, 3, {512, 144, 1536, 1152}},
        {400, 300, 0, {0, 0, 400, 300}},            // smaller: scaled down, aspect 4:3 kept
        {300, 400, 0, {0, 87, 300, 225}},           // narrow: the full width
        {600, 200, 0, {167, 0, 266, 200}},          // low: the full height
        {511, 384, 0, {0, 0, 511, 383}},
        {1, 1, 0, {0, 0, 1, 0}},                    // a sliver: nothing of it shows
        {0, 0, 0, {0, 0, 0, 0}},                    // minimised
        {-5, 768, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.areaW << " x " << c.areaH);
        EXPECT_EQ(WholeFactor(c.areaW, c.areaH, FrameW, FrameH), c.factor);
        FramePlace got = PlaceFrame(c.areaW, c.areaH, FrameW, FrameH);
        EXPECT_EQ(got.x, c.place.x);
        EXPECT_EQ(got.y, c.place.y);
        EXPECT_EQ(got.w, c.place.w);
        EXPECT_EQ(got.h, c.place.h);
        // never outside the area
        EXPECT_GE(got.x, 0);
        EXPECT_GE(got.y, 0);
        EXPECT_LE(got.x + got.w, std::max(c.areaW, 0));
        EXPECT_LE(got.y + got.h, std::max(c.areaH, 0));
    }
}

TEST(Scaling, PointsMapBackToThePixelDrawnThereAndBarsToTheEdge)
{
    FramePlace twice = PlaceFrame(1300, 1000, FrameW, FrameH);  // 2x at 138, 116
    FramePlace down = PlaceFrame(300, 400, FrameW, FrameH);     // 300 x 225 at 0, 87
    struct Case {
        const char* what;
        const FramePlace& place;
        int32_t x, y;
        int32_t frameX, frameY;
    } cases[] = {
        {"2x: the first pixel's block, top left", twice, 138, 116, 0, 0},
        {"2x: the same block, bottom right", twice, 139, 117, 0, 0},
        {"2x: the next block", twice, 140, 118, 1, 1},
        {"2x: a row's middle", twice, 138 + 2 * 100 + 1, 116 + 2 * 50, 100, 50},
        {"2x: the last pixel", twice, 138 + 1023, 116 + 767, 511, 383},
        {"2x: the bar on the left", twice, 10, 500, 0, 192},
        {"2x: the bar on the right", twice, 1299, 500, 511, 192},
        {"2x: the bar above", twice, 700, 0, 281, 0},
        {"2x: the bar below", twice, 700, 999, 281, 383},
        {"2x: outside the window", twice, -40, 5000, 0, 383},
        {"down: the first pixel", down, 0, 87, 0, 0},
        {"down: a sample", down, 150, 87 + 112, 256, 191},
        {"down: the last pixel", down, 299, 87 + 224, 510, 382},
        {"down: the bar above", down, 299, 0, 510, 0},
    };
    for (const Case& c : cases) {
        int32_t fx = -1, fy = -1;
        FramePixelAt(c.place, FrameW, FrameH, c.x, c.y, &fx, &fy);
        EXPECT_EQ(fx, c.frameX) << c.what;
        EXPECT_EQ(fy, c.frameY) << c.what;
    }
    int32_t fx = -1, fy = -1;
    FramePixelAt(PlaceFrame(0, 0, FrameW, FrameH), FrameW, FrameH, 30, 40, &fx, &fy);
    EXPECT_EQ(fx, 0) << "minimised";
    EXPECT_EQ(fy, 0) << "minimised";
}

// Every point of every block maps to the block's pixel, at each whole factor: what the
// cursor map is read with is what the user sees under the pointer.
TEST(Scaling, EveryPointOfAWholeFactorBlockIsItsPixel)
{
    for (int32_t factor = 1; factor <= 5; factor++) {
        FramePlace place = PlaceFrame(FrameW * factor + 7, FrameH * factor + 3, FrameW, FrameH);
        ASSERT_EQ(place.w, FrameW * factor);
        for (int32_t x = 0; x < place.w; x++) {
            int32_t fx, fy;
            FramePixelAt(place, FrameW, FrameH, place.x + x, place.y + x % place.h, &fx, &fy);
            ASSERT_EQ(fx, x / factor) << "factor " << factor << ", x " << x;
            ASSERT_EQ(fy, (x % place.h) / factor) << "factor " << factor << ", x " << x;
        }
    }
}

TEST(Scaling, TheDesktopsWholeScaleAndTheOpeningFactor)
{
    struct DpiCase {
        int32_t dpi, scale;
    } dpis[] = {{-1, 1}, {0, 1}, {72, 1}, {96, 1}, {120, 1}, {144, 1}, {191, 1}, {192, 2}, {240, 2}, {288, 3}, {384, 4}};
    for (const DpiCase& c : dpis) EXPECT_EQ(ScaleFromDpi(c.dpi), c.scale) << c.dpi << " dpi";

    struct OpeningCase {
        int32_t desktopScale, screenW, screenH, factor;
    } openings[] = {
        {1, 1920, 1080, 1},
        {2, 3840, 2160, 2},
        {3, 1920, 1080, 2},   // 1536 x 1152 would not fit 1080 rows
        {2, 800, 600, 1},
        {2, 400, 300, 1},     // a screen smaller than the frame: still 1
        {0, 3840, 2160, 1},
    };
    for (const OpeningCase& c : openings)
        EXPECT_EQ(OpeningScale(c.desktopScale, c.screenW, c.screenH, FrameW, FrameH), c.factor)
            << "scale " << c.desktopScale << " on " << c.screenW << " x " << c.screenH;
}

}  // namespace
