// sdl_window.cpp: the SDL backend's windows and how they are drawn: classes, creating,
// placing, restyling and destroying windows, and the decoration sizes centring needs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/mpris/mpris.h"
#include "platform/sdl/sdl_art.h"
#include "platform/sdl/sdl_video.h"

constexpr int IconResource = 101;

bool VideoReady;
std::vector<SysWindow*> Windows;
static std::map<std::string, WindowClass> Classes;
static Rect KnownBorders;  // decoration sizes of a captioned window, once known

// Drivers that show nothing to anyone (SDL falls back to them when no display
// answers): taken only when the user names one in SDL_VIDEODRIVER.
static bool ShowsNothing(const char* driver)
{
    for (const char* hidden : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, hidden) == 0) return true;
    return false;
}

// Appends text to the reasons gathered so far, "; " between them.
static void AddReason(char* reasons, size_t size, const char* text)
{
    size_t used = strlen(reasons);
    if (used + 1 < size) snprintf(reasons + used, size - used, "%s%s", used ? "; " : "", text);
}

bool SysOpenWindowSystem(const char** why)
{
    *why = "";
    if (VideoReady) return true;
    // The window never captures the mouse: positions outside it are not reported.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // Closing the window is the program's own message, not an SDL quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The click that gives the window the focus is a click like any other.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

    // SDL's own use of the session bus must not start one (the reason is the bus's to say)
    const char* noBus;
    MprisFindSessionBus(&noBus);

    static char reasons[512];
    reasons[0] = 0;
    const char* display = getenv("DISPLAY");
    if (display && *display) {
        char text[128];
        snprintf(text, sizeof text, "DISPLAY is %.100s", display);
        AddReason(reasons, sizeof reasons, text);
    } else {
        AddReason(reasons, sizeof reasons, "DISPLAY is not set");
    }
    const char* named = getenv("SDL_VIDEODRIVER");
    bool ready = false;
    if (named && *named) {
        ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!ready) AddReason(reasons, sizeof reasons, SDL_GetError());
    } else {
        // Each driver that shows a window, in SDL's order of preference (over an
        // empty SDL_VIDEODRIVER too, which would let SDL take any).
        for (int i = 0; !ready && i < SDL_GetNumVideoDrivers(); i++) {
            const char* driver = SDL_GetVideoDriver(i);
            if (!driver || ShowsNothing(driver)) continue;
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
            ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            if (!ready) AddReason(reasons, sizeof reasons, SDL_GetError());
        }
    }
    if (!ready) {
        *why = reasons;
        return false;
    }
    VideoReady = true;
    CatchHangup();
    TellMediaKeysApart();
    return true;
}

void EnsureVideo()
{
    const char* why;
    if (SysOpenWindowSystem(&why)) return;
    // Only reached by a call made before OpenDisplay's, which ends the program itself.
    char text[700];
    snprintf(text, sizeof text, "error: cannot open the display (%s)\n", why);
    SysMessageBox(text, "error");
    SysExit(1);
}

bool IsLiveWindow(const SysWindow* window)
{
    return window && std::find(Windows.begin(), Windows.end(), window) != Windows.end();
}

void DropTextures(SysWindow* window)
{
    if (window->dibTexture) SDL_DestroyTexture(window->dibTexture);
    if (window->frameTexture) SDL_DestroyTexture(window->frameTexture);
    window->dibTexture = nullptr;
    window->frameTexture = nullptr;
}

static void SendSize(SysWindow* window, int32_t width, int32_t height)
{
    window->sentWidth = width;
    window->sentHeight = height;
    intptr_t lParam = intptr_t((uint32_t(height) & 0xFFFF) << 16 | (uint32_t(width) & 0xFFFF));
    window->proc(window, WM_SIZE, 0, lParam);
}

void ClientSize(SysWindow* window, int32_t* width, int32_t* height)
{
    if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) {
        *width = *height = 0;
        return;
    }
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window->sdl, &w, &h);
    *width = w;
    *height = h;
}

// Decoration sizes of a captioned window; the window manager tells them once the
// window is shown. Kept from the windowed state, since fullscreen reports none.
static Rect Borders()
{
    for (SysWindow* window : Windows) {
        if (window->fullscreen || !(window->style & WS_CAPTION)) continue;
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0 &&
            (top | left | bottom | right) != 0)
            KnownBorders = Rect{left, top, right, bottom};
    }
    return KnownBorders;
}

bool SysRegisterClass(const WindowClass* windowClass)
{
    if (Classes.count(windowClass->name)) return false;
    Classes[windowClass->name] = *windowClass;
    return true;
}

void SysAdjustWindowRect(Rect* rect, uint32_t style, WindowHandle)
{
    if (!(style & WS_CAPTION)) return;
    Rect borders = Borders();
    rect->left -= borders.left;
    rect->top -= borders.top;
    rect->right += borders.right;
    rect->bottom += borders.bottom;
}

