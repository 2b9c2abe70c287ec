// headless_display.cpp: the test backend's fullscreen device and windowed drawer.
// Presented frames are kept in Headless.lastFrame as 32-bit pixels, top row first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/headless/headless.h"

// Keeps surfaces as plain byte vectors and turns each presented frame into 32-bit pixels that a
// test can read. On the fullscreen path a mode is set first, then a flip chain is made in that
// mode, its back buffer is locked and written, and SysFlip shows it. On the windowed path
// SysDrawDib takes the bitmap directly. Both paths end alike: they raise the frame count, advance
// the scripted clock and call the present hook. Settings in the shared record decide which calls
// fail.
struct SysFullscreen {
    int unused;
};

// One pixel buffer of a flip chain. The primary owns its partner through back, while the partner's
// own back is nullptr. Rows lie pitch bytes apart, which is more than the pixels need.
struct SysSurface {
    std::vector<uint8_t> memory;
    int32_t width, height, bpp, pitch;
    SysSurface* back;
};

struct SysDib {
    std::vector<uint8_t> memory;
};

struct SysDrawer {
    int unused;
};

// The device and the drawer hold no state; their addresses merely serve as non-null handles.
static SysFullscreen Device;
static SysDrawer Drawer;

// Adds one line to the event list. A format may use fewer than three numbers, as the extra
// arguments are ignored, and text beyond 95 characters is cut.
static void Event(const char* format, int a = 0, int b = 0, int c = 0)
{
    char text[96];
    snprintf(text, sizeof text, format, a, b, c);
    Headless.events.push_back(text);
}

SysFullscreen* SysOpenFullscreen()
{
    return Headless.hasFullscreenDevice ? &Device : nullptr;
}

void SysReleaseFullscreen(SysFullscreen*)
{
    Event("ReleaseFullscreen");
}

void SysEnumDisplayModes(SysFullscreen*, DisplayModeFn callback, void* context)
{
    for (const DisplayMode& mode : Headless.modes) callback(&mode, context);
}

void SysSetCooperativeLevel(SysFullscreen*, WindowHandle, uint32_t flags)
{
    Event("SetCooperativeLevel %X", int(flags));
}

bool SysSetDisplayMode(SysFullscreen*, int32_t width, int32_t height, int32_t bpp)
{
    // Logged before the failure test, so a refused mode still shows in the events while
    // currentMode stays unchanged.
    Event("SetDisplayMode %dx%dx%d", width, height, bpp);
    if (Headless.failSetDisplayMode) return false;
    Headless.currentMode = DisplayMode{width, height, bpp};
    return true;
}

void SysRestoreDisplayMode(SysFullscreen*)
{
    Event("RestoreDisplayMode");
    // Width 0 stands for no mode set, and SysCreateFlipChain refuses to work in that state.
    Headless.currentMode = DisplayMode{0, 0, 0};
}

SysSurface* SysCreateFlipChain(SysFullscreen*)
{
    if (Headless.failFlipChain || Headless.currentMode.width == 0) return nullptr;
    const DisplayMode& mode = Headless.currentMode;
    auto make = [&]() {
        SysSurface* surface = new SysSurface;
        surface->width = mode.width;
        surface->height = mode.height;
        surface->bpp = mode.bpp;
        // a pitch wider than the row, as real surfaces often have
        surface->pitch = mode.width * mode.bpp / 8 + 64;
        // At 640x480 in 32 bits the pitch is 2560 + 64 = 2624 bytes, so each buffer takes 2624 *
        // 480 bytes. The non-zero fill makes pixels that were never written differ from black.
        surface->memory.assign(size_t(surface->pitch) * size_t(mode.height), 0xCD);
        surface->back = nullptr;
        return surface;
    };
    SysSurface* primary = make();
    primary->back = make();
    Event("CreateFlipChain");
    return primary;
}

SysSurface* SysGetBackBuffer(SysSurface* primary)
{
    return primary ? primary->back : nullptr;
}

void SysReleaseSurface(SysSurface* primary)
{
    if (!primary) return;
    // The back buffer goes first, since the only pointer to it is inside the primary.
    delete primary->back;
    delete primary;
    Event("ReleaseSurface");
}

void SysFillSurface(SysSurface* surface, uint32_t colour)
{
    if (!surface) return;
    for (int32_t y = 0; y < surface->height; y++) {
        uint8_t* row = surface->memory.data() + size_t(y) * size_t(surface->pitch);
        for (int32_t x = 0; x < surface->width; x++) {
            if (surface->bpp == 32) memcpy(row + 4 * x, &colour, 4);
            else {
                // A 16-bit surface takes the low word of colour as it is; no channel conversion
                // happens here.
                uint16_t word = uint16_t(colour);
                memcpy(row + 2 * x, &word, 2);
            }
        }
    }
}

void SysRestoreSurface(SysSurface*) {}

