// sdl_display.cpp: the real backend's window, messages, cursors, fullscreen device
// and windowed drawer, on SDL2.
//
// One SDL window with one renderer per SysWindow. Both presenting paths end in a
// renderer present that waits for the display (vsync); where no vsync renderer can
// be made, or nothing is drawn (minimised), the present is paced to about 60 Hz so
// the never-sleeping frame loop does not hold a core. Fullscreen makes no real mode
// change: the window becomes desktop fullscreen and the frame is scaled into it with
// its aspect kept (an integer factor where one fits) between black bars; mouse
// positions go back through the same transform.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_art.h"

// The disk's frame: the fullscreen device always offers it at 32 bits.
constexpr int FrameModeWidth = 512, FrameModeHeight = 384;

constexpr int IconResource = 101;
constexpr int HandResource = 102;

struct SysWindow {
    SDL_Window* sdl;
    SDL_Renderer* renderer;
    bool vsync;                 // the renderer waits for the display on present
    WindowProcFn proc;
    uint32_t style;
    int32_t sentWidth, sentHeight;  // client size of the last WM_SIZE
    SDL_Texture* dibTexture;        // windowed drawer's staging texture
    int dibWidth, dibHeight;
    SDL_Texture* frameTexture;      // fullscreen back buffer's texture
    int frameWidth, frameHeight;
    uint32_t frameFormat;
    bool fullscreen;                // the fullscreen device presents into it
    SDL_Rect frameRect;             // where the fullscreen frame lies, output pixels
    int modeWidth, modeHeight;      // the fullscreen mode, for mapping the mouse back
};

struct SysCursor {
    SDL_Cursor* base;
    bool hand;                 // ours: scaled with the picture in fullscreen
    SDL_Cursor* scaled;
    int scaledFactor;
};

struct SysFullscreen {
    std::vector<DisplayMode> modes;
    std::vector<uint32_t> formats;  // SDL pixel format of each mode
    WindowHandle window;
    bool modeSet;
    DisplayMode current;
    uint32_t currentFormat;
};

struct SysSurface {
    SysFullscreen* device;
    SysSurface* back;  // on the primary only
    std::vector<uint8_t> memory;
    int32_t width, height, bpp, pitch;
    uint32_t greenMask;
    uint32_t format;
};

struct SysDib {
    std::vector<uint8_t> memory;
};

struct SysDrawer {
    int unused;
};

static bool VideoReady;
static std::map<std::string, WindowClass> Classes;
static std::vector<SysWindow*> Windows;
static std::deque<Message> Queue;
static uint32_t ButtonsHeld;          // MK_ button flags, from the button events as handed out
static CursorHandle ShownCursor;
static int CursorScale = 1;           // the hand's size factor, follows the fullscreen picture
static Rect KnownBorders;             // decoration sizes of a captioned window, once known
static uint64_t NextPresent;          // performance-counter time the next present may start

static void EnsureVideo()
{
    if (VideoReady) return;
    // The window never captures the mouse: positions outside it are not reported.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // Closing the window is the program's own message, not an SDL quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // No display: nothing the disk does can be seen or stopped by the user.
        char text[512];
        snprintf(text, sizeof text, "error: cannot open the display (%s)\n", SDL_GetError());
        SysMessageBox(text, "error");
        SysExit(1);
    }
    VideoReady = true;
}

static SysWindow* FromSdl(Uint32 windowId)
{
    for (SysWindow* window : Windows)
        if (SDL_GetWindowID(window->sdl) == windowId) return window;
    return Windows.empty() ? nullptr : Windows.back();
}

static void DropTextures(SysWindow* window)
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

