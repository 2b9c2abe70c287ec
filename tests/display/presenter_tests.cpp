// The mode search, fullscreen and windowed presenting, the 16-bit conversions, the
// fallback to windowed presenting and the display's set-up.
#include <cstring>

#include "tests/display/display_fixture.h"

// The backend's last surface as 16-bit pixels; it holds bytes, so they are copied rather than read
// through a cast pointer.
static std::vector<uint16_t> SurfaceWords()
{
    std::vector<uint16_t> words(Headless.lastSurface.size() / 2);
    memcpy(words.data(), Headless.lastSurface.data(), words.size() * 2);
    return words;
}

// One mode list and the outcome expected from a fullscreen start; modeBpp is 0 and goes unchecked
// where available is false.
struct SearchCase {
    const char* name;
    std::vector<DisplayMode> modes;
    bool available;
    int32_t modeBpp;   // what the search chose, when available
    int32_t present;   // PresentMode after a fullscreen start
};

// A mode counts only if both sides equal the frame's: 512 x 400 would hold the frame but is passed
// over, and so is the right size at 24 or 8 bits. Among matches 32 bits beats 16 wherever it
// stands in the list.
TEST_F(DisplayTest, ModeSearchWantsExactlyTheFrameSize)
{
    const SearchCase cases[] = {
        {"32-bit among others", {{640, 480, 32}, {512, 384, 32}, {800, 600, 32}}, true, 32, 1},
        {"16-bit only", {{640, 480, 32}, {512, 384, 16}}, true, 16, 1},
        {"32-bit preferred over an earlier 16-bit", {{512, 384, 16}, {512, 384, 32}}, true, 32, 1},
        {"several of the frame size", {{512, 384, 32}, {512, 384, 32}, {512, 384, 16}}, true, 32, 1},
        // none of the frame size: fullscreen all the same, as a window over the monitor
        {"only other sizes", {{640, 480, 32}, {512, 400, 32}, {384, 512, 32}, {1024, 768, 16}}, false, 0, 1},
        {"frame size at another depth", {{512, 384, 24}, {512, 384, 8}}, false, 0, 1},
        {"no modes at all", {}, false, 0, 1},
    };
    for (const SearchCase& c : cases) {
        // Fresh resets the backend, so the case's settings have to follow it and still come before
        // Open, which reads them.
        Fresh();
        Headless.modes = c.modes;
        Open(false);
        EXPECT_EQ(FullscreenAvailable, c.available) << c.name;
        EXPECT_EQ(PresentMode, c.present) << c.name;
        // PresentMode is 1 for both kinds of fullscreen; this flag tells the borderless window
        // from a real mode switch.
        EXPECT_EQ(FullscreenByWindow, !c.available) << c.name;
        if (c.available) {
            EXPECT_EQ(ModeBpp, c.modeBpp) << c.name;
            EXPECT_EQ(BestModeArea, uint32_t(W * H)) << c.name;
            char expected[64];
            snprintf(expected, sizeof expected, "SetDisplayMode %dx%dx%d", W, H, c.modeBpp);
            EXPECT_EQ(Count(expected), 1) << c.name;
        } else {
            // A match would give 512 * 384 = 196608 here; with none the area stands at 0x7FFFFFFF.
            EXPECT_EQ(BestModeArea, 0x7FFFFFFFu) << c.name;
            // Level 13 is requested ahead of a mode switch, so the window form must never ask for
            // it.
            EXPECT_FALSE(Has("SetCooperativeLevel 13")) << c.name;
        }
    }
}

