// headless_window.cpp: the test backend's windows, messages and cursors.
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstring>
#include <memory>

// Every window ever made, alive or destroyed (Headless.windows lists those since the
// last reset); freed with the program, so no window counts as leaked. A reset only
// marks the earlier windows dead: a program started again in the same process may
// still hold and destroy its earlier window.
static std::vector<std::unique_ptr<SysWindow>> OwnedWindows;

// A cursor handle is the address of one of these static shapes, so it stays valid for the whole
// run and can be compared by pointer.
static SysCursor ArrowShape{"arrow"};
static SysCursor WaitShape{"wait"};
static SysCursor HandShape{"hand"};

// The newest window, even once destroyed, since SysDestroyWindow leaves it in the list; nullptr
// before the first.
SysWindow* HeadlessMainWindow()
{
    return Headless.windows.empty() ? nullptr : Headless.windows.back();
}

void HeadlessPost(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The window stays nullptr here and is filled in by SysPeekMessage, so a message can be posted
    // before any window exists.
    Headless.queue.push_back(Message{nullptr, message, wParam, lParam});
}

void HeadlessMouse(uint32_t message, uintptr_t buttons, int x, int y)
{
    // Packs y above x, 16 bits each: x 10, y 20 gives 0x0014000A. The masks keep a negative x from
    // spilling into y: x -1, y 5 gives 0x0005FFFF.
    HeadlessPost(message, buttons, intptr_t((uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF)));
}

bool SysOpenWindowSystem(const char** why)
{
    *why = Headless.noDisplay.c_str();
    return Headless.noDisplay.empty();
}

bool SysRegisterClass(const WindowClass* windowClass)
{
    // The first registration of a name wins; without this check the assignment below would replace
    // it.
    if (Headless.classes.count(windowClass->name)) return false;
    Headless.classes[windowClass->name] = *windowClass;
    return true;
}

// A caption bar of 20 pixels and a border of 1 on every side, so centring has
// something to make room for.
void SysAdjustWindowRect(Rect* rect, uint32_t style, WindowHandle)
{
    if (style & WS_CAPTION) {
        rect->left -= 1;
        rect->right += 1;
        rect->top -= 21;
        rect->bottom += 1;
    } else if (style & WS_BORDER) {
        rect->left -= 1;
        rect->right += 1;
        rect->top -= 1;
        rect->bottom += 1;
    }
}

// Growing an empty rectangle yields the frame's thickness: with a caption it becomes -1, -21, 1,
// 1, so a 640x480 window has a 638x458 client area.
static void ClientFromOuter(SysWindow* window)
{
    Rect frame{0, 0, 0, 0};
    SysAdjustWindowRect(&frame, window->style, window);
    window->clientWidth = window->width - (frame.right - frame.left);
    window->clientHeight = window->height - (frame.bottom - frame.top);
    // A window smaller than its frame gets an empty client area; a negative size would reach
    // WM_SIZE as a huge one, -1 as 65535.
    if (window->clientWidth < 0) window->clientWidth = 0;
    if (window->clientHeight < 0) window->clientHeight = 0;
}

// Calls the window procedure directly, not through the queue, so the handler has finished when
// this returns.
static void SendSize(SysWindow* window)
{
    intptr_t lParam = intptr_t((uint32_t(window->clientHeight) & 0xFFFF) << 16 |
                               (uint32_t(window->clientWidth) & 0xFFFF));
    window->proc(window, WM_SIZE, 0, lParam);
}

WindowHandle SysCreateWindow(const char* className, const char* caption, uint32_t style, int32_t x,
                             int32_t y, int32_t width, int32_t height)
{
    auto found = Headless.classes.find(className);
    if (found == Headless.classes.end()) return nullptr;
    SysWindow* window = new SysWindow{className, caption, found->second.proc, style, x, y, width, height,
                                      0, 0, true};
    ClientFromOuter(window);
    // OwnedWindows takes ownership; the pointer in Headless.windows only refers to the window.
    OwnedWindows.emplace_back(window);
    Headless.windows.push_back(window);
    Headless.events.push_back("CreateWindow " + std::string(caption));
    // WM_SIZE arrives before the caller has the handle, but HeadlessMainWindow already finds the
    // window.
    SendSize(window);
    return window;
}

int32_t SysScreenWidth() { return Headless.screenWidth; }
int32_t SysScreenHeight() { return Headless.screenHeight; }
int32_t SysDesktopDpi() { return Headless.desktopDpi; }

