// memsurface.cpp: the fullscreen device and the windowed drawer over our own memory
// (memsurface.h). The flipping pair's back buffer is a block of memory in the mode's
// layout; the primary stands for what the display shows and has none. A DIB is a
// block of memory of its header's size.
#include "platform/memsurface.h"

#include <cstdio>
#include <cstring>

struct SysFullscreen {
    std::vector<ScreenMode> modes;
    WindowHandle window;  // the window of the last cooperation call
    bool modeSet;
    ScreenMode current;
};

struct SysSurface {
    SysFullscreen* device;
    SysSurface* back;             // on the primary only
    std::vector<uint8_t> memory;  // on the back buffer only
    ScreenMode mode;
    int32_t pitch;
};

struct SysDib {
    std::vector<uint8_t> memory;
};

struct SysDrawer {
    int unused;
};

// The largest DIB made: far above any frame, far below a size whose bytes overflow.
constexpr int32_t DibSideLimit = 16384;

static void Trace(const char* format, int a = 0, int b = 0, int c = 0)
{
    char text[96];
    snprintf(text, sizeof text, format, a, b, c);
    ScreenTrace(text);
}

// ---------------------------------------------------------------------------
// Fullscreen device

SysFullscreen* SysOpenFullscreen()
{
    SysFullscreen* device = new SysFullscreen{};
    if (!ScreenListModes(&device->modes)) {
        delete device;
        return nullptr;
    }
    return device;
}

void SysReleaseFullscreen(SysFullscreen* device)
{
    if (!device) return;
    Trace("ReleaseFullscreen");
    if (device->modeSet) ScreenLeaveMode(device->window);
    delete device;
}

void SysEnumDisplayModes(SysFullscreen* device, DisplayModeFn callback, void* context)
{
    if (!device) return;
    for (const ScreenMode& mode : device->modes) callback(&mode.mode, context);
}

void SysSetCooperativeLevel(SysFullscreen* device, WindowHandle window, uint32_t flags)
{
    Trace("SetCooperativeLevel %X", int(flags));
    if (device) device->window = window;
}

bool SysSetDisplayMode(SysFullscreen* device, int32_t width, int32_t height, int32_t bpp)
{
    Trace("SetDisplayMode %dx%dx%d", width, height, bpp);
    if (!device || !device->window) return false;
    for (const ScreenMode& mode : device->modes) {
        if (mode.mode.width != width || mode.mode.height != height || mode.mode.bpp != bpp) continue;
        if (!ScreenEnterMode(device->window, mode)) return false;
        device->modeSet = true;
        device->current = mode;
        return true;
    }
    return false;
}

void SysRestoreDisplayMode(SysFullscreen* device)
{
    Trace("RestoreDisplayMode");
    if (!device || !device->modeSet) return;
    device->modeSet = false;
    ScreenLeaveMode(device->window);
}

SysSurface* SysCreateFlipChain(SysFullscreen* device)
{
    if (!device || !device->modeSet || !ScreenCanMakeSurfaces()) return nullptr;
    const ScreenMode& mode = device->current;
    int32_t pitch = mode.mode.width * (mode.mode.bpp / 8) + mode.rowPadding;
    SysSurface* primary = new SysSurface{device, nullptr, {}, mode, pitch};
    primary->back = new SysSurface{device, nullptr, {}, mode, pitch};
    primary->back->memory.assign(size_t(pitch) * size_t(mode.mode.height), 0);
    Trace("CreateFlipChain");
    return primary;
}

SysSurface* SysGetBackBuffer(SysSurface* primary)
{
    return primary ? primary->back : nullptr;
}

void SysReleaseSurface(SysSurface* primary)
{
    if (!primary) return;
    delete primary->back;
    delete primary;
    Trace("ReleaseSurface");
}

void SysFillSurface(SysSurface* surface, uint32_t colour)
{
    if (!surface) return;
    if (surface->back) {
        ScreenFill(surface->device->window, colour);
        return;
    }
    const DisplayMode& mode = surface->mode.mode;
    uint16_t word = uint16_t(colour);
    for (int32_t y = 0; y < mode.height; y++) {
        uint8_t* row = surface->memory.data() + size_t(y) * size_t(surface->pitch);
        for (int32_t x = 0; x < mode.width; x++) {
            if (mode.bpp == 32) memcpy(row + 4 * x, &colour, 4);
            else memcpy(row + 2 * x, &word, 2);
        }
    }
}

void SysRestoreSurface(SysSurface*)
{
    // Our surfaces live in our own memory and are never lost.
}

bool SysLockSurface(SysSurface* surface, SurfaceLock* lock)
{
    if (!surface || surface->memory.empty() || !ScreenCanLock()) return false;
    lock->pixels = surface->memory.data();
    lock->pitch = surface->pitch;
    lock->bpp = surface->mode.mode.bpp;
    lock->greenMask = surface->mode.greenMask;
    return true;
}

void SysUnlockSurface(SysSurface*) {}

void SysFlip(SysSurface* primary)
{
    if (!primary || !primary->back) return;
    const SysSurface* back = primary->back;
    const ScreenMode& mode = back->mode;
    ScreenPicture picture{back->memory.data(), mode.mode.width, mode.mode.height, back->pitch, mode.mode.bpp,
                          mode.greenMask, mode.format, false};
    ScreenFlip(primary->device->window, picture);
}

void SysResetDisplaySettings()
{
    // No real display mode is ever set, so there is nothing to put back.
    Trace("ResetDisplaySettings");
}

// ---------------------------------------------------------------------------
// Windowed drawer

SysDib* SysCreateDib(WindowHandle, const DibHeader* header, void** bits)
{
    *bits = nullptr;
    int32_t height = header->height < 0 ? -header->height : header->height;
    if (header->bitCount != 32 || header->width <= 0 || height <= 0 || header->width > DibSideLimit ||
        height > DibSideLimit)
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
    bool bottomUp = header->height > 0;
    int32_t height = bottomUp ? header->height : -header->height;
    ScreenPicture picture{static_cast<const uint8_t*>(bits), header->width, height, header->width * 4, 32,
                          0x0000FF00u, 0, bottomUp};
    if (header->bitCount != 32 || header->width <= 0 || height <= 0) picture.pixels = nullptr;
    // A bottom-up DIB's source y counts from the picture's bottom, which is its first
    // row in memory: in memory's rows the source is the same rectangle either way.
    ScreenDrawDib(window, ScreenRect{dx, dy, dw, dh}, picture, ScreenRect{sx, sy, sw, sh});
}
