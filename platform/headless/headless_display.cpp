// headless_display.cpp: what the test backend's display does under the memory
// surface (platform/memsurface.cpp): the modes it offers, the calls it fails when
// told to, and every presented frame kept in Headless.lastFrame as 32-bit pixels, top
// row first.
#include <cstring>

#include "platform/headless/headless.h"
#include "platform/memsurface.h"

void ScreenTrace(const char* event)
{
    Headless.events.push_back(event);
}

bool ScreenListModes(std::vector<ScreenMode>* modes)
{
    if (!Headless.hasFullscreenDevice) return false;
    for (const DisplayMode& mode : Headless.modes)
        // a pitch wider than the row, as real surfaces often have
        modes->push_back(ScreenMode{mode, mode.bpp == 32 ? 0x0000FF00u : Headless.greenMask16, 0, 64});
    return true;
}

bool ScreenEnterMode(WindowHandle, const ScreenMode& mode)
{
    if (Headless.failSetDisplayMode) return false;
    Headless.currentMode = mode.mode;
    return true;
}

void ScreenLeaveMode(WindowHandle)
{
    Headless.currentMode = DisplayMode{0, 0, 0};
}

bool ScreenCanMakeSurfaces()
{
    return !Headless.failFlipChain;
}

bool ScreenCanLock()
{
    if (Headless.failLocks <= 0) return true;
    Headless.failLocks--;
    Headless.events.push_back("LockFailed");
    return false;
}

void ScreenFill(WindowHandle, uint32_t) {}

static void Presented()
{
    Headless.framesPresented++;
    Headless.milliseconds += Headless.msPerPresent;
    if (Headless.presentHook) Headless.presentHook(Headless.framesPresented);
}

// Expands a 16-bit word back to 0x00RRGGBB with the channels' top bits in place.
static uint32_t Expand16(uint16_t word, bool is565)
{
    uint32_t r, g, b;
    if (is565) {
        r = (word >> 11) & 31;
        g = (word >> 5) & 63;
        b = word & 31;
        // Each channel moves to the top of its byte and the low bits stay 0, so white 0xFFFF
        // becomes 0x00F8FCF8. In the 5-5-5 case below, green has one bit less and shifts by 11, so
        // 0x7FFF becomes 0x00F8F8F8.
        return (r << 19) | (g << 10) | (b << 3);
    }
    r = (word >> 10) & 31;
    g = (word >> 5) & 31;
    b = word & 31;
    return (r << 19) | (g << 11) | (b << 3);
}

// Keeps picture as shown (rows top first, no top byte) and its rows' bytes as they lie.
static void Keep(const ScreenPicture& picture)
{
    Headless.lastFrameWidth = picture.width;
    Headless.lastFrameHeight = picture.height;
    Headless.lastFrameBpp = picture.bpp;
    Headless.lastFrame.assign(size_t(picture.width) * size_t(picture.height), 0);
    Headless.lastSurface.clear();
    bool is565 = (picture.greenMask & ~0x1Fu) == 0x07E0;
    size_t rowBytes = size_t(picture.width) * size_t(picture.bpp / 8);
    for (int32_t y = 0; y < picture.height; y++) {
        const uint8_t* row = picture.pixels + size_t(y) * size_t(picture.pitch);
        Headless.lastSurface.insert(Headless.lastSurface.end(), row, row + rowBytes);
        uint32_t* shown = &Headless.lastFrame[size_t(picture.bottomUp ? picture.height - 1 - y : y) * size_t(picture.width)];
        for (int32_t x = 0; x < picture.width; x++) {
            if (picture.bpp == 32) {
                memcpy(&shown[x], row + 4 * x, 4);
                shown[x] &= 0x00FFFFFFu;  // the display shows no top byte
            } else {
                uint16_t word;
                memcpy(&word, row + 2 * x, 2);
                shown[x] = Expand16(word, is565);
            }
        }
    }
}

void ScreenFlip(WindowHandle, const ScreenPicture& picture)
{
    Keep(picture);
    Presented();
}

void ScreenDrawDib(WindowHandle, const ScreenRect& destination, const ScreenPicture& picture,
                   const ScreenRect& source)
{
    Headless.lastDrawX = destination.x;
    Headless.lastDrawY = destination.y;
    Headless.lastDrawWidth = destination.w;
    Headless.lastDrawHeight = destination.h;
    if (destination.w > 0 && destination.h > 0 && picture.pixels && source.w == picture.width &&
        source.h == picture.height)
        Keep(picture);
    Presented();
}
