// presenter.cpp: the video-mode choice and presenting frames fullscreen or windowed.
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "display/scaling.h"
#include "images/drawtarget.h"
#include "images/pixels.h"
#include "process/process.h"

// Shows 32-bit frames in one window, either through a DIB drawn into it or by flipping DirectDraw
// surfaces. OpenDisplay makes the window, then SetVideoMode leaves the current mode, looks for a
// display mode, rebuilds the DIB and enters the mode again. PresentMode (0 windowed, 1 fullscreen)
// and FullscreenByWindow together choose the path in PresentFrame. ShownPlace reads the same two,
// so that mouse positions map back to where the frame is drawn.
int32_t PresentMode;
bool WindowedFlag, WantFullscreen, FullscreenAvailable;
// Has a meaning while PresentMode is 1: fullscreen is then the borderless window, and frames take
// the DIB path instead of the surfaces.
bool FullscreenByWindow;
int32_t CoverWidth, CoverHeight;
int32_t FrameWidth, FrameHeight, FrameBpp, FrameRowBytes;
int32_t ModeWidth, ModeHeight, ModeBpp;
uint32_t BestModeArea;

DibHeader FrameDibHeader;
SysDib* FrameDib;
void* FrameDibBits;
SysFullscreen* DirectDrawObject;
SysSurface* PrimarySurface;
SysSurface* BackSurface;
SysDrawer* DrawDibHandle;

// Larger than a real mode's area (512x384 is 196608), so the first match replaces it. Still there
// after an enumeration, it means that no mode matched.
constexpr uint32_t NoModeArea = 0x7FFFFFFF;

bool OpenDisplay(int32_t width, int32_t height, bool windowed)
{
    // No display: nothing the disk does could be seen or stopped by the user.
    const char* why;
    if (!SysOpenWindowSystem(&why)) FatalError("cannot open the display (%s)", why);
    SetDrawTarget(width, height, 0);  // the sizes the window is made for; the rows below
    WindowedFlag = windowed;
    MainWindow = CreateMainWindow();
    // Has to follow CreateMainWindow, which sets the forwarded procedure back to nullptr.
    SetAppWindowProc(AppWindowProc);
    SetVideoMode(width, height, 32);
    SetDrawTarget(width, height, RowOffsetCount);
    free(FrameBuffer);
    FrameBuffer = static_cast<uint32_t*>(malloc(size_t(TargetPixelCount) * 4));
    if (!FrameBuffer) FatalError("out of memory for a %dx%d frame", int(width), int(height));
    ClearPixels(FrameBuffer, 0);
    ShowFrame(FrameBuffer);
    return true;
}

bool SetVideoMode(int32_t width, int32_t height, int32_t bpp)
{
    WantFullscreen = !WindowedFlag;
    // False means that the format is unchanged: no mode was left or entered and the DIB was kept.
    if (width == FrameWidth && height == FrameHeight && bpp == FrameBpp) return false;
    FrameWidth = width;
    FrameHeight = height;
    FrameBpp = bpp;
    FrameRowBytes = width * bpp / 8;
    LeaveMode();
    FindFullscreenMode();  // none found: fullscreen is a window over the monitor
    CreateFrameDib();
    // PresentMode still holds the old value here, so a fullscreen display is entered again at the
    // new size and SwitchMode below then finds nothing to do. From windowed, this centres the
    // window and SwitchMode makes the change if one is wanted.
    EnterMode();
    SwitchMode(WantFullscreen);
    return true;
}

void FindFullscreenMode()
{
    BestModeArea = NoModeArea;
    if (!DirectDrawObject) return;  // no device: no mode, presenting stays windowed
    if (FrameBpp == 32) {
        ModeBpp = 32;
        SysEnumDisplayModes(DirectDrawObject, ModeEnumCallback, nullptr);
        // 16 bits is the second choice, tried when no 32-bit mode matched. ModeBpp is both the
        // callback's filter and the depth EnterFullscreen later sets, so it must keep the value of
        // the last search.
        if (BestModeArea == NoModeArea) {
            ModeBpp = 16;
            SysEnumDisplayModes(DirectDrawObject, ModeEnumCallback, nullptr);
        }
    } else {
        ModeBpp = 16;
        SysEnumDisplayModes(DirectDrawObject, ModeEnumCallback, nullptr);
    }
}

void ModeEnumCallback(const DisplayMode* mode, void*)
{
    if (mode->bpp != ModeBpp || mode->width != FrameWidth || mode->height != FrameHeight) return;
    uint32_t area = uint32_t(mode->width) * uint32_t(mode->height);
    // Every mode that gets here has the frame's size and so the same area; the first match is
    // kept, as a later one is not smaller.
    if (area < BestModeArea) {
        BestModeArea = area;
        ModeWidth = mode->width;
        ModeHeight = mode->height;
    }
    FullscreenAvailable = true;
}

