// sdl_framebuffer.cpp: what the SDL backend's display does under the memory surface
// (platform/memsurface.cpp): the display's modes, desktop fullscreen for the mode the
// presenter sets, and the pictures shown, both presenting paths paced to the display.
// A window with a GPU renderer has each picture uploaded as its rows lie in memory and
// drawn by the renderer (which turns a bottom-up DIB the right way up as it draws);
// a window without one has each picture copied straight into its own pixels, which
// SDL sends to the window system.
#include <algorithm>
#include <cstring>

#include "platform/memsurface.h"
#include "platform/rowcopy.h"
#include "platform/sdl/sdl_video.h"

// The disk's frame: the fullscreen device always offers it at 32 bits.
constexpr int FrameModeWidth = 512, FrameModeHeight = 384;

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

void OutputSize(SysWindow* window, int* width, int* height)
{
    *width = *height = 0;
    if (window->renderer) {
        SDL_GetRendererOutputSize(window->renderer, width, height);
        return;
    }
    if (window->wayland) {
        SDL_GetWindowSizeInPixels(window->sdl, width, height);
        return;
    }
    SDL_Surface* pixels = SDL_GetWindowSurface(window->sdl);
    if (pixels) {
        *width = pixels->w;
        *height = pixels->h;
    }
}

void ScreenTrace(const char*) {}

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

bool ScreenListModes(std::vector<ScreenMode>* modes)
{
    EnsureVideo();
    bool hasFrameMode = false;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        DisplayMode entry{mode.w, mode.h, ModeBits(mode.format)};
        if (entry.bpp == 32) modes->push_back(ScreenMode{entry, 0x0000FF00u, SDL_PIXELFORMAT_RGB888, 0});
        else if (mode.format == SDL_PIXELFORMAT_RGB565) modes->push_back(ScreenMode{entry, 0x07E0u, mode.format, 0});
        else if (mode.format == SDL_PIXELFORMAT_RGB555) modes->push_back(ScreenMode{entry, 0x03E0u, mode.format, 0});
        else continue;
        if (entry.width == FrameModeWidth && entry.height == FrameModeHeight && entry.bpp == 32) hasFrameMode = true;
    }
    if (!hasFrameMode)
        modes->push_back(
            ScreenMode{DisplayMode{FrameModeWidth, FrameModeHeight, 32}, 0x0000FF00u, SDL_PIXELFORMAT_RGB888, 0});
    return true;
}

// Without a window manager nobody grows a window asked to be fullscreen: it is placed
// over the whole display and sized to it here (and put back by the window's next
// placing, as leaving fullscreen centres it).
static bool CoverDisplay(SysWindow* window)
{
    int index = SDL_GetWindowDisplayIndex(window->sdl);
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0) return false;
    SDL_SetWindowPosition(window->sdl, bounds.x, bounds.y);
    SDL_SetWindowSize(window->sdl, bounds.w, bounds.h);
    SDL_RaiseWindow(window->sdl);
    return true;
}

