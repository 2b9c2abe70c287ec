// win32_window.cpp: the window class, the windows and their procedure.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/win32_internal.h"

static_assert(WindowedStyle == 0x90CF0000u && FullscreenStyle == 0x80880000u,
              "platform.h's window styles are the window system's");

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

void SysAdjustWindowRect(Rect* rect, uint32_t style)
{
    RECT r{rect->left, rect->top, rect->right, rect->bottom};
    AdjustWindowRect(&r, style, FALSE);
    *rect = Rect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

int32_t SysScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int32_t SysScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// The screen's dots per inch as the system gives them to this process (96 while the
// process does not declare itself aware of the display's scale).
int32_t SysDesktopDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

void SysSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (window) SetWindowPos(window->hwnd, HWND_TOP, x, y, width, height, SWP_SHOWWINDOW);
}

void SysSetWindowStyle(WindowHandle window, uint32_t style)
{
    // The frame follows at the next move or size, which both callers make.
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