// Without a fullscreen device the start must still cover the monitor, and Alt+Enter must still
// lead back to an ordinary window.
TEST_F(DisplayTest, NoFullscreenDeviceMeansAWindowOverTheMonitor)
{
    Headless.hasFullscreenDevice = false;
    Open(false);
    EXPECT_FALSE(FullscreenAvailable);
    EXPECT_EQ(PresentMode, 1);
    EXPECT_TRUE(FullscreenByWindow);
    std::vector<uint32_t> frame = PatternFrame();
    PresentFrame(frame.data());
    EXPECT_EQ(Headless.lastFrame, frame);
    EXPECT_EQ(Headless.lastDrawWidth, 2 * W);  // 1024 x 768: twice the frame
    PostAltEnter();
    EXPECT_FALSE(Pump());
    EXPECT_EQ(PresentMode, 0);
    EXPECT_FALSE(FullscreenByWindow);
    PresentFrame(frame.data());
    EXPECT_EQ(Headless.lastFrame, frame);
    // Back in its own window the frame is drawn one to one, no longer doubled.
    EXPECT_EQ(Headless.lastDrawWidth, W);
}

TEST_F(DisplayTest, OpenSetsUpTheDrawTargetAndShowsOneBlackFrame)
{
    // A 7 by 3 target leaves wrong sizes and row offsets behind, so the checks below pass only if
    // OpenDisplay sets them itself.
    SetDrawTarget(7, 3, RowOffsetCount);  // whatever came before
    Open(false);
    EXPECT_EQ(TargetWidth, W);
    EXPECT_EQ(TargetHeight, H);
    EXPECT_EQ(TargetPixelCount, uint32_t(W * H));
    EXPECT_EQ(RowOffsets[1], W);
    // Each offset is the row number times the width, up to the last entry of the table, well
    // beyond the frame's own rows if the table is longer.
    EXPECT_EQ(RowOffsets[RowOffsetCount - 1], (RowOffsetCount - 1) * W);
    ASSERT_NE(FrameBuffer, nullptr);
    // Opening presents exactly one frame by itself; tests that count frames have to allow for it.
    EXPECT_EQ(Headless.framesPresented, 1);
    EXPECT_EQ(Headless.lastFrameBpp, 32);
    EXPECT_EQ(Headless.lastFrame, std::vector<uint32_t>(size_t(W) * H, 0));
    EXPECT_EQ(std::vector<uint32_t>(FrameBuffer, FrameBuffer + W * H), std::vector<uint32_t>(size_t(W) * H, 0));
    // the window was shown windowed and centred before fullscreen took it over
    EXPECT_LT(At("SetWindowPos 255 181 514 406"), At("SetWindowStyle 80880000"));
    // At gives the end of the list for an event that never came, so each left-hand event must have
    // been recorded for its line to pass.
    EXPECT_LT(At("SetWindowStyle 80880000"), At("SetCooperativeLevel 13"));
    EXPECT_LT(At("SetCooperativeLevel 13"), At("SetDisplayMode 512x384x32"));
    EXPECT_LT(At("SetDisplayMode 512x384x32"), At("CreateFlipChain"));
}

TEST_F(DisplayTest, FullscreenCopiesRowsThroughThePitch)
{
    Open(false);
    // The pattern differs from pixel to pixel, so a row copied to the wrong offset shows; the 0x5A
    // in the top byte tests that it is carried along but not displayed.
    std::vector<uint32_t> frame = PatternFrame(0x5A);
    PresentFrame(frame.data());
    EXPECT_EQ(Headless.lastFrameBpp, 32);
    // the surface keeps the top byte as it came; what is shown ignores it
    std::vector<uint32_t> surface(Headless.lastSurface.size() / 4);
    memcpy(surface.data(), Headless.lastSurface.data(), surface.size() * 4);
    EXPECT_EQ(surface, frame);
    EXPECT_EQ(Headless.lastFrame, PatternFrame(0));
}

// The surface's green mask, a source pixel and the 16-bit word it should become.
struct ConversionCase {
    uint32_t greenMask;
    uint32_t pixel;
    uint16_t word;
};