void CreateFrameDib()
{
    if (FrameDib) SysDeleteDib(FrameDib);
    FrameDib = nullptr;
    FrameDibBits = nullptr;
    FrameDibHeader = DibHeader{};
    FrameDibHeader.size = 40;
    FrameDibHeader.width = FrameWidth;
    FrameDibHeader.height = FrameHeight;  // positive: bottom-up rows
    FrameDibHeader.planes = 1;
    FrameDibHeader.bitCount = uint16_t(FrameBpp);
    // Uncompressed RGB, for which a DIB header may leave sizeImage at 0.
    FrameDibHeader.compression = 0;
    FrameDibHeader.sizeImage = 0;
    FrameDibHeader.xPelsPerMeter = 1;
    FrameDibHeader.yPelsPerMeter = 1;
    FrameDib = SysCreateDib(MainWindow, &FrameDibHeader, &FrameDibBits);
    if (!FrameDib) FrameDibBits = nullptr;
    // Sets the client size CentreWindow works from: a 512x384 frame at scale 2 gives 1024x768. A
    // size the user dragged the window to is dropped.
    ClientWidth = FrameWidth * WindowScale;
    ClientHeight = FrameHeight * WindowScale;
}

// The fullscreen device gives the display back: surfaces, display mode, cooperation.
static void GiveBackDevice()
{
    if (PrimarySurface) SysReleaseSurface(PrimarySurface);  // the back buffer goes with it
    PrimarySurface = nullptr;
    BackSurface = nullptr;
    if (DirectDrawObject) {
        SysRestoreDisplayMode(DirectDrawObject);
        SysSetCooperativeLevel(DirectDrawObject, MainWindow, CoopNormal);
    }
}

// Fullscreen where the display has no mode of the frame's size, or would not take it:
// the same window, borderless, over the whole of its monitor, the frame presented in it
// as in a window, as large as it fits (display/scaling.h).
static void EnterWindowOverMonitor(const char* why)
{
    Rect area = SysMonitorArea(MainWindow);
    // Set before ShownPlace is called below, which would otherwise answer with the unscaled frame
    // at 0, 0.
    FullscreenByWindow = true;
    CoverWidth = area.right - area.left;
    CoverHeight = area.bottom - area.top;
    SysSetWindowStyle(MainWindow, CoverStyle);
    SysSetWindowPos(MainWindow, area.left, area.top, CoverWidth, CoverHeight);
    FramePlace place = ShownPlace();
    LogMessage("fullscreen: %s: a window over the %dx%d monitor, the frame at %dx%d\n", why, int(CoverWidth),
               int(CoverHeight), int(place.w), int(place.h));
}

static void LeaveWindowOverMonitor()
{
    FullscreenByWindow = false;
    SysSetWindowStyle(MainWindow, WindowedStyle);
    // The windowed client size is still known: WindowProc ignores WM_SIZE while PresentMode is 1,
    // so covering the monitor did not overwrite it.
    CentreWindow();
}

void EnterMode()
{
    if (PresentMode == 0) {
        CentreWindow();
        return;
    }
    // The display's own mode of the frame's size first, where it has one.
    if (!FullscreenAvailable) {
        EnterWindowOverMonitor("no display mode of the frame's size");
    } else if (EnterFullscreen()) {
        LogMessage("fullscreen: the display's %dx%d mode at %d bits\n", int(ModeWidth), int(ModeHeight), int(ModeBpp));
    } else {
        // Comes before the monitor is measured, so that the window covers the restored desktop and
        // not a leftover small mode.
        GiveBackDevice();  // whatever the attempt left
        EnterWindowOverMonitor("the display would not take its mode of the frame's size");
    }
}

void LeaveMode()
{
    // PresentMode is left as it is; SwitchMode and CloseDisplay set it afterwards, and
    // SetVideoMode relies on it to enter the same mode again.
    if (PresentMode != 1) return;
    if (FullscreenByWindow) LeaveWindowOverMonitor();
    else LeaveFullscreen();
}

void SwitchMode(bool fullscreen)
{
    if (fullscreen == (PresentMode == 1)) return;
    LeaveMode();
    // Changed between leaving and entering: LeaveMode needs the old value, EnterMode the new one,
    // and WM_SIZE from the resize must already find 1 when going fullscreen.
    PresentMode = fullscreen ? 1 : 0;
    EnterMode();
}

bool EnterFullscreen()
{
    if (!DirectDrawObject) return false;
    SysSetWindowStyle(MainWindow, FullscreenStyle);
    // Exclusive cooperation comes first, as DirectDraw needs it for a flipping primary surface. A
    // failure from here on returns with things half done, and EnterMode cleans up through
    // GiveBackDevice.
    SysSetCooperativeLevel(DirectDrawObject, MainWindow, CoopFullscreenExclusive);
    if (!SysSetDisplayMode(DirectDrawObject, ModeWidth, ModeHeight, ModeBpp)) return false;
    PrimarySurface = SysCreateFlipChain(DirectDrawObject);
    BackSurface = PrimarySurface ? SysGetBackBuffer(PrimarySurface) : nullptr;
    if (!PrimarySurface || !BackSurface) return false;
    // Both buffers are cleared, since new surfaces may hold old video memory that the first flips
    // would show.
    SysFillSurface(PrimarySurface, 0);
    SysFillSurface(BackSurface, 0);
    return true;
}

