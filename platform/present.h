// present.h: presenting frames, on the fullscreen device (what stands in for an
// exclusive-mode flipping display) or with the windowed drawer (what stands in for
// drawing a device-independent bitmap).
// Part of the operating-system services that the portable code calls (platform.h
// gathers them all); each backend implements it.
#pragma once

#include <cstdint>

#include "platform/window.h"

// ---------------------------------------------------------------------------
// Fullscreen device (what stands in for an exclusive-mode flipping display)

struct SysFullscreen;
struct SysSurface;

struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t bpp;  // 32 or 16 (a 5-5-5 mode reports 16 too)
};

// One call per mode from SysEnumDisplayModes, in the device's order.
typedef void (*DisplayModeFn)(const DisplayMode* mode, void* context);

struct SurfaceLock {
    void* pixels;       // first byte of the top row
    int32_t pitch;      // bytes from one row to the next
    int32_t bpp;        // 32 or 16
    uint32_t greenMask; // 0x0000FF00 (32), 0x07E0 (5-6-5) or 0x03E0 (5-5-5)
};

enum : uint32_t {
    CoopNormal = 0x08,
    CoopFullscreenExclusive = 0x13,
};

// Called by CreateMainWindow. nullptr when no fullscreen device exists.
SysFullscreen* SysOpenFullscreen();
// Called by CloseDisplay, and by CreateMainWindow for a device made before.
void SysReleaseFullscreen(SysFullscreen* device);
// Called by FindFullscreenMode: every mode the display offers, then returns.
void SysEnumDisplayModes(SysFullscreen* device, DisplayModeFn callback, void* context);
// Called by EnterFullscreen (exclusive) and LeaveFullscreen (normal).
void SysSetCooperativeLevel(SysFullscreen* device, WindowHandle window, uint32_t flags);
// Called by EnterFullscreen. False when the mode cannot be set.
bool SysSetDisplayMode(SysFullscreen* device, int32_t width, int32_t height, int32_t bpp);
// Called by LeaveFullscreen: the desktop's mode is back.
void SysRestoreDisplayMode(SysFullscreen* device);
// Called by EnterFullscreen: the primary surface of a flipping pair in the current
// mode, and its back buffer. nullptr when they cannot be made.
SysSurface* SysCreateFlipChain(SysFullscreen* device);
SysSurface* SysGetBackBuffer(SysSurface* primary);
// Called by LeaveFullscreen. Releasing the primary surface releases its back buffer
// with it.
void SysReleaseSurface(SysSurface* primary);
// Called by EnterFullscreen: both surfaces black before the first frame.
void SysFillSurface(SysSurface* surface, uint32_t colour);
// Called by PresentFullscreen before each lock: brings back surface memory lost while
// the program was switched away from. The result is not looked at.
void SysRestoreSurface(SysSurface* primary);
// Called by PresentFullscreen. False when the surface cannot be locked (lost): the
// frame is dropped.
bool SysLockSurface(SysSurface* surface, SurfaceLock* lock);
// Called by PresentFullscreen after writing the frame.
void SysUnlockSurface(SysSurface* surface);
// Called by PresentFullscreen: shows the back buffer; waits until the display takes it.
void SysFlip(SysSurface* primary);
// Called by CloseDisplay: the desktop's own display settings come back.
void SysResetDisplaySettings();

// ---------------------------------------------------------------------------
// Windowed drawer (what stands in for drawing a device-independent bitmap)

struct SysDrawer;
struct SysDib;

struct DibHeader {
    uint32_t size;          // 40
    int32_t width;
    int32_t height;         // positive: rows are stored bottom-up
    uint16_t planes;        // 1
    uint16_t bitCount;      // 32
    uint32_t compression;   // 0, plain RGB
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};

// Called by CreateFrameDib: pixel memory for a DIB of header's size and format, in
// *bits (nullptr on failure).
SysDib* SysCreateDib(WindowHandle window, const DibHeader* header, void** bits);
// Called by CreateFrameDib for the DIB before, and by CloseDisplay.
void SysDeleteDib(SysDib* dib);

// Called by CreateMainWindow: the drawer windowed presenting draws with.
SysDrawer* SysOpenDrawer();
// Called by CloseDisplay, and by CreateMainWindow for a drawer opened before.
void SysCloseDrawer(SysDrawer* drawer);
// Called by PresentWindowed: draws the source rectangle of the bitmap, scaled to the
// destination rectangle of window's client area (nearest pixel; nothing when that is
// empty), the rest of the client black, and waits for the display as a flip does.
void SysDrawDib(SysDrawer* drawer, WindowHandle window, int32_t dx, int32_t dy, int32_t dw,
                int32_t dh, const DibHeader* header, const void* bits, int32_t sx, int32_t sy,
                int32_t sw, int32_t sh);