// The green mask alone decides between 5-6-5 and 5-5-5. For 0x00FF8040 the first gives 31 << 11 |
// 32 << 5 | 8 = 0xFC08, the second 31 << 10 | 16 << 5 | 8 = 0x7E08. The pixel 0x00070307 lies
// below the lowest kept bit of every channel and turns into 0, as truncation demands.
TEST_F(DisplayTest, SixteenBitConversionByGreenMask)
{
    const ConversionCase cases[] = {
        {0x07E0, 0x00FF8040, 0xFC08}, {0x07E0, 0x00FFFFFF, 0xFFFF}, {0x07E0, 0x00080408, 0x0821},
        {0x07E0, 0x00070307, 0x0000}, {0x07E0, 0xFF000000, 0x0000}, {0x07FF, 0x00FF8040, 0xFC08},
        {0x03E0, 0x00FF8040, 0x7E08}, {0x03E0, 0x00FFFFFF, 0x7FFF}, {0x03E0, 0x00080408, 0x0401},
        {0x03E0, 0x00070307, 0x0000}, {0x03E0, 0xFF000000, 0x0000}, {0x0000, 0x00FF8040, 0x7E08},
    };
    for (const ConversionCase& c : cases) {
        Fresh();
        // Offering nothing but a 16-bit mode forces the search to take it.
        Headless.modes = {{W, H, 16}};
        Headless.greenMask16 = c.greenMask;
        Open(false);
        ASSERT_EQ(PresentMode, 1);
        std::vector<uint32_t> frame(size_t(W) * H, 0x00123456);
        frame[0] = c.pixel;                        // first pixel of the top row
        frame[size_t(H - 1) * W + W - 1] = c.pixel;  // last pixel of the last row
        PresentFrame(frame.data());
        ASSERT_EQ(Headless.lastFrameBpp, 16);
        std::vector<uint16_t> words = SurfaceWords();
        // Asserted rather than expected, since the lines below index into words.
        ASSERT_EQ(words.size(), size_t(W) * H);
        EXPECT_EQ(words[0], c.word) << std::hex << c.greenMask << " " << c.pixel;
        EXPECT_EQ(words.back(), c.word) << std::hex << c.greenMask << " " << c.pixel;
        // The low five bits of the mask are disregarded, so 0x07FF counts as 5-6-5. The filler
        // 0x00123456 becomes 2 << 11 | 13 << 5 | 10 = 0x11AA there, and 2 << 10 | 6 << 5 | 10 =
        // 0x08CA otherwise.
        uint16_t filler = (c.greenMask & ~0x1Fu) == 0x07E0 ? 0x11AA : 0x08CA;
        // The neighbours of both corner pixels must still be filler, which catches a conversion
        // that is shifted by one.
        EXPECT_EQ(words[1], filler);
        EXPECT_EQ(words[size_t(H - 1) * W + W - 2], filler);
    }
}

TEST_F(DisplayTest, RowConvertersMatchThePerChannelRule)
{
    // every channel keeps its top bits: a walk over all values of each channel
    std::vector<uint32_t> pixels;
    // Four pixels per value: red alone, green alone, blue alone, then grey with 0xA5 in the top
    // byte, which must not leak into red. That makes 1024 pixels, converted as a single row.
    for (uint32_t v = 0; v < 256; v++) pixels.insert(pixels.end(), {v << 16, v << 8, v, v * 0x010101u | 0xA5000000u});
    std::vector<uint16_t> w565(pixels.size()), w555(pixels.size());
    ConvertRow565(pixels.data(), w565.data(), int32_t(pixels.size()));
    ConvertRow555(pixels.data(), w555.data(), int32_t(pixels.size()));
    for (size_t i = 0; i < pixels.size(); i++) {
        uint32_t r = (pixels[i] >> 16) & 0xFF, g = (pixels[i] >> 8) & 0xFF, b = pixels[i] & 0xFF;
        // The rule is written out channel by channel as a reference for the converters: bits are
        // cut off, not rounded, so blue 7 gives 0 and blue 8 gives 1.
        EXPECT_EQ(w565[i], uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))) << std::hex << pixels[i];
        EXPECT_EQ(w555[i], uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))) << std::hex << pixels[i];
    }
}