Rect SysMonitorArea(WindowHandle)
{
    const Rect& area = Headless.monitorArea;
    // An empty or inverted monitorArea means none was set, and the whole screen stands in.
    if (area.right > area.left && area.bottom > area.top) return area;
    return Rect{0, 0, Headless.screenWidth, Headless.screenHeight};
}

void SysSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!window) return;
    int32_t oldW = window->clientWidth, oldH = window->clientHeight;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    ClientFromOuter(window);
    char text[96];
    snprintf(text, sizeof text, "SetWindowPos %d %d %d %d", x, y, width, height);
    Headless.events.push_back(text);
    // A pure move leaves the client size alone and sends no WM_SIZE.
    if (window->clientWidth != oldW || window->clientHeight != oldH) SendSize(window);
}

void SysSetWindowStyle(WindowHandle window, uint32_t style)
{
    if (!window) return;
    // The client size is not recomputed until the next SysSetWindowPos, which then sends WM_SIZE
    // if the new frame changed it.
    window->style = style;
    char text[48];
    snprintf(text, sizeof text, "SetWindowStyle %08X", style);
    Headless.events.push_back(text);
}

void SysDestroyWindow(WindowHandle window)
{
    // A second destroy records no event and sends no WM_DESTROY.
    if (!window || !window->alive) return;
    Headless.events.push_back("DestroyWindow");
    window->proc(window, WM_DESTROY, 0, 0);
    // Cleared only after the handler returns, so messages dispatched from inside it still reach
    // the window.
    window->alive = false;
}

intptr_t SysDefWindowProc(WindowHandle, uint32_t message, uintptr_t, intptr_t)
{
    Headless.defaultHandled.push_back(message);
    return 0;
}

void HeadlessPostAt(int pump, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The message falls due once emptyPolls has reached pump: with 3, after three peeks that found
    // nothing.
    Headless.script.emplace(pump, Message{nullptr, message, wParam, lParam});
}

void HeadlessMouseAt(int pump, uint32_t message, uintptr_t buttons, int x, int y)
{
    HeadlessPostAt(pump, message, buttons, intptr_t((uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF)));
}

bool SysPeekMessage(Message* message)
{
    if (Headless.queue.empty()) {
        // Scripted messages join only when the queue has run dry. upper_bound takes in entries for
        // this very count as well as earlier ones, and the erase delivers them once.
        auto due = Headless.script.upper_bound(Headless.emptyPolls);
        for (auto it = Headless.script.begin(); it != due; ++it) Headless.queue.push_back(it->second);
        Headless.script.erase(Headless.script.begin(), due);
    }
    // Only a peek that finds nothing even after the script counts, which moves the script's clock
    // on by one.
    if (Headless.queue.empty()) {
        Headless.emptyPolls++;
        return false;
    }
    *message = Headless.queue.front();
    Headless.queue.pop_front();
    if (!message->window) message->window = HeadlessMainWindow();
    return true;
}

void SysTranslateMessage(const Message*) {}

intptr_t SysDispatchMessage(const Message* message)
{
    SysWindow* window = message->window;
    // Messages still queued for a destroyed window are dropped here.
    if (!window || !window->alive) return 0;
    return window->proc(window, message->message, message->wParam, message->lParam);
}

void SysPostQuitMessage(int)
{
    // Queued at the back, so messages posted earlier are handled before the quit.
    Headless.queue.push_back(Message{nullptr, WM_QUIT, 0, 0});
}

void SysInvalidateDesktop()
{
    Headless.events.push_back("InvalidateDesktop");
}

WindowHandle SysForegroundWindow()
{
    return HeadlessMainWindow();
}

int16_t SysGetKeyState(int virtualKey)
{
    // A held key is told by the high bit, which makes the value negative; other keys read as up.
    return virtualKey == VK_SHIFT && Headless.shiftHeld ? int16_t(-0x8000) : 0;
}

void SysRaiseWindow(WindowHandle)
{
    Headless.windowsRaised++;
}

CursorHandle SysLoadSystemCursor(SystemCursor which)
{
    return which == CursorWait ? &WaitShape : &ArrowShape;
}

CursorHandle SysLoadCursorResource(int resource)
{
    return resource == 102 ? &HandShape : nullptr;
}

CursorHandle SysSetCursor(CursorHandle cursor)
{
    CursorHandle before = Headless.shownCursor;
    Headless.shownCursor = cursor;
    // The name is recorded before the hook runs, so the hook sees the new cursor already in place.
    Headless.cursorCalls.push_back(cursor ? cursor->name : "none");
    if (Headless.cursorHook) Headless.cursorHook(Headless.cursorCalls.back().c_str());
    return before;
}
