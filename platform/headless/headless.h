// headless.h: the test backend. No window system, no sound card: every platform call
// is recorded or answered from the settable state below, so tests can script input,
// set the clock, offer any list of display modes, make calls fail, and read back
// every presented frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

// Thrown by SysExit, so a test sees the end of the program and its code.
struct HeadlessExit {
    int code;
};

struct HeadlessBox {
    std::string text;
    std::string caption;
};

struct SysWindow {
    std::string className;
    std::string caption;
    WindowProcFn proc;
    uint32_t style;
    int32_t x, y, width, height;  // outer rectangle
    int32_t clientWidth, clientHeight;
    bool alive;
};

struct SysCursor {
    const char* name;  // "arrow", "wait", "hand"
};

struct HeadlessRecord {
    // Clock: SysMilliseconds() returns milliseconds; every present adds msPerPresent.
    uint32_t milliseconds = 0;
    uint32_t msPerPresent = 0;

    // Messages waiting for SysPeekMessage; window nullptr means the main window.
    std::deque<Message> queue;
    // Messages held back until the message pump has emptied the queue that many times
    // (key 0: the first pump); see HeadlessPostAt.
    std::multimap<int, Message> script;
    int emptyPolls = 0;

    // Called after every presented frame with its number (1 for the first); tests
    // queue input here.
    std::function<void(int frame)> presentHook;
    // Called by every SysSetCursor with the new cursor's name; tests make the clock move
    // while the wait cursor shows, as a track's set-up takes a while.
    std::function<void(const char* cursor)> cursorHook;

    // What the program did.
    std::vector<HeadlessBox> boxes;
    std::vector<std::string> cursorCalls;  // name of the cursor of each SysSetCursor
    std::vector<std::string> events;       // window, mode and surface calls, in order
    std::vector<uint32_t> defaultHandled;  // every message that reached SysDefWindowProc
    int framesPresented = 0;
    std::vector<uint32_t> lastFrame;       // last presented frame as shown (0x00RRGGBB), top row first
    int32_t lastFrameWidth = 0, lastFrameHeight = 0;
    int32_t lastFrameBpp = 0;              // 32, or 16 for a 16-bit surface
    std::vector<uint8_t> lastSurface;      // that frame's surface bytes as presented
    int32_t lastDrawX = 0, lastDrawY = 0;           // destination of the last windowed draw
    int32_t lastDrawWidth = 0, lastDrawHeight = 0;

    // The fullscreen device.
    bool hasFullscreenDevice = true;
    std::vector<DisplayMode> modes = {{640, 480, 32}, {512, 384, 32}, {800, 600, 32}};
    uint32_t greenMask16 = 0x07E0;   // the green mask a 16-bit mode reports
    bool failSetDisplayMode = false;
    bool failFlipChain = false;
    int failLocks = 0;               // the next this many locks fail
    DisplayMode currentMode = {0, 0, 0};

    int32_t screenWidth = 1024, screenHeight = 768;
    int32_t desktopDpi = 96;  // SysDesktopDpi: 192 is a desktop at 200 %
    // The monitor SysMonitorArea gives; all 0: the screen, from (0, 0).
    Rect monitorArea = {0, 0, 0, 0};
    // Not empty: there is no display, and SysOpenWindowSystem says this.
    std::string noDisplay;

    // Program resources by name ("BASS_DLL").
    std::map<std::string, std::vector<uint8_t>> resources;

    // The desktop's player controls: whether a session bus is there, the requests the
    // next serves hand over (command, value; as many as each serve has room for), and
    // what the program published.
    bool playerBus = false;
    bool playerBusLost = false;     // the next serve finds the connection gone
    PlayerIdentity playerIdentity{};
    PlayerCommandFn playerCommand = nullptr;
    std::deque<std::pair<uint32_t, int32_t>> playerRequests;
    const char* playerBusName = nullptr;  // what SysPlayerBusName answers
    bool runningCopy = false;              // SysRaiseRunningCopy finds a copy that runs
    std::vector<std::string> raisedCopies; // the window class of each one it raised
    int playerServes = 0;
    std::vector<int> playerServeRooms;     // the room each serve was given
    std::vector<PlayerStatus> playerStatuses;  // each one published that differed from the one before

    std::vector<SysWindow*> windows;  // every window made, alive or not
    std::map<std::string, WindowClass> classes;  // the window classes registered
    CursorHandle shownCursor = nullptr;          // the cursor SysSetCursor set last
    bool shiftHeld = false;                      // what SysGetKeyState tells of VK_SHIFT
    int windowsRaised = 0;                       // SysRaiseWindow calls
};

extern HeadlessRecord Headless;

// Back to a new record; windows and surfaces of an earlier run are dropped.
void HeadlessReset();

// Queues one message for the main (last created) window.
void HeadlessPost(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Mouse messages with a frame position.
void HeadlessMouse(uint32_t message, uintptr_t buttons, int x, int y);
// The same, delivered in pump number `pump` (0: the first time the program pumps
// messages; a pump ends when the queue is found empty).
void HeadlessPostAt(int pump, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
void HeadlessMouseAt(int pump, uint32_t message, uintptr_t buttons, int x, int y);

// The window that SysCreateWindow made last, or nullptr.
SysWindow* HeadlessMainWindow();
