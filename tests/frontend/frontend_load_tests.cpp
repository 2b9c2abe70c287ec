// The front end's loading steps with picture files in the working directory: the
// fixed sizes the drawing relies on are checked, the zones and captions prepared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "platform/headless/headless.h"
#include "tests/frontend/picturefiles.h"
#include "tests/support/testsupport.h"

namespace {

// Runs the front end's loading functions on small generated picture files and checks both the
// globals they fill and the messages they stop with. The fixture moves each test into its own
// scratch folder and sets a 512 x 384 draw target with a heap frame behind it. Tests write a full
// set of good files, replace the ones under study, then call the loaders; a fatal stop arrives as
// a HeadlessExit exception, which FatalText turns into the message shown. The cursor map must be
// loaded before the menu rows.
struct FrontendLoad : ::testing::Test {
    ScratchFolder folder;
    // On the heap: a fatal error closes the display, which frees the FrameBuffer.
    std::span<uint32_t> frame{static_cast<uint32_t*>(calloc(512 * 384, 4)), 512 * 384};

    void SetUp() override
    {
        HeadlessReset();
        SetDrawTarget(512, 384, RowOffsetCount);
        FrameBuffer = frame.data();
        BuildFadeTable();
    }

    void TearDown() override
    {
        // After a fatal error the buffer is already gone and FrameBuffer no longer points at it,
        // so the comparison keeps it from being freed twice.
        if (FrameBuffer == frame.data()) {
            free(FrameBuffer);
            FrameBuffer = nullptr;
        }
    }