TEST_F(DisplayTest, WindowedRowsAreStoredBottomUp)
{
    Open(true);
    ASSERT_NE(FrameDibBits, nullptr);
    EXPECT_EQ(FrameDibHeader.size, 40u);
    EXPECT_EQ(FrameDibHeader.width, W);
    EXPECT_EQ(FrameDibHeader.height, H);  // positive: bottom-up
    EXPECT_EQ(FrameDibHeader.bitCount, 32);
    std::vector<uint32_t> frame = PatternFrame();
    PresentFrame(frame.data());
    const uint32_t* dib = static_cast<const uint32_t*>(FrameDibBits);
    // Frame row r lies at row H - 1 - r of the bitmap: row 0 at 383, row 383 at 0. Both ends and
    // the middle are compared, so a flip that is off by one row fails.
    for (int32_t r : {0, 1, H / 2, H - 2, H - 1})
        EXPECT_EQ(memcmp(dib + size_t(H - 1 - r) * W, frame.data() + size_t(r) * W, W * 4), 0) << "row " << r;
    // What is shown is upright again, because the positive height in the header declares the
    // bottom-up order.
    EXPECT_EQ(Headless.lastFrame, frame);
    EXPECT_EQ(Headless.lastDrawWidth, W);
    EXPECT_EQ(Headless.lastDrawHeight, H);
}

TEST_F(DisplayTest, TopByteNeverChangesWhatIsShown)
{
    struct Case {
        const char* name;
        bool windowed;
        DisplayMode mode;
        uint32_t greenMask;
    };
    const Case cases[] = {
        {"windowed", true, {W, H, 32}, 0x07E0},
        {"fullscreen 32", false, {W, H, 32}, 0x07E0},
        {"fullscreen 5-6-5", false, {W, H, 16}, 0x07E0},
        {"fullscreen 5-5-5", false, {W, H, 16}, 0x03E0},
    };
    for (const Case& c : cases) {
        Fresh();
        Headless.modes = {c.mode};
        Headless.greenMask16 = c.greenMask;
        Open(c.windowed);
        std::vector<uint32_t> plain = PatternFrame(0), marked = PatternFrame(0xFF);
        // Every third pixel gets 0x01 instead of 0xFF, so the top bytes vary within a row while
        // the colours stay equal to those in plain.
        for (size_t i = 0; i < marked.size(); i += 3) marked[i] = (marked[i] & 0xFFFFFF) | 0x01000000u;
        PresentFrame(plain.data());
        // Copies are kept because the next PresentFrame overwrites the backend's record.
        std::vector<uint32_t> shown = Headless.lastFrame;
        std::vector<uint8_t> surface = Headless.lastSurface;
        PresentFrame(marked.data());
        EXPECT_EQ(Headless.lastFrame, shown) << c.name;
        // Only 16-bit surfaces are compared byte for byte: a 32-bit one keeps the top byte as it
        // came, so there the surfaces differ although the picture is the same.
        if (c.mode.bpp == 16) {
            EXPECT_EQ(Headless.lastSurface, surface) << c.name;
        }
    }
}

TEST_F(DisplayTest, FailedLockDropsTheFrameAndTheNextOnePresents)
{
    Open(false);
    std::vector<uint32_t> first = PatternFrame(), second(size_t(W) * H, 0x00336699);
    // Open has already presented its black frame, so the count is compared with this starting
    // value.
    int before = Headless.framesPresented;
    Headless.failLocks = 2;
    PresentFrame(first.data());
    PresentFrame(first.data());
    // Two presents use up exactly two failures, so each tries the lock once. A retry inside
    // PresentFrame would spend both on the first call and let the second succeed.
    EXPECT_EQ(Count("LockFailed"), 2);
    EXPECT_EQ(Headless.framesPresented, before);
    EXPECT_EQ(Headless.lastFrame, std::vector<uint32_t>(size_t(W) * H, 0));  // still the black one
    PresentFrame(second.data());
    EXPECT_EQ(Headless.framesPresented, before + 1);
    EXPECT_EQ(Headless.lastFrame, second);
}

