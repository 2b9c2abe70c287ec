// The main window and the two window procedures: input state, quitting, Alt+Enter,
// the screen saver, centring.
#include "display/scaling.h"
#include "tests/display/display_fixture.h"

// One message as a test posts it. The wheel, key and app command cases further down reuse it, so
// lParam is not always a packed mouse position.
struct MouseStep {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// The steps are posted in order and handled by a single pump, so x, y and buttons describe the
// state left after the last step, not after each one.
struct MouseCase {
    const char* name;
    std::vector<MouseStep> steps;
    int32_t x, y;
    uint32_t buttons;
};

// Checks how the held state follows the messages: a press or a move stores its position and the
// flags of its wParam, a left release sets the buttons to 0 and leaves the position alone, and a
// right release touches neither.
TEST_F(DisplayTest, MouseMessagesFillInputState)
{
    // The expected buttons are the wParam flags as they came: MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT
    // 4, MK_CONTROL 8, MK_MBUTTON 0x10. So left with Shift gives 1 + 4 = 5, and middle with left
    // gives 0x11. The left release ends at 0 although its own wParam still carries MK_CONTROL, so
    // its flags are not copied.
    const MouseCase cases[] = {
        {"left press", {{WM_LBUTTONDOWN, MK_LBUTTON, Pack(10, 20)}}, 10, 20, 1},
        {"left press with shift", {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, Pack(511, 383)}}, 511, 383, 5},
        {"left release clears the buttons, keeps the place",
         {{WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, Pack(3, 4)}, {WM_LBUTTONUP, MK_CONTROL, Pack(9, 9)}}, 3, 4, 0},
        {"right press", {{WM_RBUTTONDOWN, MK_RBUTTON, Pack(100, 200)}}, 100, 200, 2},
        {"right release changes nothing",
         {{WM_RBUTTONDOWN, MK_RBUTTON, Pack(100, 200)}, {WM_RBUTTONUP, 0, Pack(50, 60)}}, 100, 200, 2},
        {"a move after the right release clears it",
         {{WM_RBUTTONDOWN, MK_RBUTTON, Pack(100, 200)}, {WM_RBUTTONUP, 0, Pack(50, 60)},
          {WM_MOUSEMOVE, 0, Pack(51, 61)}},
         51, 61, 0},
        {"moving with ctrl counts as held", {{WM_MOUSEMOVE, MK_CONTROL, Pack(7, 8)}}, 7, 8, 8},
        {"middle button flag rides along", {{WM_MOUSEMOVE, MK_MBUTTON | MK_LBUTTON, Pack(1, 2)}}, 1, 2, 0x11},
        {"words are taken unsigned", {{WM_MOUSEMOVE, 0, Pack(-1, -2)}}, 65535, 65534, 0},
    };
    Open(true);
    for (const MouseCase& c : cases) {
        // The window stays open across the cases, so the state is cleared by hand. Otherwise a
        // case could pass on the position or buttons its predecessor left behind.
        InputState = InputStateRecord{};
        for (const MouseStep& step : c.steps) HeadlessPost(step.message, step.wParam, step.lParam);
        EXPECT_FALSE(Pump()) << c.name;
        EXPECT_EQ(InputState.MouseX, c.x) << c.name;
        EXPECT_EQ(InputState.MouseY, c.y) << c.name;
        EXPECT_EQ(InputState.MouseButtons, c.buttons) << c.name;
    }
}

// A press is kept beside the held state until the next pump begins, with its own
// place, even when its release (and a move) came in the same pump.
TEST_F(DisplayTest, APressIsKeptUntilTheNextPump)
{
    // buttons is the held state after the pump, press the flags of the latest button-down in it.
    // They differ for a left tap (0 held, press 1) and for a move with the button down (1 held,
    // press 0). After the two taps both are 2, because the right release does not clear the held
    // state and the later press replaces the left one at 1, 1.
    struct Case {
        const char* name;
        std::vector<MouseStep> steps;
        uint32_t buttons, press;
        int32_t pressX, pressY;
    } cases[] = {
        {"a tap", {{WM_LBUTTONDOWN, MK_LBUTTON, Pack(10, 20)}, {WM_LBUTTONUP, 0, Pack(10, 20)}}, 0, 1, 10, 20},
        {"a tap, then a move",
         {{WM_LBUTTONDOWN, MK_LBUTTON, Pack(10, 20)}, {WM_LBUTTONUP, 0, Pack(10, 20)}, {WM_MOUSEMOVE, 0, Pack(99, 98)}},
         0, 1, 10, 20},
        {"a press held", {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, Pack(3, 4)}}, 5, 5, 3, 4},
        {"the later of two taps",
         {{WM_LBUTTONDOWN, MK_LBUTTON, Pack(1, 1)}, {WM_LBUTTONUP, 0, Pack(1, 1)},
          {WM_RBUTTONDOWN, MK_RBUTTON, Pack(7, 8)}, {WM_RBUTTONUP, 0, Pack(7, 8)}},
         2, 2, 7, 8},
        {"a move with a button held is no press", {{WM_MOUSEMOVE, MK_LBUTTON, Pack(5, 5)}}, 1, 0, 0, 0},
    };
    Open(true);
    for (const Case& c : cases) {
        InputState = InputStateRecord{};
        for (const MouseStep& step : c.steps) HeadlessPost(step.message, step.wParam, step.lParam);
        EXPECT_FALSE(Pump()) << c.name;
        EXPECT_EQ(InputState.MouseButtons, c.buttons) << c.name;
        EXPECT_EQ(InputState.PressButtons, c.press) << c.name;
        // Where no press is expected, the zeros in the table are only fillers: the press position
        // has no meaning while PressButtons is 0, so it is not compared.
        if (c.press) {
            EXPECT_EQ(InputState.PressX, c.pressX) << c.name;
            EXPECT_EQ(InputState.PressY, c.pressY) << c.name;
        }
        // the next pump forgets it, the held state stays
        EXPECT_FALSE(Pump()) << c.name;
        // The second pump has no messages to handle, which shows that the pump itself drops the
        // press. For the press held with Shift, PressButtons goes from 5 to 0 while MouseButtons
        // stays 5.
        EXPECT_EQ(InputState.PressButtons, 0u) << c.name;
        EXPECT_EQ(InputState.MouseButtons, c.buttons) << c.name;
    }
}