bool ScreenEnterMode(WindowHandle window, const ScreenMode& mode)
{
    if (!IsLiveWindow(window)) return false;
    window->ownFullscreen = WhoPlacesWindows(window->sdl) == PlacedByUs;
    if (window->ownFullscreen ? !CoverDisplay(window)
                              : SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return false;
    window->fullscreen = true;
    window->modeWidth = mode.mode.width;
    window->modeHeight = mode.mode.height;
    window->frameRect = SDL_Rect{0, 0, 0, 0};
    return true;
}

void ScreenLeaveMode(WindowHandle window)
{
    if (IsLiveWindow(window)) {
        if (!window->ownFullscreen) SDL_SetWindowFullscreen(window->sdl, 0);
        window->fullscreen = window->ownFullscreen = false;
        if (window->frameTexture) SDL_DestroyTexture(window->frameTexture);
        window->frameTexture = nullptr;
    }
    SetCursorScale(1);
}

bool ScreenCanMakeSurfaces()
{
    return true;
}

bool ScreenCanLock()
{
    return true;  // our own memory is never lost
}

// ---------------------------------------------------------------------------
// The window's own pixels

// The picture's memory row that shows as row p (0 at the top) of source.
static int32_t SourceRow(const ScreenPicture& picture, const ScreenRect& source, int32_t p)
{
    return picture.bottomUp ? source.y + source.h - 1 - p : source.y + p;
}

// Any other pair of layouts (a display of 16 bits per pixel): through SDL's own
// converting blit, from a top-down copy of the source rows.
static void BlitConverted(SDL_Surface* pixels, const ScreenRect& destination, const ScreenPicture& picture,
                          const ScreenRect& source)
{
    Uint32 format = picture.format ? picture.format : Uint32(SDL_PIXELFORMAT_RGB888);
    SDL_Surface* rows = SDL_CreateRGBSurfaceWithFormat(0, source.w, source.h, SDL_BITSPERPIXEL(format), format);
    if (!rows) return;
    size_t rowBytes = size_t(source.w) * size_t(picture.bpp / 8);
    for (int32_t p = 0; p < source.h; p++)
        memcpy(static_cast<uint8_t*>(rows->pixels) + size_t(p) * size_t(rows->pitch),
               picture.pixels + size_t(SourceRow(picture, source, p)) * size_t(picture.pitch) +
                   size_t(source.x) * size_t(picture.bpp / 8),
               rowBytes);
    SDL_Rect to{destination.x, destination.y, destination.w, destination.h};
    SDL_BlitScaled(rows, nullptr, pixels, &to);
    SDL_FreeSurface(rows);
}

static bool SourceInside(const ScreenPicture& picture, const ScreenRect& source)
{
    return picture.pixels && source.w > 0 && source.h > 0 && source.x >= 0 && source.y >= 0 &&
           source.x + source.w <= picture.width && source.y + source.h <= picture.height;
}

// This frame's pixels of a window without a renderer.
static bool LockWindowPixels(SysWindow* window, WindowPixels* out)
{
    if (window->wayland) {
        int w = 0, h = 0, units = 0;
        SDL_GetWindowSizeInPixels(window->sdl, &w, &h);
        SDL_GetWindowSize(window->sdl, &units, nullptr);
        return LockWaylandPixels(window->wayland, w, h, units > 0 ? std::max(1, w / units) : 1, out);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
    if (!surface) return false;
    *out = WindowPixels{static_cast<uint8_t*>(surface->pixels), surface->w, surface->h, surface->pitch,
                        surface->format->format, &window->pixelsShown};
    return true;
}

static void ShowWindowPixels(SysWindow* window)
{
    if (window->wayland) ShowWaylandPixels(window->wayland);
    else SDL_UpdateWindowSurface(window->sdl);
}

// Source of picture into destination of the window's pixels, black around it. The
// black is drawn only when the pixels or the picture's place are new: what lies
// around the picture stays as it was from frame to frame.
static void ShowInWindowPixels(SysWindow* window, const ScreenRect& destination, const ScreenPicture& picture,
                               const ScreenRect& source)
{
    WindowPixels pixels;
    if (!LockWindowPixels(window, &pixels)) return;
    PixelRows target{pixels.pixels, pixels.w, pixels.h, pixels.pitch};
    PixelRect inner{destination.x, destination.y, destination.w, destination.h};
    bool plain = pixels.format == SDL_PIXELFORMAT_RGB888 && picture.bpp == 32 &&
                 (picture.format == 0 || picture.format == SDL_PIXELFORMAT_RGB888);
    WindowPixelsShown shown{pixels.pixels, pixels.w, pixels.h, pixels.pitch, destination.x, destination.y,
                            destination.w, destination.h};
    if (plain) {
        if (shown != *pixels.shown) FillAround(target, inner);
        ScalePicture(picture.pixels, picture.pitch, picture.bottomUp, PixelRect{source.x, source.y, source.w, source.h},
                     target, inner);
    } else {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.pixels, pixels.w, pixels.h,
                                                                  SDL_BITSPERPIXEL(pixels.format), pixels.pitch,
                                                                  pixels.format);
        if (surface) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            BlitConverted(surface, destination, picture, source);
            SDL_FreeSurface(surface);
        }
    }
    *pixels.shown = shown;
    ShowWindowPixels(window);
}

// ---------------------------------------------------------------------------
// Showing pictures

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

