// memsurface.h: the fullscreen device and the windowed drawer of present.h over our
// own memory, for the backends whose display takes finished pictures: the SDL
// backend's windows, and the test backend, which keeps them. memsurface.cpp holds the
// device's modes, the flipping pair's back buffer and the DIBs; the backend lists the
// modes, takes the display and gives it back, and shows the pictures, through the
// calls below, which each backend linked with it provides.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/present.h"

// A mode the device offers, and how its surfaces are laid out.
struct ScreenMode {
    DisplayMode mode;
    uint32_t greenMask;   // what a lock reports: 0x0000FF00 at 32 bits, 0x07E0 (5-6-5) or 0x03E0 (5-5-5)
    uint32_t format;      // the backend's own code for that layout, handed back with the pictures
    int32_t rowPadding;   // bytes after each row of a surface (a real device's pitch is often wider)
};

// Pixels for the backend to show: height rows of width pixels, pitch bytes apart.
struct ScreenPicture {
    const uint8_t* pixels;  // the first row in memory; nullptr when there is nothing to show
    int32_t width, height, pitch, bpp;
    uint32_t greenMask, format;  // at 16 bits: which layout; format as the mode gave it
    bool bottomUp;               // the first row in memory is the picture's bottom row
};

// A rectangle of a picture or of the window's client area, in pixels; a picture's
// rows counted as they lie in memory.
struct ScreenRect {
    int32_t x, y, w, h;
};

// Provided by the backend.
// SysOpenFullscreen: the modes the display offers, in its order; false: no device.
bool ScreenListModes(std::vector<ScreenMode>* modes);
// SysSetDisplayMode: window takes the display in this mode; false when it cannot.
bool ScreenEnterMode(WindowHandle window, const ScreenMode& mode);
// SysRestoreDisplayMode, and SysReleaseFullscreen of a device still in a mode: window
// gives the display back.
void ScreenLeaveMode(WindowHandle window);
// SysCreateFlipChain: false when no flipping pair can be made now.
bool ScreenCanMakeSurfaces();
// SysLockSurface: false when the back buffer cannot be locked now (the frame is dropped).
bool ScreenCanLock();
// SysFillSurface on the primary: what the display shows becomes colour (mode's format).
void ScreenFill(WindowHandle window, uint32_t colour);
// SysFlip: shows the back buffer on the whole display and waits for it as a flip does.
void ScreenFlip(WindowHandle window, const ScreenPicture& picture);
// SysDrawDib: draws source of picture scaled to destination of window's client area
// (nothing when it is empty, or pixels is nullptr) and waits for the display.
void ScreenDrawDib(WindowHandle window, const ScreenRect& destination, const ScreenPicture& picture,
                   const ScreenRect& source);
// Each call made of the device, said in a few words ("SetDisplayMode 512x384x32"), for
// a backend that keeps a record of them.
void ScreenTrace(const char* event);