TEST_F(DisplayTest, MinimisedWindowDrawsNothingUntilRestored)
{
    Open(true);
    std::vector<uint32_t> first = PatternFrame(), second(size_t(W) * H, 0x00336699);
    PresentFrame(first.data());
    // A size of 0 by 0 is how minimising reaches the display; the pump has to store it before the
    // next present.
    HeadlessPost(WM_SIZE, 0, Pack(0, 0));
    EXPECT_FALSE(Pump());
    EXPECT_EQ(ClientWidth, 0);
    // This frame is drawn at zero size, so the first one stays the last shown until the size is
    // restored.
    PresentFrame(second.data());
    EXPECT_EQ(Headless.lastDrawWidth, 0);
    EXPECT_EQ(Headless.lastDrawHeight, 0);
    EXPECT_EQ(Headless.lastFrame, first);
    HeadlessPost(WM_SIZE, 0, Pack(W, H));
    EXPECT_FALSE(Pump());
    PresentFrame(second.data());
    EXPECT_EQ(Headless.lastDrawWidth, W);
    EXPECT_EQ(Headless.lastFrame, second);
}

TEST_F(DisplayTest, SizeMessagesAreIgnoredInFullscreen)
{
    Open(false);
    ASSERT_EQ(PresentMode, 1);
    // Were this size stored, the window would be drawn at 1024 x 768 after the return from
    // fullscreen instead of at the frame's own size.
    HeadlessPost(WM_SIZE, 0, Pack(1024, 768));
    EXPECT_FALSE(Pump());
    EXPECT_EQ(ClientWidth, W);
    EXPECT_EQ(ClientHeight, H);
    PostAltEnter();
    EXPECT_FALSE(Pump());
    // The contents do not matter here, only the size they are drawn at.
    PresentFrame(FrameBuffer);
    EXPECT_EQ(Headless.lastDrawWidth, W);
    EXPECT_EQ(Headless.lastDrawHeight, H);
}

// Which step of the switch fails, setting the mode or creating the surfaces, and whether the
// switch comes at start-up or from a running window.
struct FallbackCase {
    const char* name;
    bool failMode, failChain;
    bool viaAltEnter;  // else at start-up
};

