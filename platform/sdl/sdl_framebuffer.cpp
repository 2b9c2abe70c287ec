// sdl_framebuffer.cpp: presenting. The fullscreen device (the display's modes and a
// flipping pair whose back buffer is our own memory, shown letterboxed in desktop
// fullscreen) and the windowed drawer (a bottom-up DIB drawn into the client area),
// both paced to the display.
#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_video.h"

// The disk's frame: the fullscreen device always offers it at 32 bits.
constexpr int FrameModeWidth = 512, FrameModeHeight = 384;

// modes and formats run in parallel: an index found in one is used in the other, so both must grow
// together. The window is borrowed, and current and currentFormat count only while modeSet is
// true.
struct SysFullscreen {
    std::vector<DisplayMode> modes;
    std::vector<uint32_t> formats;  // SDL pixel format of each mode
    WindowHandle window;
    bool modeSet;
    DisplayMode current;
    uint32_t currentFormat;
};

// The primary owns back and keeps its own memory empty; pixels live in the back buffer alone. The
// device is borrowed and must outlive the surface, because releasing and flipping read the window
// through it.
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

// Shared by SysFlip and SysDrawDib, so switching between them keeps one cadence. It starts at 0,
// which makes the first present count as late and start from now.
static uint64_t NextPresent;  // performance-counter time the next present may start

static void Pace(SysWindow* window, bool drawn)
{
    uint64_t frequency = SDL_GetPerformanceFrequency();
    // With vsync the present already waited; the short floor only catches a driver
    // that claims vsync and does not wait.
    uint64_t period = (drawn && window && window->vsync) ? frequency / 240 : frequency / 60;
    uint64_t now = SDL_GetPerformanceCounter();
    if (NextPresent > now) {
        // Rounded down to whole milliseconds, so the delay itself may end just before NextPresent.
        // The lateness below is then negative, and the cadence holds.
        uint64_t waitMs = (NextPresent - now) * 1000 / frequency;
        if (waitMs > 0) SDL_Delay(Uint32(waitMs));
        now = SDL_GetPerformanceCounter();
    }
    // on time: keep the cadence; late by a period or more: start afresh from now
    int64_t late = int64_t(now - NextPresent);
    // With a period of 16.7 ms and a present due at 100 ms, starting at 105 makes the next due at
    // 116.7. Starting at 130 is 30 late, so the next is due at 146.7 and no burst follows to catch
    // up.
    NextPresent = late < int64_t(period) ? NextPresent + period : now + period;
}

// ---------------------------------------------------------------------------
// Fullscreen device

static int ModeBits(Uint32 format)
{
    // Judged by bytes because SDL counts only the used bits: XRGB with 8 bits a channel reports 24
    // but takes 4 bytes, and callers ask for it as 32.
    if (SDL_BYTESPERPIXEL(format) == 4) return 32;
    if (SDL_BYTESPERPIXEL(format) == 2) return 16;  // 5-5-5 reports 16 too
    return int(SDL_BITSPERPIXEL(format));
}

SysFullscreen* SysOpenFullscreen()
{
    EnsureVideo();
    SysFullscreen* device = new SysFullscreen{};
    bool hasFrameMode = false;
    // On failure the count is negative, the loop does not run, and the frame mode added below is
    // the only one offered.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        DisplayMode entry{mode.w, mode.h, ModeBits(mode.format)};
        if (entry.bpp != 32 && entry.bpp != 16) continue;
        Uint32 format = mode.format;
        // The display's own channel order does not matter, as frames reach it through a texture.
        // All 32-bit modes therefore share one layout, and of the 16-bit ones only 5-6-5 and 5-5-5
        // pass, the two that greenMask can tell apart.
        if (entry.bpp == 32) format = SDL_PIXELFORMAT_RGB888;
        else if (format != SDL_PIXELFORMAT_RGB565 && format != SDL_PIXELFORMAT_RGB555) continue;
        device->modes.push_back(entry);
        device->formats.push_back(format);
        if (entry.width == FrameModeWidth && entry.height == FrameModeHeight && entry.bpp == 32) hasFrameMode = true;
    }
    if (!hasFrameMode) {
        // The display need not know this mode, because setting a mode only scales the picture into
        // a desktop-sized window.
        device->modes.push_back(DisplayMode{FrameModeWidth, FrameModeHeight, 32});
        device->formats.push_back(SDL_PIXELFORMAT_RGB888);
    }
    return device;
}