static void ClientSize(SysWindow* window, int32_t* width, int32_t* height)
{
    if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) {
        *width = *height = 0;
        return;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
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

// ---------------------------------------------------------------------------
// Pacing

static void Pace(SysWindow* window, bool drawn)
{
    uint64_t frequency = SDL_GetPerformanceFrequency();
    // With vsync the present already waited; the short floor only catches a driver
    // that claims vsync and does not wait.
    uint64_t period = (drawn && window && window->vsync) ? frequency / 240 : frequency / 60;
    uint64_t now = SDL_GetPerformanceCounter();
    if (NextPresent > now) {
        uint64_t waitMs = (NextPresent - now) * 1000 / frequency;
        if (waitMs > 0) SDL_Delay(Uint32(waitMs));
        now = SDL_GetPerformanceCounter();
    }
    // on time: keep the cadence; late by a period or more: start afresh from now
    int64_t late = int64_t(now - NextPresent);
    NextPresent = late < int64_t(period) ? NextPresent + period : now + period;
}

// ---------------------------------------------------------------------------
// Windows and messages

bool SysRegisterClass(const WindowClass* windowClass)
{
    if (Classes.count(windowClass->name)) return false;
    Classes[windowClass->name] = *windowClass;
    return true;
}

void SysAdjustWindowRect(Rect* rect, uint32_t style)
{
    if (!(style & WS_CAPTION)) return;
    Rect borders = Borders();
    rect->left -= borders.left;
    rect->top -= borders.top;
    rect->right += borders.right;
    rect->bottom += borders.bottom;
}

// True when the current GL context draws on the processor (Mesa's llvmpipe and
// kin). SDL's own software renderer then shows frames at a fraction of the cost.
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

static SDL_Renderer* TryRenderer(SDL_Window* sdl, Uint32 flags)
{
    SDL_Renderer* renderer = SDL_CreateRenderer(sdl, -1, flags);
    if (!renderer) return nullptr;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && strncmp(info.name, "opengl", 6) == 0 && GlIsSoftware()) {
        SDL_DestroyRenderer(renderer);
        return nullptr;
    }
    return renderer;
}

// A renderer that waits for the display where one can be made, else one without.
static SDL_Renderer* MakeRenderer(SDL_Window* sdl, bool* vsync)
{
    SDL_Renderer* renderer = TryRenderer(sdl, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = TryRenderer(sdl, SDL_RENDERER_ACCELERATED);
    if (!renderer) {
        // the window's own pixels straight to the X server, not through a GL context
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
    }
    SDL_RendererInfo info{};
    // the software renderer reports vsync but does not wait for the display
    *vsync = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) &&
             !(info.flags & SDL_RENDERER_SOFTWARE);
    return renderer;
}

// The window manager tells the decoration sizes shortly after the window is shown;
// centring needs them. Without a window manager there are none, and this gives up.
static void WaitForBorders(SysWindow* window)
{
    if (!(window->style & WS_CAPTION)) return;
    for (int tries = 0; tries < 60; tries++) {
        SDL_PumpEvents();
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0 &&
            (top | left | bottom | right) != 0)
            return;
        SDL_Delay(5);
    }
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
    Uint32 flags = SDL_WINDOW_HIDDEN | ((style & WS_CAPTION) ? 0 : SDL_WINDOW_BORDERLESS);
    // no decoration is known to SDL before the window is shown: (x, y) is the frame's place
    SDL_Window* sdl = SDL_CreateWindow(caption, x, y, clientWidth, clientHeight, flags);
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
    if (!window->renderer) {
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

int32_t SysScreenHeight()
{
    EnsureVideo();
    SDL_Rect bounds;
    return SDL_GetDisplayBounds(0, &bounds) == 0 ? bounds.h : 768;
}

void SysSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!window) return;
    Rect borders = (window->style & WS_CAPTION) ? Borders() : Rect{0, 0, 0, 0};
    int clientWidth = std::max(1, width - borders.left - borders.right);
    int clientHeight = std::max(1, height - borders.top - borders.bottom);
    if (!window->fullscreen) {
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
    // windowed presenting needs putting back.
    if (style & WS_CAPTION) SDL_SetWindowBordered(window->sdl, SDL_TRUE);
}

void SysDestroyWindow(WindowHandle window)
{
    if (!window) return;
    auto at = std::find(Windows.begin(), Windows.end(), window);
    if (at == Windows.end()) return;
    window->proc(window, WM_DESTROY, 0, 0);
    Windows.erase(std::find(Windows.begin(), Windows.end(), window));
    Queue.erase(std::remove_if(Queue.begin(), Queue.end(), [&](const Message& m) { return m.window == window; }),
                Queue.end());
    DropTextures(window);
    SDL_DestroyRenderer(window->renderer);
    SDL_DestroyWindow(window->sdl);
    delete window;
}