// Calls the class procedure directly, with no application procedure behind it. It stores a press
// by itself, but Escape does not end the program and the left release does not clear the buttons;
// those two belong to the application procedure.
TEST_F(DisplayTest, ClassProcedureKeepsMouseBeforeTheAppProcedureIsInstalled)
{
    Open(true);
    SetAppWindowProc(nullptr);
    // Messages handled while the window opened may be in this list already; clearing it lets the
    // exact comparison at the end hold.
    Headless.defaultHandled.clear();
    WindowProc(MainWindow, WM_LBUTTONDOWN, MK_LBUTTON, Pack(5, 6));
    WindowProc(MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);  // reaches only the default handling
    WindowProc(MainWindow, WM_LBUTTONUP, 0, Pack(5, 6));  // the class procedure leaves it
    // Still 1 after the release above: without the application procedure nothing resets the held
    // state.
    EXPECT_EQ(InputState.MouseButtons, 1u);
    EXPECT_EQ(InputState.MouseX, 5);
    EXPECT_EQ(Headless.defaultHandled,
              (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_KEYDOWN, WM_LBUTTONUP}));
}

// Separates the messages the window procedures answer themselves from those they pass on. Several
// of the passed ones are also acted upon, such as the mouse messages, so reaching the default does
// not mean being ignored.
TEST_F(DisplayTest, WhatReachesTheDefaultHandling)
{
    struct Case {
        uint32_t message;
        uintptr_t wParam;
        bool reachesDefault;
    };
    // Order matters little here because the messages are dispatched one by one and no pump runs:
    // the quit that WM_CLOSE posts is never picked up, and the later cases still find an open
    // window.
    const Case cases[] = {
        {WM_SIZE, 0, false},
        {WM_CLOSE, 0, false},
        {WM_SETCURSOR, 0, false},
        {WM_SYSCOMMAND, SC_SCREENSAVE, false},
        {WM_SYSCOMMAND, SC_MONITORPOWER, true},
        {WM_SYSCOMMAND, SC_SCREENSAVE | 1, true},  // only the exact request is refused
        {WM_MOUSEMOVE, 0, true},
        {WM_LBUTTONDOWN, MK_LBUTTON, true},
        {WM_LBUTTONUP, 0, true},
        {WM_KEYDOWN, 'A', true},
        {WM_SYSKEYDOWN, VK_RETURN, true},
        {WM_DPICHANGED, 96, false},
        {WM_QUERYENDSESSION, 0, true},  // the system's answer: the session may end
        {WM_ENDSESSION, 0, true},       // the end called off
    };
    Open(true);
    for (const Case& c : cases) {
        Headless.defaultHandled.clear();
        // WM_SIZE carries the new client size in lParam, so it is given the frame's own size; a 0
        // would announce an empty client area to the cases after it. For WM_DPICHANGED the 0 means
        // that no proposed rectangle is given.
        intptr_t lParam = c.message == WM_SIZE ? Pack(W, H) : 0;
        Message message{MainWindow, c.message, c.wParam, lParam};
        EXPECT_EQ(SysDispatchMessage(&message), 0);
        EXPECT_EQ(!Headless.defaultHandled.empty(), c.reachesDefault) << std::hex << c.message << " " << c.wParam;
    }
}