// True when the current GL context draws on the processor (Mesa's llvmpipe and
// kin). The window's own pixels then show frames at a fraction of the cost.
static bool GlIsSoftware()
{
    typedef const unsigned char* (*GetStringFn)(unsigned);
    GetStringFn getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned GlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(GlRenderer)) : nullptr;
    if (!name) return false;
    return strstr(name, "llvmpipe") || strstr(name, "softpipe") || strstr(name, "Software Rasterizer") ||
           strstr(name, "SWR");
}

static bool SoftwareGlSeen;  // a GL renderer was made here and drew on the processor

static SDL_Renderer* TryRenderer(SDL_Window* sdl, Uint32 flags)
{
    SDL_Renderer* renderer = SDL_CreateRenderer(sdl, -1, flags);
    if (!renderer) return nullptr;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && strncmp(info.name, "opengl", 6) == 0 && GlIsSoftware()) {
        SoftwareGlSeen = true;
        SDL_DestroyRenderer(renderer);
        return nullptr;
    }
    return renderer;
}

// A GPU renderer, waiting for the display where one can be made, else one without;
// nullptr where there is none, and the window's own pixels are drawn instead. Where
// GL could only draw on the processor, the GL renderers are not even tried: making
// one loads the GL driver (Mesa's, with its compiler, some 50 MB) for the rest of the
// run. A renderer the user names in SDL_RENDER_DRIVER is tried as ever ("software":
// the window's own pixels, which is what SDL's software renderer draws into).
static SDL_Renderer* MakeRenderer(SDL_Window* sdl, bool* vsync)
{
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool softwareOnly = OnWayland() ? !GpuReachable() : GlOnlyInSoftware(sdl);
    bool accelerated = named && *named ? SDL_strcasecmp(named, "software") != 0 : !softwareOnly;
    SDL_Renderer* renderer = nullptr;
    if (accelerated && !SoftwareGlSeen)
        renderer = TryRenderer(sdl, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // the same GL driver again, without vsync, is software again
    if (accelerated && !renderer && !SoftwareGlSeen) renderer = TryRenderer(sdl, SDL_RENDERER_ACCELERATED);
    SDL_RendererInfo info{};
    *vsync = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    return renderer;
}

bool OnWayland()
{
    return VideoReady && SDL_strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
}

// The window's own pixels, for a window without a GPU renderer: on X11 an image in
// memory shared with the server, not a GL texture (the hint is read at the first
// window's); on Wayland buffers of shared memory. Where there are none (a Wayland
// compositor without them, a driver with neither), a GL renderer after all, even
// one that draws on the processor: the least that draws there.
static bool DrawWithoutGpu(SysWindow* window)
{
    if (OnWayland()) {
        window->wayland = OpenWaylandPixels(window->sdl);
        if (window->wayland) return true;
    } else {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_GetWindowSurface(window->sdl)) return true;
    }
    window->renderer = SDL_CreateRenderer(window->sdl, -1, 0);
    return window->renderer != nullptr;
}

// The window manager tells the decoration sizes shortly after the window is shown;
// centring needs them. Without one (a bare X server) there are none, and with another
// window system none are told: then nothing is waited for.
static void WaitForBorders(SysWindow* window)
{
    if (!(window->style & WS_CAPTION) || WhoPlacesWindows(window->sdl) != PlacedByWindowManager) return;
    for (int tries = 0; tries < 60; tries++) {
        SDL_PumpEvents();
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0 &&
            (top | left | bottom | right) != 0)
            return;
        SDL_Delay(5);
    }
}

// Pixels a window unit: more than 1 on a scaled Wayland output (X11 counts in pixels).
// Before the window is known, the desktop's scale.
static int PixelsPerUnit(SysWindow* window)
{
    if (!OnWayland()) return 1;
    if (window) {
        int units = 0, pixels = 0;
        SDL_GetWindowSize(window->sdl, &units, nullptr);
        SDL_GetWindowSizeInPixels(window->sdl, &pixels, nullptr);
        if (units > 0 && pixels >= units) return pixels / units;
    }
    return std::max(1, WaylandOutputScale());
}