void SysReleaseFullscreen(SysFullscreen* device)
{
    if (!device) return;
    // Must come before the delete, as it takes the window from the device. Surfaces made from this
    // device have to be released earlier still, since SysReleaseSurface reads it too.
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
    // SysSetCooperativeLevel has to name the window first.
    if (!device || !device->window) return false;
    size_t i = 0;
    // Only an exact match counts. Where a size and depth are listed more than once, as with
    // several refresh rates, the first entry wins and decides the format.
    while (i < device->modes.size() &&
           !(device->modes[i].width == width && device->modes[i].height == height && device->modes[i].bpp == bpp))
        i++;
    if (i == device->modes.size()) return false;
    SysWindow* window = device->window;
    // Tried before any field changes, so a failure leaves the device and window records as they
    // were.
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
    // Cleared first, so a second call, such as the one from SysReleaseFullscreen, does nothing.
    device->modeSet = false;
    SysWindow* window = device->window;
    // The window may have been destroyed before the device was restored; the cursor scale is reset
    // in either case.
    if (IsLiveWindow(window)) {
        SDL_SetWindowFullscreen(window->sdl, 0);
        window->fullscreen = false;
    }
    SetCursorScale(1);
}

SysSurface* SysCreateFlipChain(SysFullscreen* device)
{
    // A mode must be set first. The surfaces copy its size and format, so a later mode change
    // needs a new chain.
    if (!device || !device->modeSet) return nullptr;
    const DisplayMode& mode = device->current;
    auto make = [&]() {
        SysSurface* surface = new SysSurface{};
        surface->device = device;
        surface->width = mode.width;
        surface->height = mode.height;
        surface->bpp = mode.bpp;
        // Rows have no padding: 512 pixels at 32 bits give 512 * 4 = 2048 bytes.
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
    // The frame texture belongs to the window but serves this chain, so it goes with it.
    // SysRestoreDisplayMode keeps device->window, so releasing after restoring still finds it.
    SysWindow* window = primary->device ? primary->device->window : nullptr;
    if (IsLiveWindow(window) && window->frameTexture) {
        SDL_DestroyTexture(window->frameTexture);
        window->frameTexture = nullptr;
    }
    // The back buffer goes with its primary, so a pointer from SysGetBackBuffer must not be
    // released separately or used afterwards.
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
        // The back buffer is left untouched, and the next SysFlip covers this fill.
        return;
    }
    for (int32_t y = 0; y < surface->height; y++) {
        uint8_t* row = surface->memory.data() + size_t(y) * size_t(surface->pitch);
        for (int32_t x = 0; x < surface->width; x++) {
            // Here the colour is a raw pixel value in the surface's own format; at 16 bits only
            // its low half is stored.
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
    // The primary has no memory and so cannot be locked; lock is then left unwritten. On success
    // the pointer goes straight to the surface's memory and stays valid until release, with no
    // lock state to undo.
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
    // Whole division gives the factor that fits both ways: 512 x 384 in 1920 x 1080 gives min(3,
    // 2) = 2, so 1024 x 768 at (448, 156).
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
    if (!IsLiveWindow(window)) return;
    SysSurface* back = primary->back;
    // The texture is kept between flips and made anew when the size or format differs. If creation
    // fails, the null pointer makes the next flip try again, and this one shows plain black.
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
    // Worked out at each flip because the output size can change, and stored for MousePosition.
    // The floor of 1 covers an output size that could not be read.
    window->frameRect = LetterBox(std::max(outputW, 1), std::max(outputH, 1), back->width, back->height, &factor);
    // Output pixels and window units differ on a scaled display: a picture 1536 pixels wide, in a
    // 2560-pixel output of a 1280-unit window, is 768 units wide, so a 512-wide mode gets a hand
    // of factor 1.
    int windowW = 0;
    SDL_GetWindowSize(window->sdl, &windowW, nullptr);
    // the hand grows with the picture, in window units
    SetCursorScale(windowW > 0 && outputW > 0 ? window->frameRect.w * windowW / outputW / back->width : factor);
    SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, 255);
    // Paints the bars, and must precede the copy, which covers only frameRect.
    SDL_RenderClear(window->renderer);
    if (window->frameTexture) {
        // The memory is copied, not swapped, so the back buffer still holds the last frame after a
        // flip.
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
    // The sign of the height gives only the row order: positive is bottom-up, negative top-down.
    int32_t height = header->height < 0 ? -header->height : header->height;
    if (header->bitCount != 32 || header->width <= 0 || height <= 0 || header->width > 16384 || height > 16384)
        return nullptr;
    SysDib* dib = new SysDib;
    // Starts zeroed, in rows of width * 4 bytes without padding, as SysDrawDib reads them. The
    // pointer put in bits belongs to the dib and ends with SysDeleteDib.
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
    if (!IsLiveWindow(window)) return;
    int32_t height = header->height < 0 ? -header->height : header->height;
    bool visible = !(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED);
    if (dw <= 0 || dh <= 0 || !bits || !visible || header->width <= 0 || height <= 0) {
        Pace(window, false);  // nothing drawn: still no faster than the display would go
        return;
    }
    // Kept between draws while the size stays the same, as its pixels are rewritten each time.
    if (!window->dibTexture || window->dibWidth != header->width || window->dibHeight != height) {
        if (window->dibTexture) SDL_DestroyTexture(window->dibTexture);
        // XRGB: the top byte of a pixel is not shown
        window->dibTexture =
            SDL_CreateTexture(window->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, header->width, height);
        window->dibWidth = header->width;
        window->dibHeight = height;
    }
    SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, 255);
    // The whole client area is cleared, so what lies outside the destination rectangle turns black
    // at each draw.
    SDL_RenderClear(window->renderer);
    void* texels = nullptr;
    int texturePitch = 0;
    if (window->dibTexture && SDL_LockTexture(window->dibTexture, nullptr, &texels, &texturePitch) == 0) {
        // a bottom-up DIB holds the picture's top row last: rows go back in picture order
        const uint8_t* rows = static_cast<const uint8_t*>(bits);
        size_t rowBytes = size_t(header->width) * 4;
        bool bottomUp = header->height > 0;
        for (int32_t y = 0; y < height; y++) {
            // At height 384, picture row 0 comes from stored row 383. Rows are copied singly
            // because the texture's pitch may be wider than rowBytes.
            const uint8_t* row = rows + size_t(bottomUp ? height - 1 - y : y) * rowBytes;
            memcpy(static_cast<uint8_t*>(texels) + size_t(y) * size_t(texturePitch), row, rowBytes);
        }
        SDL_UnlockTexture(window->dibTexture);
        // source y counts from the picture's bottom in a bottom-up DIB
        SDL_Rect source{sx, bottomUp ? height - sy - sh : sy, sw, sh};
        // For a bottom-up height of 384, sy 0 and sh 100 make the source start at 384 - 0 - 100 =
        // 284, the picture's lowest 100 rows. Where dw and dh differ from sw and sh, the copy
        // scales.
        SDL_Rect destination{dx, dy, dw, dh};
        SDL_RenderCopy(window->renderer, window->dibTexture, &source, &destination);
    }
    SDL_RenderPresent(window->renderer);
    Pace(window, true);
}