// The frame's mode exists here but the switch to it fails halfway. The display must undo what it
// has done, cover the monitor with the window it already has, and still be able to switch properly
// later.
TEST_F(DisplayTest, FullscreenFailureFallsBackToTheSameWindowOverTheMonitor)
{
    const FallbackCase cases[] = {
        {"mode refused at start-up", true, false, false},
        {"no surfaces at start-up", false, true, false},
        {"mode refused on Alt+Enter", true, false, true},
        {"no surfaces on Alt+Enter", false, true, true},
    };
    for (const FallbackCase& c : cases) {
        Fresh();
        Headless.failSetDisplayMode = c.failMode;
        Headless.failFlipChain = c.failChain;
        // The argument means windowed, so the Alt+Enter cases start in a window and the others go
        // straight for fullscreen.
        Open(c.viaAltEnter);  // start-up cases ask for fullscreen
        if (c.viaAltEnter) {
            PostAltEnter();
            EXPECT_FALSE(Pump()) << c.name;
        }
        EXPECT_EQ(PresentMode, 1) << c.name;
        EXPECT_TRUE(FullscreenByWindow) << c.name;
        EXPECT_FALSE(WindowedFlag) << c.name;
        // The search did find a mode; a failed switch must not clear this, or a later attempt
        // would not be made.
        EXPECT_TRUE(FullscreenAvailable) << c.name;
        // The fallback restyles the existing window and does not create a second one.
        EXPECT_EQ(Headless.windows.size(), 1u) << c.name;
        EXPECT_EQ(MainWindow, HeadlessMainWindow()) << c.name;
        EXPECT_EQ(PrimarySurface, nullptr) << c.name;
        EXPECT_EQ(Headless.currentMode.width, 0) << c.name;  // the desktop's mode is back
        // Level 13 is claimed for the attempt, and level 8 has to follow once it has failed.
        EXPECT_LT(At("SetCooperativeLevel 13"), At("SetCooperativeLevel 8")) << c.name;
        // The pointer stays in use through the toggles below, which all act on this one window.
        SysWindow* window = HeadlessMainWindow();
        EXPECT_EQ(window->style, CoverStyle) << c.name;
        EXPECT_EQ(window->x, 0) << c.name;
        EXPECT_EQ(window->y, 0) << c.name;
        EXPECT_EQ(window->clientWidth, 1024) << c.name;
        EXPECT_EQ(window->clientHeight, 768) << c.name;
        EXPECT_EQ(ClientWidth, W) << c.name;  // the window's own size, for when it is back
        EXPECT_EQ(ClientHeight, H) << c.name;

        std::vector<uint32_t> frame = PatternFrame();
        PresentFrame(frame.data());
        EXPECT_EQ(Headless.lastFrame, frame) << c.name;
        // The 1024 x 768 monitor holds the frame exactly twice in each direction.
        EXPECT_EQ(Headless.lastDrawWidth, 2 * W) << c.name;

        // the device is kept: once the display allows it, Alt+Enter twice gets there
        Headless.failSetDisplayMode = Headless.failFlipChain = false;
        PostAltEnter();
        EXPECT_FALSE(Pump()) << c.name;
        EXPECT_EQ(PresentMode, 0) << c.name;
        EXPECT_EQ(window->style, WindowedStyle) << c.name;
        // The window with its frame is 514 x 406, so centring on 1024 x 768 gives (1024 - 514) / 2
        // = 255 and (768 - 406) / 2 = 181.
        EXPECT_EQ(window->x, 255) << c.name;
        EXPECT_EQ(window->y, 181) << c.name;
        PostAltEnter();
        EXPECT_FALSE(Pump()) << c.name;
        EXPECT_EQ(PresentMode, 1) << c.name;
        // Cleared now: the second Alt+Enter reached the real mode, not the covering window again.
        EXPECT_FALSE(FullscreenByWindow) << c.name;
        PresentFrame(frame.data());
        EXPECT_EQ(Headless.lastFrameBpp, 32) << c.name;
        EXPECT_EQ(Headless.lastFrame, frame) << c.name;
    }
}

TEST_F(DisplayTest, FrameBufferIsFreshAfterASecondOpen)
{
    Open(true);
    // Marks the buffer, so that the check for zero below shows the second open cleared it.
    FrameBuffer[0] = 0x00FFFFFF;
    Open(true);
    // The backend keeps destroyed windows in its list, so two entries are right as long as the
    // first is no longer alive.
    EXPECT_EQ(Headless.windows.size(), 2u);
    EXPECT_FALSE(Headless.windows[0]->alive);  // the first window is not left behind
    EXPECT_EQ(FrameBuffer[0], 0u);
    EXPECT_EQ(Headless.lastFrame, std::vector<uint32_t>(size_t(W) * H, 0));
}