void ScreenFill(WindowHandle window, uint32_t colour)
{
    if (!IsLiveWindow(window)) return;
    if (window->renderer) {
        SDL_SetRenderDrawColor(window->renderer, Uint8(colour >> 16), Uint8(colour >> 8), Uint8(colour), 255);
        SDL_RenderClear(window->renderer);
        SDL_RenderPresent(window->renderer);
        return;
    }
    WindowPixels pixels;
    if (!LockWindowPixels(window, &pixels)) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.pixels, pixels.w, pixels.h,
                                                              SDL_BITSPERPIXEL(pixels.format), pixels.pitch, pixels.format);
    if (surface) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, Uint8(colour >> 16), Uint8(colour >> 8), Uint8(colour)));
        SDL_FreeSurface(surface);
    }
    *pixels.shown = WindowPixelsShown{};  // the next picture draws its surroundings again
    ShowWindowPixels(window);
}

// Makes texture again when it is missing or not of this size and format.
static void FitTexture(SysWindow* window, SDL_Texture** texture, int* width, int* height, uint32_t* format,
                       const ScreenPicture& picture, uint32_t pictureFormat)
{
    if (*texture && *width == picture.width && *height == picture.height && *format == pictureFormat) return;
    if (*texture) SDL_DestroyTexture(*texture);
    *texture = SDL_CreateTexture(window->renderer, pictureFormat, SDL_TEXTUREACCESS_STREAMING, picture.width,
                                 picture.height);
    *width = picture.width;
    *height = picture.height;
    *format = pictureFormat;
}

void ScreenFlip(WindowHandle window, const ScreenPicture& picture)
{
    if (!IsLiveWindow(window)) return;
    int outputW = 0, outputH = 0;
    OutputSize(window, &outputW, &outputH);
    int factor = 1;
    window->frameRect = LetterBox(std::max(outputW, 1), std::max(outputH, 1), picture.width, picture.height, &factor);
    int windowW = 0;
    SDL_GetWindowSize(window->sdl, &windowW, nullptr);
    // the hand grows with the picture, in window units
    SetCursorScale(windowW > 0 && outputW > 0 ? window->frameRect.w * windowW / outputW / picture.width : factor);
    const SDL_Rect& to = window->frameRect;
    ScreenRect whole{0, 0, picture.width, picture.height};
    if (!window->renderer) {
        ShowInWindowPixels(window, ScreenRect{to.x, to.y, to.w, to.h}, picture, whole);
        Pace(window, true);
        return;
    }
    FitTexture(window, &window->frameTexture, &window->frameWidth, &window->frameHeight, &window->frameFormat, picture,
               picture.format);
    SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, 255);
    SDL_RenderClear(window->renderer);
    if (window->frameTexture) {
        SDL_UpdateTexture(window->frameTexture, nullptr, picture.pixels, picture.pitch);
        SDL_RenderCopy(window->renderer, window->frameTexture, nullptr, &to);
    }
    SDL_RenderPresent(window->renderer);
    Pace(window, true);
}

// ---------------------------------------------------------------------------
// Windowed drawer

void ScreenDrawDib(WindowHandle window, const ScreenRect& destination, const ScreenPicture& picture,
                   const ScreenRect& source)
{
    if (!IsLiveWindow(window)) return;
    bool visible = !(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED);
    if (destination.w <= 0 || destination.h <= 0 || !visible || !SourceInside(picture, source)) {
        Pace(window, false);  // nothing drawn: still no faster than the display would go
        return;
    }
    if (!window->renderer) {
        ShowInWindowPixels(window, destination, picture, source);
        Pace(window, true);
        return;
    }
    // XRGB: the top byte of a pixel is not shown
    FitTexture(window, &window->dibTexture, &window->dibWidth, &window->dibHeight, &window->dibFormat, picture,
               SDL_PIXELFORMAT_RGB888);
    SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, 255);
    SDL_RenderClear(window->renderer);
    if (window->dibTexture) {
        // the rows go up as they lie; the renderer draws a bottom-up DIB upside down again
        SDL_UpdateTexture(window->dibTexture, nullptr, picture.pixels, picture.pitch);
        SDL_Rect from{source.x, source.y, source.w, source.h};
        SDL_Rect to{destination.x, destination.y, destination.w, destination.h};
        SDL_RenderCopyEx(window->renderer, window->dibTexture, &from, &to, 0, nullptr,
                         picture.bottomUp ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    }
    SDL_RenderPresent(window->renderer);
    Pace(window, true);
}