WindowHandle SysCreateWindow(const char* className, const char* caption, uint32_t style, int32_t x,
                             int32_t y, int32_t width, int32_t height)
{
    auto found = Classes.find(className);
    if (found == Classes.end()) return nullptr;
    EnsureVideo();
    Rect borders = (style & WS_CAPTION) ? Borders() : Rect{0, 0, 0, 0};
    int clientWidth = std::max(1, width - borders.left - borders.right);
    int clientHeight = std::max(1, height - borders.top - borders.bottom);
    // the client's pixels in the window's units, and drawn at the display's pixels
    int scale = PixelsPerUnit(nullptr);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | ((style & WS_CAPTION) ? 0 : SDL_WINDOW_BORDERLESS) |
                   ((style & WS_THICKFRAME) ? SDL_WINDOW_RESIZABLE : 0);
    // no decoration is known to SDL before the window is shown: (x, y) is the frame's place
    SDL_Window* sdl = SDL_CreateWindow(caption, x / scale, y / scale, std::max(1, clientWidth / scale),
                                       std::max(1, clientHeight / scale), flags);
    if (!sdl) {
        char text[512];
        snprintf(text, sizeof text, "error: cannot create the window (%s)\n", SDL_GetError());
        SysMessageBox(text, "error");
        SysExit(1);
    }
    if (found->second.iconResource == IconResource) {
        SDL_Surface* icon = MakeWindowIcon();
        if (icon) {
            SDL_SetWindowIcon(sdl, icon);
            SDL_FreeSurface(icon);
        }
    }
    SysWindow* window = new SysWindow{};
    window->sdl = sdl;
    window->proc = found->second.proc;
    window->style = style;
    window->renderer = MakeRenderer(sdl, &window->vsync);
    if (!window->renderer && !DrawWithoutGpu(window)) {
        char text[512];
        snprintf(text, sizeof text, "error: cannot draw into the window (%s)\n", SDL_GetError());
        SDL_DestroyWindow(sdl);
        delete window;
        SysMessageBox(text, "error");
        SysExit(1);
    }
    Windows.push_back(window);
    if (style & WS_VISIBLE) {
        SDL_ShowWindow(sdl);
        WaitForBorders(window);
    }
    int32_t w, h;
    ClientSize(window, &w, &h);
    SendSize(window, w, h);
    return window;
}

int32_t SysScreenWidth()
{
    EnsureVideo();
    SDL_Rect bounds;
    return SDL_GetDisplayBounds(0, &bounds) == 0 ? bounds.w : 1024;
}

// GDK_SCALE, the whole factor a desktop gives its programs to draw at, first; then
// the X server's Xft.dpi.
int32_t SysDesktopDpi()
{
    EnsureVideo();
    const char* gdkScale = getenv("GDK_SCALE");
    if (gdkScale && *gdkScale) {
        char* end = nullptr;
        long scale = strtol(gdkScale, &end, 10);
        if (*end == '\0' && scale >= 1 && scale <= 16) return int32_t(96 * scale);
    }
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        int32_t dpi = XftDpi();
        if (dpi > 0) return dpi;
    }
    if (OnWayland()) return 96 * std::max(1, WaylandOutputScale());
    return 96;
}

int32_t SysScreenHeight()
{
    EnsureVideo();
    SDL_Rect bounds;
    return SDL_GetDisplayBounds(0, &bounds) == 0 ? bounds.h : 768;
}

Rect SysMonitorArea(WindowHandle window)
{
    EnsureVideo();
    int display = IsLiveWindow(window) ? SDL_GetWindowDisplayIndex(window->sdl) : 0;
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return Rect{0, 0, SysScreenWidth(), SysScreenHeight()};
    return Rect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
}

void SysSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!window) return;
    Rect borders = (window->style & WS_CAPTION) ? Borders() : Rect{0, 0, 0, 0};
    int clientWidth = std::max(1, width - borders.left - borders.right);
    int clientHeight = std::max(1, height - borders.top - borders.bottom);
    if (!window->fullscreen) {
        int scale = PixelsPerUnit(window);
        clientWidth = std::max(1, clientWidth / scale);
        clientHeight = std::max(1, clientHeight / scale);
        x /= scale;
        y /= scale;
        SDL_SetWindowSize(window->sdl, clientWidth, clientHeight);
        // SDL takes the client's position and moves the frame by the decoration it
        // knows right now, which is none for a moment after fullscreen: add the same
        // amount, so the frame lands at (x, y) either way.
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) != 0) top = left = 0;
        SDL_SetWindowPosition(window->sdl, x + left, y + top);
    }
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    int32_t w, h;
    ClientSize(window, &w, &h);
    if (w != window->sentWidth || h != window->sentHeight) SendSize(window, w, h);
}

void SysSetWindowStyle(WindowHandle window, uint32_t style)
{
    if (!window) return;
    window->style = style;
    // Desktop fullscreen hides the decorations by itself; only the caption of
    // windowed presenting needs putting back. A window made with a sizing border
    // keeps it: fullscreen takes the whole display either way, and a window manager
    // told of the change between would decorate the window as it was made no longer.
    if (style & WS_CAPTION) SDL_SetWindowBordered(window->sdl, SDL_TRUE);
}

void SysDestroyWindow(WindowHandle window)
{
    if (!IsLiveWindow(window)) return;
    window->proc(window, WM_DESTROY, 0, 0);
    Windows.erase(std::find(Windows.begin(), Windows.end(), window));
    DropQueuedMessages(window);
    DropTextures(window);
    if (window->renderer) SDL_DestroyRenderer(window->renderer);
    CloseWaylandPixels(window->wayland);
    SDL_DestroyWindow(window->sdl);
    delete window;
}

intptr_t SysDefWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

void SysInvalidateDesktop()
{
    // Every frame is drawn whole; nothing else of ours needs repainting.
}

void SysRaiseWindow(WindowHandle window)
{
    if (!IsLiveWindow(window)) return;
    if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
}

WindowHandle SysForegroundWindow()
{
    if (!VideoReady) return nullptr;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    for (SysWindow* window : Windows)
        if (window->sdl == focus) return window;
    return nullptr;
}