// Without a mode of the frame's size, fullscreen is the window made borderless over its
// whole monitor (wherever that lies), the frame at the largest whole factor that fits,
// centred, or smaller with its aspect kept; clicks map back through the same place,
// those on the bars to the frame's nearest edge. Alt+Enter gives the window back.
TEST_F(DisplayTest, WithoutTheModeFullscreenIsAWindowOverTheMonitor)
{
    // The monitor is given as left, top, right, bottom on the desktop; the place is x, y, width,
    // height within the window, so it does not include the monitor's own offset.
    struct Case {
        const char* name;
        Rect monitor;
        FramePlace place;
    };
    // For 1280 x 1024 the factors are 2.5 and 2.67, so 2 is used and the bars are (1280 - 1024) /
    // 2 = 128 and (1024 - 768) / 2 = 128. For 500 x 600 no whole factor fits: the height becomes
    // 500 * 384 / 512 = 375, and (600 - 375) / 2 gives 112.
    const Case cases[] = {
        {"1280 x 1024: twice, between bars", {0, 0, 1280, 1024}, {128, 128, 1024, 768}},
        {"1920 x 1080 to the right of the primary", {1024, 0, 2944, 1080}, {448, 156, 1024, 768}},
        {"800 x 600: once", {0, 0, 800, 600}, {144, 108, 512, 384}},
        {"1024 x 768: twice, no bars", {0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {"400 x 300: smaller, its aspect kept", {0, 0, 400, 300}, {0, 0, 400, 300}},
        {"500 x 600: narrower than the frame", {0, 0, 500, 600}, {0, 112, 500, 375}},
    };
    for (const Case& c : cases) {
        Fresh();
        // The only mode offered is not the frame's size, so every case must take the window route.
        Headless.modes = {{640, 480, 32}};
        Headless.monitorArea = c.monitor;
        Open(true);
        PostAltEnter();
        EXPECT_FALSE(Pump()) << c.name;
        ASSERT_EQ(PresentMode, 1) << c.name;
        EXPECT_TRUE(FullscreenByWindow) << c.name;
        EXPECT_FALSE(Has("SetCooperativeLevel 13")) << c.name;
        SysWindow* window = HeadlessMainWindow();
        EXPECT_EQ(window->style, CoverStyle) << c.name;
        EXPECT_EQ(window->x, c.monitor.left) << c.name;
        EXPECT_EQ(window->y, c.monitor.top) << c.name;
        // The second monitor runs from 1024 to 2944, which makes the window 1920 wide.
        EXPECT_EQ(window->clientWidth, c.monitor.right - c.monitor.left) << c.name;
        EXPECT_EQ(window->clientHeight, c.monitor.bottom - c.monitor.top) << c.name;

        std::vector<uint32_t> frame = PatternFrame();
        PresentFrame(frame.data());
        EXPECT_EQ(Headless.lastFrame, frame) << c.name;
        EXPECT_EQ(Headless.lastDrawX, c.place.x) << c.name;
        EXPECT_EQ(Headless.lastDrawY, c.place.y) << c.name;
        EXPECT_EQ(Headless.lastDrawWidth, c.place.w) << c.name;
        EXPECT_EQ(Headless.lastDrawHeight, c.place.h) << c.name;

        // the first point drawn from frame pixel (256, 192), and a point on the top left bar
        HeadlessMouse(WM_LBUTTONDOWN, MK_LBUTTON, c.place.x + (256 * c.place.w + W - 1) / W,
                      c.place.y + (192 * c.place.h + H - 1) / H);
        // The point posted above is rounded up because a scaled pixel may begin between two
        // points: at 375 high, frame row 192 begins at 187.5, so 188 maps back to 192 while 187
        // would give 191.
        EXPECT_FALSE(Pump()) << c.name;
        EXPECT_EQ(InputState.MouseX, 256) << c.name;
        EXPECT_EQ(InputState.MouseY, 192) << c.name;
        // Where there are bars this corner lies outside the picture and is clamped to the frame's
        // edge; without bars it is the frame's first pixel, with the same result.
        HeadlessMouse(WM_MOUSEMOVE, 0, 0, 0);
        EXPECT_FALSE(Pump()) << c.name;
        EXPECT_EQ(InputState.MouseX, 0) << c.name;
        EXPECT_EQ(InputState.MouseY, 0) << c.name;

        PostAltEnter();
        EXPECT_FALSE(Pump()) << c.name;
        EXPECT_EQ(PresentMode, 0) << c.name;
        EXPECT_FALSE(FullscreenByWindow) << c.name;
        EXPECT_EQ(window->style, WindowedStyle) << c.name;
        // The window regains the frame's size, whatever the monitor it covered measured.
        EXPECT_EQ(window->clientWidth, W) << c.name;
        EXPECT_EQ(window->clientHeight, H) << c.name;
        EXPECT_EQ(window->x, 255) << c.name;  // centred on the 1024 x 768 primary screen
        PresentFrame(frame.data());
        // The offset of the bars must be gone too, or the picture would sit shifted inside the
        // window.
        EXPECT_EQ(Headless.lastDrawX, 0) << c.name;
        EXPECT_EQ(Headless.lastDrawWidth, W) << c.name;
    }
}