bool SysLockSurface(SysSurface* surface, SurfaceLock* lock)
{
    if (!surface) return false;
    if (Headless.failLocks > 0) {
        // Each refused lock uses up one failure: with failLocks at 2, two locks fail and the third
        // succeeds. The lock structure is not filled in on failure.
        Headless.failLocks--;
        Event("LockFailed");
        return false;
    }
    lock->pixels = surface->memory.data();
    lock->pitch = surface->pitch;
    lock->bpp = surface->bpp;
    lock->greenMask = surface->bpp == 32 ? 0x0000FF00u : Headless.greenMask16;
    return true;
}

void SysUnlockSurface(SysSurface*) {}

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

void SysFlip(SysSurface* primary)
{
    if (!primary || !primary->back) return;
    SysSurface* back = primary->back;
    // The vectors trade buffers without copying pixels. A pointer from an earlier lock now leads
    // into the shown surface, so the back buffer must be locked again for the next frame.
    std::swap(primary->memory, back->memory);
    const SysSurface* shown = primary;
    Headless.lastFrameWidth = shown->width;
    Headless.lastFrameHeight = shown->height;
    Headless.lastFrameBpp = shown->bpp;
    Headless.lastFrame.assign(size_t(shown->width) * size_t(shown->height), 0);
    Headless.lastSurface.clear();
    // Masking off the low five bits leaves 0x07E0 for 5-6-5; a mask of 0x03E0, or any other
    // result, is read as 5-5-5.
    bool is565 = (Headless.greenMask16 & ~0x1Fu) == 0x07E0;
    for (int32_t y = 0; y < shown->height; y++) {
        const uint8_t* row = shown->memory.data() + size_t(y) * size_t(shown->pitch);
        int32_t rowBytes = shown->width * shown->bpp / 8;
        // Only the pixels are kept, not the row's padding: 2560 of 2624 bytes in the 640-wide
        // 32-bit case.
        Headless.lastSurface.insert(Headless.lastSurface.end(), row, row + rowBytes);
        for (int32_t x = 0; x < shown->width; x++) {
            uint32_t pixel;
            if (shown->bpp == 32) {
                memcpy(&pixel, row + 4 * x, 4);
                pixel &= 0x00FFFFFFu;  // the display shows no top byte
            } else {
                uint16_t word;
                memcpy(&word, row + 2 * x, 2);
                pixel = Expand16(word, is565);
            }
            Headless.lastFrame[size_t(y) * size_t(shown->width) + size_t(x)] = pixel;
        }
    }
    // The count and the clock move before the hook runs, so the hook sees the finished frame, its
    // number and the new time.
    Headless.framesPresented++;
    Headless.milliseconds += Headless.msPerPresent;
    if (Headless.presentHook) Headless.presentHook(Headless.framesPresented);
}

void SysResetDisplaySettings()
{
    Event("ResetDisplaySettings");
}

SysDib* SysCreateDib(WindowHandle, const DibHeader* header, void** bits)
{
    SysDib* dib = new SysDib;
    // The first factor is widened so that the product is computed in 64 bits. A negative height
    // counts by its size: 640 by -480 at 32 bits gives 1228800 bytes.
    int64_t bytes = int64_t(header->width) * (header->height < 0 ? -header->height : header->height) *
                    (header->bitCount / 8);
    dib->memory.assign(size_t(bytes), 0);
    *bits = dib->memory.data();
    return dib;
}

void SysDeleteDib(SysDib* dib)
{
    delete dib;
}

SysDrawer* SysOpenDrawer()
{
    return &Drawer;
}

void SysCloseDrawer(SysDrawer*) {}

void SysDrawDib(SysDrawer*, WindowHandle, int32_t, int32_t, int32_t dw, int32_t dh,
                const DibHeader* header, const void* bits, int32_t, int32_t, int32_t sw, int32_t sh)
{
    Headless.lastDrawWidth = dw;
    Headless.lastDrawHeight = dh;
    // Counted even when the test below keeps no pixels, so framesPresented can rise while
    // lastFrame still holds an earlier frame.
    Headless.framesPresented++;
    // Only a draw of the whole bitmap is kept, at its source size; scaling to dw by dh shows only
    // in lastDrawWidth and lastDrawHeight.
    if (dw > 0 && dh > 0 && bits && sw == header->width && sh == header->height) {
        // bottom-up rows: memory row h - 1 - r is frame row r
        Headless.lastFrameWidth = sw;
        Headless.lastFrameHeight = sh;
        Headless.lastFrameBpp = 32;
        Headless.lastFrame.assign(size_t(sw) * size_t(sh), 0);
        const uint32_t* rows = static_cast<const uint32_t*>(bits);
        for (int32_t r = 0; r < sh; r++)
            for (int32_t x = 0; x < sw; x++)  // the display shows no top byte
                Headless.lastFrame[size_t(r) * size_t(sw) + size_t(x)] =
                    rows[size_t(sh - 1 - r) * size_t(sw) + size_t(x)] & 0x00FFFFFFu;
        // Unlike lastFrame, these are the raw bytes: still bottom-up and with the top byte of each
        // pixel intact.
        Headless.lastSurface.assign(static_cast<const uint8_t*>(bits),
                                    static_cast<const uint8_t*>(bits) + size_t(sw) * size_t(sh) * 4);
    }
    Headless.milliseconds += Headless.msPerPresent;
    if (Headless.presentHook) Headless.presentHook(Headless.framesPresented);
}