intptr_t SysDefWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

static void Post(SysWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (window) Queue.push_back(Message{window, message, wParam, lParam});
}

static uintptr_t ModifierFlags()
{
    SDL_Keymod mod = SDL_GetModState();
    uintptr_t flags = 0;
    if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mod & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

static uintptr_t ButtonFlags(Uint32 state)
{
    uintptr_t flags = 0;
    if (state & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (state & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (state & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    return flags;
}

static uintptr_t ButtonFlag(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    default: return 0;
    }
}

// Window coordinates to frame pixels: unchanged while windowed, back through the
// letterbox while the fullscreen device presents.
static intptr_t MousePosition(SysWindow* window, int x, int y)
{
    int32_t fx = x, fy = y, maxX, maxY;
    if (window->fullscreen && window->frameRect.w > 0 && window->frameRect.h > 0) {
        int outputW = 0, outputH = 0, windowW = 0, windowH = 0;
        SDL_GetRendererOutputSize(window->renderer, &outputW, &outputH);
        SDL_GetWindowSize(window->sdl, &windowW, &windowH);
        // events come in window units; the picture was placed in output pixels
        int64_t ox = windowW > 0 ? int64_t(x) * outputW / windowW : x;
        int64_t oy = windowH > 0 ? int64_t(y) * outputH / windowH : y;
        int64_t dx = ox - window->frameRect.x, dy = oy - window->frameRect.y;
        fx = int32_t(dx < 0 ? -1 : dx * window->modeWidth / window->frameRect.w);
        fy = int32_t(dy < 0 ? -1 : dy * window->modeHeight / window->frameRect.h);
        maxX = window->modeWidth - 1;
        maxY = window->modeHeight - 1;
    } else {
        int w = 0, h = 0;
        SDL_GetWindowSize(window->sdl, &w, &h);
        maxX = w - 1;
        maxY = h - 1;
    }
    // positions on the bars or outside the client land on its edge
    fx = std::clamp(fx, int32_t(0), std::max(int32_t(0), maxX));
    fy = std::clamp(fy, int32_t(0), std::max(int32_t(0), maxY));
    return intptr_t((uint32_t(fy) & 0xFFFF) << 16 | (uint32_t(fx) & 0xFFFF));
}

static uintptr_t VirtualKey(SDL_Keycode key)
{
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2) return VK_RETURN;
    if (key == SDLK_ESCAPE) return VK_ESCAPE;
    if (key == SDLK_SPACE) return 0x20;
    if (key == SDLK_TAB) return 0x09;
    if (key == SDLK_BACKSPACE) return 0x08;
    if (key >= SDLK_a && key <= SDLK_z) return uintptr_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return uintptr_t('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return uintptr_t(0x70 + (key - SDLK_F1));
    switch (key) {
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    default: return 0;
    }
}

static void Translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEMOTION: {
        SysWindow* window = FromSdl(event.motion.windowID);
        if (!window) break;
        Post(window, WM_MOUSEMOVE, ButtonFlags(event.motion.state) | ModifierFlags(),
             MousePosition(window, event.motion.x, event.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        SysWindow* window = FromSdl(event.button.windowID);
        if (!window) break;
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        uintptr_t flag = ButtonFlag(event.button.button);
        ButtonsHeld = down ? (ButtonsHeld | uint32_t(flag)) : (ButtonsHeld & ~uint32_t(flag));
        uint32_t message = 0;
        if (event.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (event.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        if (message)
            Post(window, message, ButtonsHeld | ModifierFlags(),
                 MousePosition(window, event.button.x, event.button.y));
        break;
    }
    case SDL_KEYDOWN: {
        SysWindow* window = FromSdl(event.key.windowID);
        uintptr_t key = VirtualKey(event.key.keysym.sym);
        if (!window || !key) break;
        // repeats are kept: each repeated Alt+Enter switches again
        intptr_t lParam = 1 | (event.key.repeat ? intptr_t(1) << 30 : 0);
        // NumLock and CapsLock add bits of their own: test Alt alone
        if (event.key.keysym.mod & KMOD_ALT) Post(window, WM_SYSKEYDOWN, key, lParam | KeyAltFlag);
        else Post(window, WM_KEYDOWN, key, lParam);
        break;
    }
    case SDL_WINDOWEVENT: {
        SysWindow* window = FromSdl(event.window.windowID);
        if (!window) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Post(window, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: {
            int32_t w, h;
            ClientSize(window, &w, &h);
            if (w != window->sentWidth || h != window->sentHeight) {
                window->sentWidth = w;
                window->sentHeight = h;
                Post(window, WM_SIZE, 0, intptr_t((uint32_t(h) & 0xFFFF) << 16 | (uint32_t(w) & 0xFFFF)));
            }
            break;
        }
        default:
            break;
        }
        break;
    }
    case SDL_QUIT:
        // a signal or the session ending: the same way out as the close button
        if (!Windows.empty()) Post(Windows.back(), WM_CLOSE, 0, 0);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        for (SysWindow* window : Windows) DropTextures(window);  // made again at the next draw
        break;
    default:
        break;
    }
}

bool SysPeekMessage(Message* message)
{
    if (Queue.empty() && VideoReady) {
        SDL_Event event;
        while (Queue.empty() && SDL_PollEvent(&event)) Translate(event);
    }
    if (Queue.empty()) return false;
    *message = Queue.front();
    Queue.pop_front();
    return true;
}

void SysTranslateMessage(const Message*) {}

intptr_t SysDispatchMessage(const Message* message)
{
    SysWindow* window = message->window;
    if (!window || std::find(Windows.begin(), Windows.end(), window) == Windows.end()) return 0;
    return window->proc(window, message->message, message->wParam, message->lParam);
}

void SysPostQuitMessage(int)
{
    Queue.push_back(Message{nullptr, WM_QUIT, 0, 0});
}

void SysInvalidateDesktop()
{
    // Every frame is drawn whole; nothing else of ours needs repainting.
}

WindowHandle SysForegroundWindow()
{
    if (!VideoReady) return nullptr;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    for (SysWindow* window : Windows)
        if (window->sdl == focus) return window;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Cursors

static void ApplyCursor()
{
    if (!ShownCursor) return;
    SDL_Cursor* cursor = ShownCursor->base;
    if (ShownCursor->hand && CursorScale > 1) {
        if (!ShownCursor->scaled || ShownCursor->scaledFactor != CursorScale) {
            int size = HandCursorSize * CursorScale;
            std::vector<Uint8> data(size_t(size) * size / 8), mask(size_t(size) * size / 8);
            HandCursorBits(CursorScale, data.data(), mask.data());
            SDL_Cursor* scaled =
                SDL_CreateCursor(data.data(), mask.data(), size, size, HandHotX * CursorScale, HandHotY * CursorScale);
            if (scaled) {
                if (ShownCursor->scaled) SDL_FreeCursor(ShownCursor->scaled);
                ShownCursor->scaled = scaled;
                ShownCursor->scaledFactor = CursorScale;
            }
        }
        if (ShownCursor->scaled && ShownCursor->scaledFactor == CursorScale) cursor = ShownCursor->scaled;
    }
    if (cursor && SDL_GetCursor() != cursor) SDL_SetCursor(cursor);
}

static void SetCursorScale(int scale)
{
    if (scale < 1) scale = 1;
    if (scale == CursorScale) return;
    CursorScale = scale;
    ApplyCursor();
}

CursorHandle SysLoadSystemCursor(SystemCursor which)
{
    EnsureVideo();
    static SysCursor arrow, wait;
    SysCursor* cursor = which == CursorWait ? &wait : &arrow;
    if (!cursor->base)
        cursor->base = SDL_CreateSystemCursor(which == CursorWait ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
    if (!cursor->base) cursor->base = SDL_GetDefaultCursor();
    return cursor;
}

CursorHandle SysLoadCursorResource(int resource)
{
    if (resource != HandResource) return nullptr;
    EnsureVideo();
    static SysCursor hand;
    if (!hand.base) {
        Uint8 data[HandCursorSize * HandCursorSize / 8], mask[HandCursorSize * HandCursorSize / 8];
        HandCursorBits(1, data, mask);
        hand.base = SDL_CreateCursor(data, mask, HandCursorSize, HandCursorSize, HandHotX, HandHotY);
        hand.hand = true;
        if (!hand.base) return nullptr;
    }
    return &hand;
}

CursorHandle SysSetCursor(CursorHandle cursor)
{
    CursorHandle before = ShownCursor;
    ShownCursor = cursor;
    ApplyCursor();
    return before;
}

// ---------------------------------------------------------------------------
// Fullscreen device

static int ModeBits(Uint32 format)
{
    if (SDL_BYTESPERPIXEL(format) == 4) return 32;
    if (SDL_BYTESPERPIXEL(format) == 2) return 16;  // 5-5-5 reports 16 too
    return int(SDL_BITSPERPIXEL(format));
}

SysFullscreen* SysOpenFullscreen()
{
    EnsureVideo();
    SysFullscreen* device = new SysFullscreen{};
    bool hasFrameMode = false;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        DisplayMode entry{mode.w, mode.h, ModeBits(mode.format)};
        if (entry.bpp != 32 && entry.bpp != 16) continue;
        Uint32 format = mode.format;
        if (entry.bpp == 32) format = SDL_PIXELFORMAT_RGB888;
        else if (format != SDL_PIXELFORMAT_RGB565 && format != SDL_PIXELFORMAT_RGB555) continue;
        device->modes.push_back(entry);
        device->formats.push_back(format);
        if (entry.width == FrameModeWidth && entry.height == FrameModeHeight && entry.bpp == 32) hasFrameMode = true;
    }
    if (!hasFrameMode) {
        device->modes.push_back(DisplayMode{FrameModeWidth, FrameModeHeight, 32});
        device->formats.push_back(SDL_PIXELFORMAT_RGB888);
    }
    return device;
}

void SysReleaseFullscreen(SysFullscreen* device)
{
    if (!device) return;
    SysRestoreDisplayMode(device);
    delete device;
}

void SysEnumDisplayModes(SysFullscreen* device, DisplayModeFn callback, void* context)
{
    if (!device) return;
    for (const DisplayMode& mode : device->modes) callback(&mode, context);
}

void SysSetCooperativeLevel(SysFullscreen* device, WindowHandle window, uint32_t)
{
    if (device) device->window = window;
}

bool SysSetDisplayMode(SysFullscreen* device, int32_t width, int32_t height, int32_t bpp)
{
    if (!device || !device->window) return false;
    size_t i = 0;
    while (i < device->modes.size() &&
           !(device->modes[i].width == width && device->modes[i].height == height && device->modes[i].bpp == bpp))
        i++;
    if (i == device->modes.size()) return false;
    SysWindow* window = device->window;
    if (SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    device->modeSet = true;
    device->current = device->modes[i];
    device->currentFormat = device->formats[i];
    window->fullscreen = true;
    window->modeWidth = width;
    window->modeHeight = height;
    window->frameRect = SDL_Rect{0, 0, 0, 0};
    return true;
}

void SysRestoreDisplayMode(SysFullscreen* device)
{
    if (!device || !device->modeSet) return;
    device->modeSet = false;
    SysWindow* window = device->window;
    if (window && std::find(Windows.begin(), Windows.end(), window) != Windows.end()) {
        SDL_SetWindowFullscreen(window->sdl, 0);
        window->fullscreen = false;
    }
    SetCursorScale(1);
}

SysSurface* SysCreateFlipChain(SysFullscreen* device)
{
    if (!device || !device->modeSet) return nullptr;
    const DisplayMode& mode = device->current;
    auto make = [&]() {
        SysSurface* surface = new SysSurface{};
        surface->device = device;
        surface->width = mode.width;
        surface->height = mode.height;
        surface->bpp = mode.bpp;
        surface->pitch = mode.width * (mode.bpp / 8);
        surface->format = device->currentFormat;
        surface->greenMask = mode.bpp == 32 ? 0x0000FF00u
                                            : (device->currentFormat == SDL_PIXELFORMAT_RGB565 ? 0x07E0u : 0x03E0u);
        return surface;
    };
    SysSurface* primary = make();
    primary->back = make();
    primary->back->memory.assign(size_t(primary->back->pitch) * size_t(mode.height), 0);
    return primary;
}

SysSurface* SysGetBackBuffer(SysSurface* primary)
{
    return primary ? primary->back : nullptr;
}

void SysReleaseSurface(SysSurface* primary)
{
    if (!primary) return;
    SysWindow* window = primary->device ? primary->device->window : nullptr;
    if (window && std::find(Windows.begin(), Windows.end(), window) != Windows.end() && window->frameTexture) {
        SDL_DestroyTexture(window->frameTexture);
        window->frameTexture = nullptr;
    }
    delete primary->back;
    delete primary;
}

void SysFillSurface(SysSurface* surface, uint32_t colour)
{
    if (!surface) return;
    if (surface->back) {
        // the primary is what is on the screen
        SysWindow* window = surface->device->window;
        if (window) {
            SDL_SetRenderDrawColor(window->renderer, Uint8(colour >> 16), Uint8(colour >> 8), Uint8(colour), 255);
            SDL_RenderClear(window->renderer);
            SDL_RenderPresent(window->renderer);
        }
        return;
    }
    for (int32_t y = 0; y < surface->height; y++) {
        uint8_t* row = surface->memory.data() + size_t(y) * size_t(surface->pitch);
        for (int32_t x = 0; x < surface->width; x++) {
            if (surface->bpp == 32) memcpy(row + 4 * x, &colour, 4);
            else {
                uint16_t word = uint16_t(colour);
                memcpy(row + 2 * x, &word, 2);
            }
        }
    }
}

void SysRestoreSurface(SysSurface*)
{
    // Our surfaces live in our own memory and are never lost.
}

bool SysLockSurface(SysSurface* surface, SurfaceLock* lock)
{
    if (!surface || surface->memory.empty()) return false;
    lock->pixels = surface->memory.data();
    lock->pitch = surface->pitch;
    lock->bpp = surface->bpp;
    lock->greenMask = surface->greenMask;
    return true;
}

void SysUnlockSurface(SysSurface*) {}

// The largest picture of the mode's aspect that fits the output: a whole factor
// where one fits, else scaled down with the aspect kept; centred between bars.
static SDL_Rect LetterBox(int outputW, int outputH, int width, int height, int* factor)
{
    int scale = std::min(outputW / width, outputH / height);
    SDL_Rect rect;
    if (scale >= 1) {
        rect.w = width * scale;
        rect.h = height * scale;
    } else if (int64_t(outputW) * height <= int64_t(outputH) * width) {
        rect.w = outputW;
        rect.h = int(int64_t(height) * outputW / width);
    } else {
        rect.h = outputH;
        rect.w = int(int64_t(width) * outputH / height);
    }
    rect.x = (outputW - rect.w) / 2;
    rect.y = (outputH - rect.h) / 2;
    *factor = std::max(scale, 1);
    return rect;
}

void SysFlip(SysSurface* primary)
{
    if (!primary || !primary->back || !primary->device) return;
    SysWindow* window = primary->device->window;
    if (!window || std::find(Windows.begin(), Windows.end(), window) == Windows.end()) return;
    SysSurface* back = primary->back;
    if (!window->frameTexture || window->frameWidth != back->width || window->frameHeight != back->height ||
        window->frameFormat != back->format) {
        if (window->frameTexture) SDL_DestroyTexture(window->frameTexture);
        window->frameTexture =
            SDL_CreateTexture(window->renderer, back->format, SDL_TEXTUREACCESS_STREAMING, back->width, back->height);
        window->frameWidth = back->width;
        window->frameHeight = back->height;
        window->frameFormat = back->format;
    }
    int outputW = 0, outputH = 0;
    SDL_GetRendererOutputSize(window->renderer, &outputW, &outputH);
    int factor = 1;
    window->frameRect = LetterBox(std::max(outputW, 1), std::max(outputH, 1), back->width, back->height, &factor);
    int windowW = 0;
    SDL_GetWindowSize(window->sdl, &windowW, nullptr);
    // the hand grows with the picture, in window units
    SetCursorScale(windowW > 0 && outputW > 0 ? window->frameRect.w * windowW / outputW / back->width : factor);
    SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, 255);
    SDL_RenderClear(window->renderer);
    if (window->frameTexture) {
        SDL_UpdateTexture(window->frameTexture, nullptr, back->memory.data(), back->pitch);
        SDL_RenderCopy(window->renderer, window->frameTexture, nullptr, &window->frameRect);
    }
    SDL_RenderPresent(window->renderer);
    Pace(window, true);
}

void SysResetDisplaySettings()
{
    // No real display mode is ever set, so there is nothing to put back.
}

// ---------------------------------------------------------------------------
// Windowed drawer

SysDib* SysCreateDib(WindowHandle, const DibHeader* header, void** bits)
{
    *bits = nullptr;
    int32_t height = header->height < 0 ? -header->height : header->height;
    if (header->bitCount != 32 || header->width <= 0 || height <= 0 || header->width > 16384 || height > 16384)
        return nullptr;
    SysDib* dib = new SysDib;
    dib->memory.assign(size_t(header->width) * size_t(height) * 4, 0);
    *bits = dib->memory.data();
    return dib;
}

void SysDeleteDib(SysDib* dib)
{
    delete dib;
}

SysDrawer* SysOpenDrawer()
{
    return new SysDrawer{};
}

void SysCloseDrawer(SysDrawer* drawer)
{
    delete drawer;
}

void SysDrawDib(SysDrawer*, WindowHandle window, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                const DibHeader* header, const void* bits, int32_t sx, int32_t sy, int32_t sw, int32_t sh)
{
    if (!window || std::find(Windows.begin(), Windows.end(), window) == Windows.end()) return;
    int32_t height = header->height < 0 ? -header->height : header->height;
    bool visible = !(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED);
    if (dw <= 0 || dh <= 0 || !bits || !visible || header->width <= 0 || height <= 0) {
        Pace(window, false);  // nothing drawn: still no faster than the display would go
        return;
    }
    if (!window->dibTexture || window->dibWidth != header->width || window->dibHeight != height) {
        if (window->dibTexture) SDL_DestroyTexture(window->dibTexture);
        // XRGB: the top byte of a pixel is not shown
        window->dibTexture =
            SDL_CreateTexture(window->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, header->width, height);
        window->dibWidth = header->width;
        window->dibHeight = height;
    }
    SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, 255);
    SDL_RenderClear(window->renderer);
    void* texels = nullptr;
    int texturePitch = 0;
    if (window->dibTexture && SDL_LockTexture(window->dibTexture, nullptr, &texels, &texturePitch) == 0) {
        // a bottom-up DIB holds the picture's top row last: rows go back in picture order
        const uint8_t* rows = static_cast<const uint8_t*>(bits);
        size_t rowBytes = size_t(header->width) * 4;
        bool bottomUp = header->height > 0;
        for (int32_t y = 0; y < height; y++) {
            const uint8_t* row = rows + size_t(bottomUp ? height - 1 - y : y) * rowBytes;
            memcpy(static_cast<uint8_t*>(texels) + size_t(y) * size_t(texturePitch), row, rowBytes);
        }
        SDL_UnlockTexture(window->dibTexture);
        // source y counts from the picture's bottom in a bottom-up DIB
        SDL_Rect source{sx, bottomUp ? height - sy - sh : sy, sw, sh};
        SDL_Rect destination{dx, dy, dw, dh};
        SDL_RenderCopy(window->renderer, window->dibTexture, &source, &destination);
    }
    SDL_RenderPresent(window->renderer);
    Pace(window, true);
}