// Closing only posts a quit. What follows depends on who pumps: a bare Pump reports it by
// returning true and shuts nothing down, while ShowFrame pumps by itself, starts the shutdown and
// ends the program.
TEST_F(DisplayTest, CloseQuitsAtTheNextPumpAndKeepsTheWindow)
{
    Open(true);
    HeadlessPost(WM_CLOSE);
    EXPECT_TRUE(Pump());
    EXPECT_TRUE(HeadlessMainWindow()->alive);
    EXPECT_FALSE(ShutdownStarted);

    HeadlessPost(WM_CLOSE);
    // On the headless backend the end of the program arrives as a HeadlessExit exception, which
    // lets the test look at the exit code and at the state left behind.
    try {
        ShowFrame(FrameBuffer);
        FAIL() << "the posted quit did not end the program";
    } catch (const HeadlessExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    EXPECT_TRUE(ShutdownStarted);
    EXPECT_TRUE(Headless.boxes.empty());
}

// The pump returns as soon as it meets the quit, so the mouse move posted after it is neither
// removed from the queue nor seen in InputState.
TEST_F(DisplayTest, MessagesBehindTheQuitStayQueued)
{
    Open(true);
    SysPostQuitMessage(0);
    HeadlessMouse(WM_MOUSEMOVE, 0, 40, 50);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(Headless.queue.size(), 1u);
    EXPECT_EQ(InputState.MouseX, 0);
}

// Unlike WM_CLOSE, Escape does not wait for the pump to report a quit: shutdown and exit run
// inside the handling of the key, so the exception passes through Pump. Other keys, plain Enter
// among them, leave the pump returning false.
TEST_F(DisplayTest, EscapeQuitsInsideTheKeyMessage)
{
    Open(true);
    HeadlessPost(WM_KEYDOWN, 'A');
    HeadlessPost(WM_KEYDOWN, VK_RETURN);
    EXPECT_FALSE(Pump());
    HeadlessPost(WM_KEYDOWN, VK_ESCAPE);
    HeadlessPost(WM_CLOSE);
    EXPECT_THROW(Pump(), HeadlessExit);
    EXPECT_EQ(Headless.queue.size(), 1u);  // the close behind it was never reached
    EXPECT_TRUE(ShutdownStarted);
    EXPECT_TRUE(Has("DestroyWindow"));
    EXPECT_TRUE(Headless.boxes.empty());
}

// wParam tells whether the session really ends. With 0 the program goes on; with 1 it must shut
// down within the message itself, since Windows may end the process once the message has been
// answered.
TEST_F(DisplayTest, TheSessionsEndQuitsInsideTheMessage)
{
    Open(true);
    HeadlessPost(WM_ENDSESSION, 0);  // called off: the program runs on
    EXPECT_FALSE(Pump());
    EXPECT_FALSE(ShutdownStarted);
    HeadlessPost(WM_ENDSESSION, 1);
    HeadlessPost(WM_CLOSE);
    EXPECT_THROW(Pump(), HeadlessExit);
    EXPECT_EQ(Headless.queue.size(), 1u);  // ended before the close behind it
    EXPECT_TRUE(ShutdownStarted);
    EXPECT_TRUE(Has("DestroyWindow"));
    EXPECT_TRUE(Headless.boxes.empty());
}

// A WM_DESTROY that Shutdown did not cause means the window is going away under a running program,
// so the procedure shuts down and exits. The next test covers the other side, where
// ShutdownStarted is already set.
TEST_F(DisplayTest, DestroyOutsideShutdownQuits)
{
    Open(true);
    HeadlessPost(WM_DESTROY);
    EXPECT_THROW(Pump(), HeadlessExit);
    EXPECT_TRUE(ShutdownStarted);
}

// Shutdown destroys the window, which sends WM_DESTROY back into the procedure while Shutdown is
// still running. A second quit from there would throw HeadlessExit out of Shutdown; the single
// DestroyWindow call shows that it was not entered again.
TEST_F(DisplayTest, DestroyInsideShutdownIsLeftToTheDefault)
{
    Open(false);
    Shutdown();  // returns: the destroy it causes does not quit again
    EXPECT_EQ(Count("DestroyWindow"), 1);
    EXPECT_FALSE(HeadlessMainWindow()->alive);
    EXPECT_EQ(FrameBuffer, nullptr);
    // fullscreen was given back before the window went
    EXPECT_LT(At("ReleaseSurface"), At("DestroyWindow"));
    // At gives a call's place in the recorded order. The display mode and exclusive fullscreen are
    // given back while their window still exists, and ResetDisplaySettings comes after the window
    // is gone.
    EXPECT_LT(At("RestoreDisplayMode"), At("DestroyWindow"));
    EXPECT_LT(At("ReleaseFullscreen"), At("DestroyWindow"));
    EXPECT_LT(At("DestroyWindow"), At("ResetDisplaySettings"));
}

// Shutdown has to cope with a program that ends before it has opened a window: there is nothing to
// destroy, and FrameBuffer is still null.
TEST_F(DisplayTest, ShutdownBeforeAnyDisplayIsHarmless)
{
    Shutdown();
    EXPECT_FALSE(Has("DestroyWindow"));
    EXPECT_EQ(FrameBuffer, nullptr);
}

// One start and the keys pressed after it. PresentMode is 1 for both kinds of fullscreen, so
// byWindow is needed to tell a changed display mode from a window laid over the monitor.
struct SwitchCase {
    const char* name;
    std::vector<DisplayMode> modes;
    bool startWindowed;
    std::vector<Message> keys;  // window nullptr: the main window
    int32_t mode;               // PresentMode afterwards
    bool windowedFlag;
    bool byWindow;              // fullscreen as a window over the monitor: no mode of the frame size
};

// Each Alt+Enter toggles between windowed and fullscreen. Which fullscreen is used depends on
// whether the display offers a mode of exactly W x H; if not, the window is stretched over the
// monitor and the display mode is left alone.
TEST_F(DisplayTest, AltEnterSwitchesToTheModeOrToAWindowOverTheMonitor)
{
    const DisplayMode frameMode{W, H, 32}, other{640, 480, 32};
    // Builds lParam as Windows does for a held key: the repeat count 1 in the low bits, KeyAltFlag
    // for Alt being down, and bit 30 set when the key was down before, which marks an automatic
    // repeat.
    auto altEnter = [](bool repeat) {
        return Message{nullptr, WM_SYSKEYDOWN, VK_RETURN, KeyAltFlag | (repeat ? intptr_t(1) << 30 : 0) | 1};
    };
    // The result follows from counting the switches. One press and two repeats from a window go
    // fullscreen, windowed, fullscreen, so PresentMode ends at 1; were repeats ignored, the cases
    // with a single repeat would end in the opposite mode.
    const SwitchCase cases[] = {
        {"windowed to fullscreen", {other, frameMode}, true, {altEnter(false)}, 1, false, false},
        {"and back", {frameMode}, true, {altEnter(false), altEnter(false)}, 0, true, false},
        {"fullscreen start to windowed", {frameMode}, false, {altEnter(false)}, 0, true, false},
        {"every repeat switches again", {frameMode}, true, {altEnter(false), altEnter(true), altEnter(true)}, 1, false,
         false},
        {"no mode of the frame size: over the monitor", {other}, true, {altEnter(false)}, 1, false, true},
        {"no mode: and back", {other}, true, {altEnter(false), altEnter(true)}, 0, true, false},
        {"no mode, fullscreen asked: over the monitor, back, over again", {other}, false,
         {altEnter(false), altEnter(true)}, 1, false, true},
        {"Enter without Alt", {frameMode}, true,
         {{nullptr, WM_SYSKEYDOWN, VK_RETURN, 1}, {nullptr, WM_KEYDOWN, VK_RETURN, 1}}, 0, true, false},
        {"Alt with another key", {frameMode}, true, {{nullptr, WM_SYSKEYDOWN, 'X', KeyAltFlag | 1}}, 0, true, false},
    };
    for (const SwitchCase& c : cases) {
        Fresh();
        // The modes must be in place before Open, because a fullscreen start already chooses
        // between a display mode and covering the monitor.
        Headless.modes = c.modes;
        Open(c.startWindowed);
        for (const Message& key : c.keys) Headless.queue.push_back(key);
        EXPECT_FALSE(Pump()) << c.name;
        EXPECT_EQ(PresentMode, c.mode) << c.name;
        EXPECT_EQ(WindowedFlag, c.windowedFlag) << c.name;
        EXPECT_EQ(FullscreenByWindow, c.byWindow) << c.name;
        // Still the one window: switching restyles and resizes it and does not create another.
        EXPECT_EQ(Headless.windows.size(), 1u) << c.name;
        bool offered = std::any_of(c.modes.begin(), c.modes.end(),
                                   [&](const DisplayMode& m) { return m.width == W && m.height == H; });
        // Without a fitting mode, exclusive fullscreen must not even be attempted; the end state
        // alone would not reveal an attempt that failed and fell back.
        if (!offered) {
            EXPECT_FALSE(Has("SetCooperativeLevel 13")) << c.name << ": fullscreen was tried";
        }
        SysWindow* window = HeadlessMainWindow();
        // A currentMode width of 0 means that no display mode is set. That holds for the plain
        // window and for the one covering the 1024 x 768 headless screen; only the third branch
        // expects the mode to be W wide.
        if (c.mode == 0) {
            EXPECT_EQ(window->style, WindowedStyle) << c.name;
            EXPECT_EQ(Headless.currentMode.width, 0) << c.name;
            EXPECT_EQ(window->clientWidth, W) << c.name;
        } else if (c.byWindow) {
            EXPECT_EQ(window->style, CoverStyle) << c.name;
            EXPECT_EQ(Headless.currentMode.width, 0) << c.name;
            EXPECT_EQ(window->x, 0) << c.name;
            EXPECT_EQ(window->y, 0) << c.name;
            EXPECT_EQ(window->clientWidth, 1024) << c.name;
            EXPECT_EQ(window->clientHeight, 768) << c.name;
        } else {
            EXPECT_EQ(HeadlessMainWindow()->style, FullscreenStyle) << c.name;
            EXPECT_EQ(Headless.currentMode.width, W) << c.name;
        }
    }
}

TEST_F(DisplayTest, LeavingFullscreenCentresTheWindowAgain)
{
    Open(false);
    SysWindow* window = HeadlessMainWindow();
    // A position that centring cannot produce here, so the check below fails if the window is
    // merely left where it was.
    window->x = window->y = 3;  // wherever fullscreen left it
    PostAltEnter();
    EXPECT_FALSE(Pump());
    EXPECT_EQ(PresentMode, 0);
    // 512 x 384 client, a caption of 21 and borders of 1 on the headless backend
    EXPECT_EQ(window->x, (1024 - 514) / 2);
    EXPECT_EQ(window->y, (768 - 406) / 2);
    EXPECT_EQ(window->clientWidth, W);
    EXPECT_EQ(window->clientHeight, H);
    EXPECT_TRUE(Has("SetCooperativeLevel 8"));
    EXPECT_TRUE(Has("InvalidateDesktop"));
}

// Centring halves the difference between the screen and the outer window, 514 x 406 with caption
// and borders. On a smaller screen the difference is negative and the window hangs over the edges
// evenly.
TEST_F(DisplayTest, CentringTruncatesTowardZeroOnSmallScreens)
{
    struct Case {
        int32_t screenWidth, screenHeight, x, y;
    };
    // The width 501 is the value that tells truncation from rounding down: 501 - 514 = -13, which
    // halves to -6, while an arithmetic shift would give -7. The other negative differences are
    // even, so both ways agree on them.
    const Case cases[] = {
        {1024, 768, 255, 181},
        {1025, 769, 255, 181},
        {514, 406, 0, 0},
        {501, 300, -6, -53},  // -13 / 2 and -106 / 2: toward zero, not down
        {100, 100, -207, -153},
    };
    for (const Case& c : cases) {
        Fresh();
        Headless.screenWidth = c.screenWidth;
        Headless.screenHeight = c.screenHeight;
        Open(true);
        SysWindow* window = HeadlessMainWindow();
        EXPECT_EQ(window->x, c.x) << c.screenWidth;
        EXPECT_EQ(window->y, c.y) << c.screenHeight;
        // The outer size stays the same on every screen in the table: a screen too small for the
        // window moves it but does not shrink it.
        EXPECT_EQ(window->width, 514);
        EXPECT_EQ(window->height, 406);
    }
}

TEST_F(DisplayTest, WindowIsMadeFromTheClassWithCaptionAndIcon)
{
    Open(true);
    ASSERT_EQ(Headless.windows.size(), 1u);
    SysWindow* window = HeadlessMainWindow();
    EXPECT_EQ(window, MainWindow);
    EXPECT_EQ(window->className, "VEMGFX");
    EXPECT_EQ(window->caption, "Voskar - Plenrow");
    EXPECT_EQ(window->style, 0x90CF0000u);  // with a sizing border and a maximise button
    EXPECT_EQ(window->clientWidth, W);
    EXPECT_EQ(window->clientHeight, H);
    EXPECT_EQ(ClientWidth, W);
    EXPECT_EQ(ClientHeight, H);
}

// The keys and the wheel: AppWindowProc hands every key message but Escape on to the
// hook as it came, with Shift's state, each app command, and the wheel in whole notches
// (a fine wheel's small turns add up); the default handling still gets every key and
// turn, and no key or turn is a press.
TEST_F(DisplayTest, KeysAndWheelNotchesAreHandedToTheHook)
{
    // Static, so the hooks below can reach it without capturing anything. It keeps its contents
    // between cases and has to be cleared for each.
    static std::vector<KeyInput> seen;
    // In the fine wheel case 40 + 40 + 60 = 140 passes WHEEL_DELTA, 120, once; the 20 left over
    // makes no second notch, and neither does the -20 after it. Negative turns go through uint16_t
    // so that the sign does not spill beyond the high word of wParam.
    struct Case {
        const char* name;
        std::vector<MouseStep> steps;  // message, wParam, lParam
        bool shift;
        std::vector<KeyInput> handed;
    } cases[] = {
        {"keys, each with its lParam",
         {{WM_KEYDOWN, VK_DOWN, 1}, {WM_KEYDOWN, 'X', 1 | intptr_t(1) << 30}, {WM_KEYDOWN, VK_RETURN, 7}}, false,
         {{VK_DOWN, 1, false, 0, 0}, {'X', 1 | intptr_t(1) << 30, false, 0, 0}, {VK_RETURN, 7, false, 0, 0}}},
        {"with Shift held", {{WM_KEYDOWN, VK_LEFT, 1}}, true, {{VK_LEFT, 1, true, 0, 0}}},
        {"Alt with a key is the window's own", {{WM_SYSKEYDOWN, '1', KeyAltFlag | 1}}, false, {}},
        {"a notch each way, two at once",
         {{WM_MOUSEWHEEL, uintptr_t(WHEEL_DELTA) << 16, 0}, {WM_MOUSEWHEEL, uintptr_t(uint16_t(-2 * WHEEL_DELTA)) << 16, 0}},
         false, {{0, 0, false, 1, 0}, {0, 0, false, -2, 0}}},
        {"a fine wheel's small turns, handed on once they make a notch",
         {{WM_MOUSEWHEEL, uintptr_t(40) << 16 | MK_LBUTTON, 0}, {WM_MOUSEWHEEL, uintptr_t(40) << 16, 0},
          {WM_MOUSEWHEEL, uintptr_t(60) << 16, 0}, {WM_MOUSEWHEEL, uintptr_t(uint16_t(-20)) << 16, 0}},
         false, {{0, 0, false, 1, 0}}},
        {"app commands, the device's bits left out",
         {{WM_APPCOMMAND, 0, intptr_t(APPCOMMAND_MEDIA_PAUSE) << 16}, {WM_APPCOMMAND, 0, intptr_t(0x8000 | 46) << 16}},
         false, {{0, 0, false, 0, APPCOMMAND_MEDIA_PAUSE}, {0, 0, false, 0, APPCOMMAND_MEDIA_PLAY}}},
    };
    Open(true);
    SetKeyInputHook([](const KeyInput& input) {
        seen.push_back(input);
        return true;
    });
    for (const Case& c : cases) {
        seen.clear();
        // A key message does not say whether Shift is down, so the state is set on the backend,
        // where the procedure has to ask for it.
        Headless.shiftHeld = c.shift;
        for (const MouseStep& step : c.steps) HeadlessPost(step.message, step.wParam, step.lParam);
        // Taken before the pump, because the list keeps growing over all the cases; the difference
        // afterwards is what this case alone added.
        size_t handled = Headless.defaultHandled.size();
        EXPECT_FALSE(Pump()) << c.name;
        size_t taken = 0;  // the app commands the hook took go no further
        for (const MouseStep& step : c.steps) taken += step.message == WM_APPCOMMAND;
        EXPECT_EQ(Headless.defaultHandled.size() - handled, c.steps.size() - taken) << c.name;
        // Must stop the test on a mismatch: the loop below indexes both lists with the size of
        // seen and would run past the end of a shorter handed.
        ASSERT_EQ(seen.size(), c.handed.size()) << c.name;
        for (size_t i = 0; i < seen.size(); i++) {
            EXPECT_EQ(seen[i].key, c.handed[i].key) << c.name << " " << i;
            EXPECT_EQ(seen[i].flags, c.handed[i].flags) << c.name << " " << i;
            EXPECT_EQ(seen[i].shift, c.handed[i].shift) << c.name << " " << i;
            EXPECT_EQ(seen[i].notches, c.handed[i].notches) << c.name << " " << i;
            EXPECT_EQ(seen[i].appCommand, c.handed[i].appCommand) << c.name << " " << i;
        }
        // The first fine wheel turn carries MK_LBUTTON in its low word; that flag must not leak
        // into the held buttons.
        EXPECT_EQ(InputState.MouseButtons, 0u) << c.name;
    }
    Headless.shiftHeld = false;
    // an app command taken is answered so; one left goes on to the default handling
    EXPECT_EQ(AppWindowProc(MainWindow, WM_APPCOMMAND, 0, intptr_t(APPCOMMAND_MEDIA_PLAY) << 16), 1);
    // This hook declines what it gets, so the app command below must answer 0 and add one entry to
    // the default handling.
    SetKeyInputHook([](const KeyInput& input) {
        seen.push_back(input);
        return false;
    });
    size_t handled = Headless.defaultHandled.size();
    EXPECT_EQ(AppWindowProc(MainWindow, WM_APPCOMMAND, 0, intptr_t(APPCOMMAND_MEDIA_PLAY_PAUSE) << 16), 0);
    EXPECT_EQ(Headless.defaultHandled.size(), handled + 1);
    // Without a hook they are dropped, and the window goes on.
    SetKeyInputHook(nullptr);
    seen.clear();
    HeadlessPost(WM_KEYDOWN, VK_DOWN, 1);
    HeadlessPost(WM_MOUSEWHEEL, uintptr_t(WHEEL_DELTA) << 16, 0);
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(seen.empty());
}

// On a desktop scaled by a whole factor the window opens at that many times the frame,
// centred, and shows the frame at that factor; where the screen cannot hold it (caption
// and borders included) the factor is what fits, and never below 1.
TEST_F(DisplayTest, WindowOpensAtTheDesktopsWholeScale)
{
    // scale is the expected factor: dpi / 96 rounded down, then lowered until the whole window
    // fits the screen. At 384 dpi 4 is asked, but on 1600 x 1200 only 3 fits (1538 x 1174
    // outside), and on 1500 x 1100 only 2.
    struct Case {
        int32_t dpi, screenWidth, screenHeight, scale;
    };
    const Case cases[] = {
        {96, 1024, 768, 1},
        {144, 1600, 1200, 1},   // 150 %: no whole factor above 1
        {192, 1600, 1200, 2},
        {192, 1024, 768, 1},    // 1024 x 768 and a caption do not fit 768 rows
        {192, 1026, 790, 2},    // they do, just
        {288, 3840, 2160, 3},
        {384, 1600, 1200, 3},   // 4 asked, 3 fits
        {384, 1500, 1100, 2},
    };
    for (const Case& c : cases) {
        Fresh();
        // The dpi and the screen size are read while the window opens, so all three are set
        // between Fresh and Open.
        Headless.desktopDpi = c.dpi;
        Headless.screenWidth = c.screenWidth;
        Headless.screenHeight = c.screenHeight;
        Open(true);
        SysWindow* window = HeadlessMainWindow();
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi on " << c.screenWidth << " x " << c.screenHeight);
        EXPECT_EQ(window->clientWidth, W * c.scale);
        EXPECT_EQ(window->clientHeight, H * c.scale);
        EXPECT_EQ(ClientWidth, W * c.scale);
        // The frame is scaled but caption and borders are not: they add 2 to the width and 22 to
        // the height at each factor. At 2x on 1600 x 1200 that gives (1600 - 1026) / 2 = 287 and
        // (1200 - 790) / 2 = 205.
        EXPECT_EQ(window->x, (c.screenWidth - (W * c.scale + 2)) / 2);
        EXPECT_EQ(window->y, (c.screenHeight - (H * c.scale + 22)) / 2);
        std::vector<uint32_t> frame = PatternFrame();
        PresentFrame(frame.data());
        EXPECT_EQ(Headless.lastDrawX, 0);
        EXPECT_EQ(Headless.lastDrawY, 0);
        EXPECT_EQ(Headless.lastDrawWidth, W * c.scale);
        EXPECT_EQ(Headless.lastDrawHeight, H * c.scale);
        // The pixels arrive unchanged, so the enlargement lies in the draw rectangle alone.
        EXPECT_EQ(Headless.lastFrame, frame);
    }
}

// A window the user resized shows the frame at the largest whole factor that fits,
// centred, or its aspect kept where none fits; a click anywhere in it reaches the frame
// pixel shown there (on the black around, the nearest edge pixel). Fullscreen and back
// keeps the size the user gave.
TEST_F(DisplayTest, AResizedWindowPlacesTheFrameAndMapsClicksBack)
{
    struct Click {
        int32_t x, y, frameX, frameY;
    };
    struct Case {
        const char* name;
        int32_t width, height;
        FramePlace place;
        std::vector<Click> clicks;
    };
    // At 1300 x 1000 the bars are (1300 - 1024) / 2 = 138 and (1000 - 768) / 2 = 116, so a click
    // at 339, 217 is 201, 101 into the picture and halves to pixel 100, 50. At 400 x 300 no whole
    // factor fits, and 200 * 512 / 400 gives 256.
    const Case cases[] = {
        {"grown to 1300 x 1000: 2x, centred", 1300, 1000, {138, 116, 1024, 768},
         {{138, 116, 0, 0}, {139, 117, 0, 0}, {138 + 201, 116 + 101, 100, 50}, {138 + 1023, 116 + 767, 511, 383},
          {5, 500, 0, 192}, {1299, 999, 511, 383}}},
        {"maximised on 1920 x 1080: 2x", 1920, 1050, {448, 141, 1024, 768}, {{448 + 2 * 300, 141 + 2 * 200, 300, 200}}},
        {"shrunk to 400 x 300: the aspect kept", 400, 300, {0, 0, 400, 300}, {{200, 150, 256, 192}, {0, 0, 0, 0}}},
        {"the frame's own size: as ever", W, H, {0, 0, W, H}, {{10, 20, 10, 20}, {511, 383, 511, 383}}},
    };
    for (const Case& c : cases) {
        Fresh();
        Open(true);
        HeadlessPost(WM_SIZE, 0, Pack(c.width, c.height));
        ASSERT_FALSE(Pump());
        std::vector<uint32_t> frame = PatternFrame();
        PresentFrame(frame.data());
        EXPECT_EQ(Headless.lastDrawX, c.place.x) << c.name;
        EXPECT_EQ(Headless.lastDrawY, c.place.y) << c.name;
        EXPECT_EQ(Headless.lastDrawWidth, c.place.w) << c.name;
        EXPECT_EQ(Headless.lastDrawHeight, c.place.h) << c.name;
        EXPECT_EQ(Headless.lastFrame, frame) << c.name;
        for (const Click& click : c.clicks) {
            HeadlessMouse(WM_LBUTTONDOWN, MK_LBUTTON, click.x, click.y);
            ASSERT_FALSE(Pump());
            EXPECT_EQ(InputState.MouseX, click.frameX) << c.name << ", click at " << click.x << "," << click.y;
            EXPECT_EQ(InputState.MouseY, click.frameY) << c.name << ", click at " << click.x << "," << click.y;
            // The press position has to go through the same mapping as the held one; if only one
            // were mapped, a tap would land on another pixel than the pointer shows.
            EXPECT_EQ(InputState.PressX, click.frameX) << c.name;
            EXPECT_EQ(InputState.PressY, click.frameY) << c.name;
        }
        // Two switches in one pump: to fullscreen and straight back. The user's size has to
        // survive the fullscreen size in between.
        PostAltEnter();
        PostAltEnter();
        ASSERT_FALSE(Pump());
        ASSERT_EQ(PresentMode, 0) << c.name;
        EXPECT_EQ(HeadlessMainWindow()->clientWidth, c.width) << c.name;
        EXPECT_EQ(HeadlessMainWindow()->clientHeight, c.height) << c.name;
    }
}

// Moved to a monitor of another scale, the window takes its factor, where the system
// proposes; on the fullscreen device the window is left as it is.
TEST_F(DisplayTest, ANewMonitorScaleGivesTheWindowItsFactor)
{
    Headless.screenWidth = 2048;
    Headless.screenHeight = 1536;
    // The rectangle travels as a pointer in lParam and is read only when the pump handles the
    // message, so it must still exist then; the ones below are locals of the test for that reason.
    // The dpi is in both words of wParam, as Windows sends it.
    auto dpiChanged = [](int32_t dpi, const Rect* proposed) {
        HeadlessPost(WM_DPICHANGED, uintptr_t(dpi) << 16 | uintptr_t(dpi), reinterpret_cast<intptr_t>(proposed));
    };
    Open(true);
    SysWindow* window = HeadlessMainWindow();
    // Twice the whole outer size, 1028 x 812, although caption and borders do not double. The
    // window takes the corner from it but sizes its client area to exactly 2 * W x 2 * H.
    const Rect proposed200{100, 50, 100 + 2 * 514, 50 + 2 * 406};
    dpiChanged(192, &proposed200);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(WindowScale, 2);
    EXPECT_EQ(window->x, 100);
    EXPECT_EQ(window->y, 50);
    EXPECT_EQ(window->clientWidth, 2 * W);
    EXPECT_EQ(window->clientHeight, 2 * H);
    EXPECT_EQ(ClientWidth, 2 * W);
    PresentFrame(FrameBuffer);
    EXPECT_EQ(Headless.lastDrawWidth, 2 * W);
    HeadlessMouse(WM_MOUSEMOVE, 0, 511 * 2, 383 * 2 + 1);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(InputState.MouseX, 511);
    EXPECT_EQ(InputState.MouseY, 383);

    const Rect proposed150{300, 200, 300 + 771, 200 + 609};  // 150 %: the frame once
    dpiChanged(144, &proposed150);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(WindowScale, 1);
    EXPECT_EQ(window->x, 300);
    EXPECT_EQ(window->y, 200);
    EXPECT_EQ(window->clientWidth, W);
    EXPECT_EQ(window->clientHeight, H);
    // 700 lies beyond the frame's last column, 511, and still comes through: at factor 1 the
    // position is neither scaled nor held to the edge.
    HeadlessMouse(WM_MOUSEMOVE, 0, 700, 20);  // at its own size the place is taken as it is
    EXPECT_FALSE(Pump());
    EXPECT_EQ(InputState.MouseX, 700);

    // sized by the user: the size the system proposes, the frame placed in it
    HeadlessPost(WM_SIZE, 0, Pack(800, 500));
    EXPECT_FALSE(Pump());
    // The outer size for a client area doubled from 800 x 500: 1600 + 2 by 1000 + 22. Here the
    // proposed size itself is kept, and the 2x frame leaves (1600 - 1024) / 2 = 288 on the left.
    const Rect proposedUser{40, 30, 40 + 1602, 30 + 1022};
    dpiChanged(192, &proposedUser);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(WindowScale, 2);
    EXPECT_EQ(window->x, 40);
    EXPECT_EQ(window->width, 1602);
    EXPECT_EQ(window->clientWidth, 1600);
    EXPECT_EQ(window->clientHeight, 1000);
    PresentFrame(FrameBuffer);
    EXPECT_EQ(Headless.lastDrawX, (1600 - 2 * W) / 2);
    EXPECT_EQ(Headless.lastDrawWidth, 2 * W);

    PostAltEnter();
    EXPECT_FALSE(Pump());
    ASSERT_EQ(PresentMode, 1);
    // Remembered from fullscreen, so that the same proposal that moved the window earlier can be
    // seen to change nothing now.
    int32_t x = window->x, width = window->width;
    dpiChanged(192, &proposed200);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(window->x, x);
    EXPECT_EQ(window->width, width);
    EXPECT_EQ(Headless.currentMode.width, W);
}