void LeaveFullscreen()
{
    GiveBackDevice();
    SysSetWindowStyle(MainWindow, WindowedStyle);
    CentreWindow();
    SysInvalidateDesktop();
}

void PresentFrame(const uint32_t* pixels)
{
    if (PresentMode == 0 || FullscreenByWindow) PresentWindowed(pixels);
    else PresentFullscreen(pixels);
}

FramePlace ShownPlace()
{
    if (PresentMode == 1 && !FullscreenByWindow) return FramePlace{0, 0, FrameWidth, FrameHeight};
    // A 512x384 frame on a 1920x1080 monitor fits min(3, 2) = 2 times: 1024x768 at 448, 156.
    if (PresentMode == 1) return PlaceFrame(CoverWidth, CoverHeight, FrameWidth, FrameHeight);
    return PlaceFrame(ClientWidth, ClientHeight, FrameWidth, FrameHeight);
}

void PresentWindowed(const uint32_t* pixels)
{
    if (!FrameDibBits) return;  // no DIB memory: nothing to copy or draw
    uint8_t* bits = static_cast<uint8_t*>(FrameDibBits);
    // The DIB is bottom-up and the frame top-down, so the rows are turned over: of 384 rows, row 0
    // goes to DIB row 383. At 32 bits a DIB row needs no padding, so FrameRowBytes is also its
    // stride.
    for (int32_t r = 0; r < FrameHeight; r++)
        memcpy(bits + size_t(FrameHeight - 1 - r) * size_t(FrameRowBytes), pixels + size_t(r) * size_t(FrameWidth),
               size_t(FrameRowBytes));
    // the largest whole factor that fits the client (or the monitor), centred, black around it
    FramePlace place = ShownPlace();
    SysDrawDib(DrawDibHandle, MainWindow, place.x, place.y, place.w, place.h, &FrameDibHeader, FrameDibBits, 0, 0,
               FrameWidth, FrameHeight);
}

void ConvertRow565(const uint32_t* src, uint16_t* dst, int32_t count)
{
    for (int32_t x = 0; x < count; x++) {
        uint32_t p = src[x];
        // Keeps the top 5, 6 and 5 bits of red, green and blue, cutting off the rest without
        // rounding: 0xFF8040 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
        dst[x] = uint16_t(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
    }
}

void ConvertRow555(const uint32_t* src, uint16_t* dst, int32_t count)
{
    for (int32_t x = 0; x < count; x++) {
        uint32_t p = src[x];
        // Green has 5 bits here, so red and green sit one bit lower than in 565: 0xFF8040 becomes
        // 0x7C00 | 0x0200 | 0x0008 = 0x7E08.
        dst[x] = uint16_t(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F));
    }
}

void PresentFullscreen(const uint32_t* pixels)
{
    if (!PrimarySurface) return;
    // Surfaces can lose their memory, for instance when another program takes the display; this
    // asks for it back before the lock.
    SysRestoreSurface(PrimarySurface);
    SurfaceLock lock{};
    if (!SysLockSurface(BackSurface, &lock)) return;  // lost: drop this frame, try the next
    uint8_t* surface = static_cast<uint8_t*>(lock.pixels);
    if (lock.bpp == 32) {
        // Copied row by row because the surface's pitch, in bytes, may be larger than a row of
        // pixels.
        for (int32_t r = 0; r < FrameHeight; r++)
            memcpy(surface + size_t(r) * size_t(lock.pitch), pixels + size_t(r) * size_t(FrameWidth),
                   size_t(FrameRowBytes));
    } else if (lock.bpp == 16) {
        // A green mask of 0x07E0 means 565; the 555 mask, 0x03E0, fails the test.
        bool is565 = (lock.greenMask & ~0x1Fu) == 0x07E0;
        for (int32_t r = 0; r < FrameHeight; r++) {
            uint16_t* row = reinterpret_cast<uint16_t*>(surface + size_t(r) * size_t(lock.pitch));
            const uint32_t* src = pixels + size_t(r) * size_t(FrameWidth);
            if (is565) ConvertRow565(src, row, FrameWidth);
            else ConvertRow555(src, row, FrameWidth);
        }
    }
    // Must come before the flip, as DirectDraw does not flip a locked surface.
    SysUnlockSurface(BackSurface);
    SysFlip(PrimarySurface);
}

void CloseDisplay()
{
    free(FrameBuffer);
    FrameBuffer = nullptr;
    // Runs while the device and the window still exist, since leaving fullscreen uses both.
    LeaveMode();
    PresentMode = 0;
    if (DirectDrawObject) SysReleaseFullscreen(DirectDrawObject);
    DirectDrawObject = nullptr;
    if (DrawDibHandle) SysCloseDrawer(DrawDibHandle);
    DrawDibHandle = nullptr;
    if (FrameDib) SysDeleteDib(FrameDib);
    FrameDib = nullptr;
    FrameDibBits = nullptr;
    if (MainWindow) SysDestroyWindow(MainWindow);  // WM_DESTROY arrives inside Shutdown
    MainWindow = nullptr;
    SysResetDisplaySettings();
}