    // Every file the loading steps read, of the right size.
    static void WriteGoodFiles()
    {
        WritePcx("loading.pcx", 512, 384);
        WriteJpeg("bg2.jpg", 512, 384);
        WritePcx("curmap.pcx", 512, 384, std::vector<uint32_t>(512 * 384, 0));
        for (int r = 0; r < TrackCount; r++) WritePcx(TrackTable[r].captionFile, 40 + r, 10);
        // 16 x 16 is exactly the 256 pixels needed, in another shape than a single line.
        WritePcx("streep.pcx", 16, 16);
        WriteJpeg("plenrow.jpg", 405, 59);
        WriteJpeg("tex2.jpg", 256, 256);
        // 256 * 292 = 74752 bytes, the smallest size accepted.
        WriteRaw("alpha.raw", 256 * 292, 128);
    }
};

// Runs a loading step and returns the text of the last box it raised. The two fixed strings keep
// "stopped without a box" and "did not stop" apart in a failed comparison.
std::string FatalText(const std::function<void()>& step)
{
    try {
        step();
    } catch (const HeadlessExit& exit) {
        EXPECT_EQ(exit.code, 1);
        return Headless.boxes.empty() ? "no box" : Headless.boxes.back().text;
    }
    return "no fatal error";
}

TEST_F(FrontendLoad, WrongSizedPicturesEndWithTheirMessage)
{
    struct Case {
        std::function<void()> write;
        std::function<void()> load;
        const char* text;
    } cases[] = {
        {[] { WritePcx("curmap.pcx", 511, 384); }, [] { LoadCursorMap(); },
         "error: curmap.pcx is 511 x 384 pixels; it must be 512 x 384\n"},
        {[] { WritePcx("curmap.pcx", 512, 385); }, [] { LoadCursorMap(); },
         "error: curmap.pcx is 512 x 385 pixels; it must be 512 x 384\n"},
        {[] { WritePcx("streep.pcx", 255, 1); }, [] { LoadLogo(); },
         "error: streep.pcx is 255 x 1 pixels (255); it needs at least 256 pixels\n"},
        {[] { WriteJpeg("plenrow.jpg", 405, 60); }, [] { LoadLogo(); },
         "error: plenrow.jpg is 405 x 60 pixels; it must be 405 x 59\n"},
        {[] { WriteJpeg("plenrow.jpg", 512, 384); }, [] { LoadLogo(); },
         "error: plenrow.jpg is 512 x 384 pixels; it must be 405 x 59\n"},
        {[] { WriteJpeg("tex2.jpg", 256, 255); }, [] { LoadBackdrop(); },
         "error: tex2.jpg is 256 x 255 pixels; it must be 256 x 256\n"},
        {[] { WriteRaw("alpha.raw", 256 * 292 - 1); }, [] { LoadBackdrop(); },
         "error: alpha.raw holds 74751 bytes; it needs at least 74752\n"},
        {[] { WritePcx("loading.pcx", 320, 200); }, [] { LoadPictureOfSize("loading.pcx", 512, 384); },
         "error: loading.pcx is 320 x 200 pixels; it must be 512 x 384\n"},
        {[] { WriteJpeg("bg2.jpg", 513, 384); }, [] { LoadPictureOfSize("bg2.jpg", 512, 384); },
         "error: bg2.jpg is 513 x 384 pixels; it must be 512 x 384\n"},
    };
    for (const Case& c : cases) {
        HeadlessReset();
        // Writing the whole set again undoes the previous case. Otherwise the 255-pixel streep.pcx
        // would still be there when the next case loads the logo to test plenrow.jpg.
        WriteGoodFiles();
        c.write();
        EXPECT_EQ(FatalText(c.load), c.text);
    }
}

TEST_F(FrontendLoad, RightSizesLoad)
{
    WriteGoodFiles();
    WriteRaw("alpha.raw", 256 * 300);  // more than needed is fine
    // Only the pixel count matters for this picture, so 300 x 1 passes as 16 x 16 does.
    WritePcx("streep.pcx", 300, 1);
    LoadCursorMap();
    LoadMenuRows();
    LoadLogo();
    LoadBackdrop();
    EXPECT_TRUE(Headless.boxes.empty());
    EXPECT_EQ(BackdropWidth, 256);
    EXPECT_EQ(BackdropHeight, 292);
    ASSERT_NE(BackdropScene, nullptr);
    EXPECT_EQ(BackdropScene->meshCount, 1);
    EXPECT_EQ(BackdropScene->meshes[0], BackdropGrid);
    EXPECT_EQ(BackdropGrid->texture, BackdropTexture);
    EXPECT_EQ(BackdropGrid->drawType, DrawFilled);
    EXPECT_EQ(HandCursor, SysLoadCursorResource(102));
    EXPECT_EQ(ArrowCursor, SysLoadSystemCursor(CursorArrow));
}

// The rows are stamped into the cursor map: without one loaded, the step stops with
// its reason instead of writing through a null map.
TEST_F(FrontendLoad, MenuRowsBeforeTheCursorMapEndWithTheReason)
{
    WriteGoodFiles();
    // The map is a global that an earlier test in the same process may have left loaded.
    CursorMap = nullptr;
    EXPECT_EQ(FatalText([] { LoadMenuRows(); }),
              "error: the menu rows need the cursor map: LoadCursorMap comes first\n");
}

TEST_F(FrontendLoad, MenuRowsStampTheMapAndFadeTheCaptions)
{
    std::vector<uint32_t> picture(512 * 384, 0);
    // Pixels are indexed as y * 512 + x, so this one is at x 400, y 10, to the right of the
    // stamped rows.
    picture[10 * 512 + 400] = 0x00000005;  // an active zone of the picture's own
    picture[104 * 512 + 30] = 0x00123456;  // under row 0: replaced by the stamp
    picture[20 * 512 + 400] = 0x00123456;  // beyond a byte: still the hand, still no track
    // Cut to its low byte, this value would equal TrackZoneBase and pass for row 0.
    picture[30 * 512 + 400] = 0x00000100 + TrackZoneBase;  // not track 0 either
    WritePcx("curmap.pcx", 512, 384, picture);
    for (int r = 0; r < TrackCount; r++)
        WritePcx(TrackTable[r].captionFile, 3 + r, 2, std::vector<uint32_t>(size_t(3 + r) * 2, 0x00FF7F01));
    LoadCursorMap();
    LoadMenuRows();

    EXPECT_EQ(CursorMap[10 * 512 + 400], 5u);
    EXPECT_EQ(CursorMap[104 * 512 + 30], 100u);
    EXPECT_EQ(CursorMap[343 * 512 + 255], 110u);
    EXPECT_EQ(CursorMap[344 * 512 + 255], 0u);
    // CursorMapValue takes x first and gives 255 for a value too large for a byte, while the map
    // itself keeps the full value.
    EXPECT_EQ(CursorMapValue(400, 20), 255u);
    EXPECT_EQ(CursorMapValue(400, 30), 255u);
    for (int r = 0; r < TrackCount; r++) {
        const Image* caption = TrackTable[r].caption;
        ASSERT_NE(caption, nullptr);
        // Each caption has its own width, 3 for row 0 and 4 for row 1, so a size carried over from
        // another row would show.
        EXPECT_EQ(caption->width, 3 + r);
        EXPECT_EQ(caption->height, 2);
        // The fade roughly halves each colour byte of 0x00FF7F01: 255 becomes 128, 127 becomes 64
        // and 1 becomes 0.
        for (int i = 0; i < caption->width * caption->height; i++)
            ASSERT_EQ(caption->pixels[i], 0x00804000u) << "row " << r << " pixel " << i;
    }
    // The fade ran on the caption's own size and left the display's behind.
    EXPECT_EQ(TargetWidth, 512);
    EXPECT_EQ(TargetHeight, 384);
    EXPECT_EQ(TargetPixelCount, 512u * 384u);
}

TEST_F(FrontendLoad, LogoShadeIsTheBlueByteOfThePicture)
{
    WriteGoodFiles();
    std::vector<uint32_t> logo(405 * 59);
    // The multiplication copies one byte into all three colours: i = 300 gives 44, so the pixel is
    // 0x2C2C2C.
    for (size_t i = 0; i < logo.size(); i++) logo[i] = uint32_t(i % 256) * 0x010101u;
    WriteJpeg("plenrow.jpg", 405, 59, logo);
    LoadLogo();
    // JPEG does not keep exact values, so the shade is compared with the decoded LogoPixels and
    // not with the ramp written above.
    for (int i = 0; i < 405 * 59; i++) ASSERT_EQ(LogoShade[i], LogoPixels[i] & 0xFF) << i;
}

}  // namespace
