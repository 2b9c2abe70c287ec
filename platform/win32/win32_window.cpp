// win32_window.cpp: the window class, the windows and their procedure.
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/win32_internal.h"

static_assert(WindowedStyle == 0x90CF0000u && FullscreenStyle == 0x80880000u,
              "platform.h's window styles are the window system's");
// WM_DPICHANGED's lParam points at the RECT the system proposes; the program reads it
// as our Rect.
static_assert(sizeof(Rect) == sizeof(RECT) && offsetof(Rect, left) == offsetof(RECT, left) &&
                  offsetof(Rect, top) == offsetof(RECT, top) && offsetof(Rect, right) == offsetof(RECT, right) &&
                  offsetof(Rect, bottom) == offsetof(RECT, bottom),
              "a Rect is laid out as the system's RECT");

static std::map<std::string, WindowProcFn> ClassProcs;  // by class name
static std::vector<SysWindow*> Windows;                 // alive, in the order made

SysWindow* WindowOf(HWND hwnd)
{
    if (!hwnd) return nullptr;
    for (SysWindow* window : Windows)
        if (window->hwnd == hwnd) return window;
    return nullptr;
}

// The procedure of every window of our classes: the program's procedure gets each
// message as it came, from the first one that names the window's record (WM_NCCREATE)
// to the last (WM_NCDESTROY).
static LRESULT CALLBACK ClassWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SysWindow* window = static_cast<SysWindow*>(create->lpCreateParams);
        if (window) window->hwnd = hwnd;
    }
    SysWindow* window = WindowOf(hwnd);
    if (!window) return DefWindowProcA(hwnd, message, wParam, lParam);
    return window->proc(window, message, wParam, lParam);
}

// A Windows session always has its desktop to show windows on.
bool SysOpenWindowSystem(const char** why)
{
    *why = "";
    return true;
}

bool SysRegisterClass(const WindowClass* windowClass)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = windowClass->style;
    wc.lpfnWndProc = ClassWindowProc;
    wc.hInstance = instance;
    wc.hIcon = windowClass->iconResource ? LoadIconA(instance, MAKEINTRESOURCEA(windowClass->iconResource)) : nullptr;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.lpszClassName = windowClass->name;
    if (!RegisterClassA(&wc)) return false;  // the class exists already
    ClassProcs[windowClass->name] = windowClass->proc;
    return true;
}

WindowHandle SysCreateWindow(const char* className, const char* caption, uint32_t style, int32_t x,
                             int32_t y, int32_t width, int32_t height)
{
    auto found = ClassProcs.find(className);
    if (found == ClassProcs.end()) return nullptr;
    SysWindow* window = new SysWindow{nullptr, found->second};
    Windows.push_back(window);
    // The window sends WM_SIZE (and everything else of its making) before this returns.
    HWND hwnd = CreateWindowExA(0, className, caption, style, x, y, width, height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), window);
    if (!hwnd) {
        Windows.erase(std::find(Windows.begin(), Windows.end(), window));
        delete window;
        return nullptr;
    }
    return window;
}

// ---------------------------------------------------------------------------
// Monitors and their scale. The manifest declares the program aware of each monitor's
// scale (per monitor, version 2), so the system leaves its pixels alone and tells it
// each monitor's dots per inch; the calls for that came with later systems than the
// least the program runs on, and are looked up as it runs.

typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);                                   // Windows 10 1607
typedef BOOL(WINAPI* AdjustWindowRectExForDpiFn)(RECT*, DWORD, BOOL, DWORD, UINT);  // Windows 10 1607
typedef HRESULT(WINAPI* GetDpiForMonitorFn)(HMONITOR, int, UINT*, UINT*);         // Windows 8.1, shcore.dll

struct DpiCalls {
    GetDpiForWindowFn forWindow;
    AdjustWindowRectExForDpiFn adjustForDpi;
    GetDpiForMonitorFn forMonitor;
};

static const DpiCalls& Dpi()
{
    static DpiCalls calls;
    static bool looked;
    if (!looked) {
        looked = true;
        HMODULE user = GetModuleHandleA("user32.dll");
        calls.forWindow = LaterSystemCall<GetDpiForWindowFn>(user, "GetDpiForWindow");
        calls.adjustForDpi = LaterSystemCall<AdjustWindowRectExForDpiFn>(user, "AdjustWindowRectExForDpi");
        calls.forMonitor = LaterSystemCall<GetDpiForMonitorFn>(LoadLibraryA("shcore.dll"), "GetDpiForMonitor");
    }
    return calls;
}

static HMONITOR MonitorOf(WindowHandle window)
{
    if (window) return MonitorFromWindow(window->hwnd, MONITOR_DEFAULTTONEAREST);
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

// The dots per inch of window's monitor (nullptr: the primary's).
static int32_t MonitorDpi(WindowHandle window)
{
    const DpiCalls& calls = Dpi();
    if (window && calls.forWindow) {
        UINT dpi = calls.forWindow(window->hwnd);
        if (dpi) return int32_t(dpi);
    }
    UINT x = 0, y = 0;
    if (calls.forMonitor && calls.forMonitor(MonitorOf(window), 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && x)
        return int32_t(x);
    // Windows 7 and 8: one scale for every monitor, the system's
    HDC dc = GetDC(nullptr);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

int32_t SysDesktopDpi()
{
    return MonitorDpi(nullptr);
}

Rect SysMonitorArea(WindowHandle window)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(MonitorOf(window), &info))
        return Rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT& r = info.rcMonitor;
    return Rect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

void SysAdjustWindowRect(Rect* rect, uint32_t style, WindowHandle window)
{
    RECT r{rect->left, rect->top, rect->right, rect->bottom};
    // The caption and the borders are drawn at the monitor's scale.
    const DpiCalls& calls = Dpi();
    if (!calls.adjustForDpi || !calls.adjustForDpi(&r, style, FALSE, 0, UINT(MonitorDpi(window))))
        AdjustWindowRect(&r, style, FALSE);
    *rect = Rect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

int32_t SysScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int32_t SysScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

void SysSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // SWP_FRAMECHANGED: a style set just before takes effect on the frame here.
    if (window) SetWindowPos(window->hwnd, HWND_TOP, x, y, width, height, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
}

void SysSetWindowStyle(WindowHandle window, uint32_t style)
{
    // The frame follows at the next move or size, which every caller makes.
    if (window) SetWindowLongA(window->hwnd, GWL_STYLE, LONG(style));
}

void SysDestroyWindow(WindowHandle window)
{
    auto at = std::find(Windows.begin(), Windows.end(), window);
    if (!window || at == Windows.end()) return;
    DestroyWindow(window->hwnd);  // WM_DESTROY reaches the program's procedure in here
    Windows.erase(std::find(Windows.begin(), Windows.end(), window));
    delete window;
}

intptr_t SysDefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return window ? DefWindowProcA(window->hwnd, message, wParam, lParam) : 0;
}

WindowHandle SysForegroundWindow()
{
    return WindowOf(GetForegroundWindow());
}

int16_t SysGetKeyState(int virtualKey)
{
    return GetKeyState(virtualKey);
}

void SysRaiseWindow(WindowHandle window)
{
    if (!window || !window->hwnd) return;
    if (IsIconic(window->hwnd)) ShowWindow(window->hwnd, SW_RESTORE);
    SetForegroundWindow(window->hwnd);
}
