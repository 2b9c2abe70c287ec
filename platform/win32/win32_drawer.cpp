// win32_drawer.cpp: the windowed drawer on DrawDib and a GDI DIB section, and the
// pacing that holds every present to the display's rate.
#include "platform/win32/win32_internal.h"

#include <vfw.h>

#include <vector>

#include "platform/rowcopy.h"

struct SysDib {
    HBITMAP bitmap;
};

struct SysDrawer {
    HDRAWDIB handle;
    std::vector<uint32_t> enlarged;  // the picture at a whole factor, drawn one to one
};

static BITMAPINFOHEADER NativeHeader(const DibHeader* header)
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = header->width;
    h.biHeight = header->height;
    h.biPlanes = header->planes;
    h.biBitCount = header->bitCount;
    h.biCompression = header->compression;
    h.biSizeImage = header->sizeImage;
    h.biXPelsPerMeter = header->xPelsPerMeter;
    h.biYPelsPerMeter = header->yPelsPerMeter;
    h.biClrUsed = header->clrUsed;
    h.biClrImportant = header->clrImportant;
    return h;
}

SysDib* SysCreateDib(WindowHandle window, const DibHeader* header, void** bits)
{
    *bits = nullptr;
    BITMAPINFO info{};
    info.bmiHeader = NativeHeader(header);
    HWND hwnd = window ? window->hwnd : nullptr;
    HDC dc = GetDC(hwnd);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    ReleaseDC(hwnd, dc);
    if (!bitmap) {
        *bits = nullptr;
        return nullptr;
    }
    return new SysDib{bitmap};
}

void SysDeleteDib(SysDib* dib)
{
    if (!dib) return;
    DeleteObject(dib->bitmap);
    delete dib;
}

SysDrawer* SysOpenDrawer()
{
    HDRAWDIB handle = DrawDibOpen();
    return handle ? new SysDrawer{handle, {}} : nullptr;
}

void SysCloseDrawer(SysDrawer* drawer)
{
    if (!drawer) return;
    DrawDibClose(drawer->handle);
    delete drawer;
}

// The client area around inner black: the bars beside a frame shown smaller than the
// window. (The class has no background brush, so nothing else paints them.)
static void FillAround(HDC dc, HWND hwnd, const RECT& inner)
{
    RECT client;
    if (!GetClientRect(hwnd, &client)) return;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT bars[] = {
        {client.left, client.top, client.right, inner.top},
        {client.left, inner.bottom, client.right, client.bottom},
        {client.left, inner.top, inner.left, inner.bottom},
        {inner.right, inner.top, client.right, inner.bottom},
    };
    for (const RECT& bar : bars)
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
}

// The whole factor by which the whole of a 32-bit bitmap is drawn, both ways alike; 0
// for any other drawing.
static int32_t WholeFactorOf(const DibHeader* header, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t dw,
                             int32_t dh)
{
    int32_t height = header->height < 0 ? -header->height : header->height;
    if (header->bitCount != 32 || sx != 0 || sy != 0 || sw != header->width || sh != height || sw <= 0 || sh <= 0)
        return 0;
    if (dw % sw != 0 || dh % sh != 0 || dw / sw != dh / sh) return 0;
    return dw / sw;
}

// The bitmap enlarged by factor into the drawer's own pixels, each pixel a block of its
// own colour, rows in the bitmap's order; returns the enlarged bitmap's header. Our own
// row copy: GDI's stretching of the same costs a core several times as much (under Wine
// at 2x, 10 % of one against 2 to 3 %).
static BITMAPINFOHEADER Enlarge(SysDrawer* drawer, const DibHeader* header, const uint32_t* bits, int32_t factor)
{
    int32_t width = header->width, height = header->height < 0 ? -header->height : header->height;
    int32_t wide = width * factor;
    drawer->enlarged.resize(size_t(wide) * size_t(height) * size_t(factor));
    for (int32_t r = 0; r < height; r++) {
        uint32_t* first = drawer->enlarged.data() + size_t(r) * size_t(factor) * size_t(wide);
        RepeatPixels(bits + size_t(r) * size_t(width), first, width, factor);
        for (int32_t k = 1; k < factor; k++) RepeatPixels(first, first + size_t(k) * size_t(wide), wide, 1);
    }
    BITMAPINFOHEADER enlarged = NativeHeader(header);
    enlarged.biWidth = wide;
    enlarged.biHeight = header->height * factor;  // the same sign: the same order of rows
    enlarged.biSizeImage = 0;
    return enlarged;
}

// ---------------------------------------------------------------------------
// Waiting for the display

typedef HRESULT(WINAPI* DwmFlushFn)();
typedef HRESULT(WINAPI* DwmIsCompositionEnabledFn)(BOOL*);

// Where the desktop is composed (Vista and later), DwmFlush returns once the next
// composition, and so the display, has taken what was drawn. Looked up at run time:
// older systems have no dwmapi.dll.
static bool WaitForComposition()
{
    static bool looked;
    static DwmFlushFn flush;
    static DwmIsCompositionEnabledFn enabled;
    if (!looked) {
        looked = true;
        HMODULE dwm = LoadLibraryA("dwmapi.dll");
        flush = LaterSystemCall<DwmFlushFn>(dwm, "DwmFlush");
        enabled = LaterSystemCall<DwmIsCompositionEnabledFn>(dwm, "DwmIsCompositionEnabled");
    }
    BOOL composed = FALSE;
    if (!flush || !enabled || enabled(&composed) != S_OK || !composed) return false;
    return flush() == S_OK;
}

void SysDrawDib(SysDrawer* drawer, WindowHandle window, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                const DibHeader* header, const void* bits, int32_t sx, int32_t sy, int32_t sw, int32_t sh)
{
    if (drawer && window && bits && dw > 0 && dh > 0) {  // a minimised window shows nothing
        BITMAPINFOHEADER native = NativeHeader(header);
        HDC dc = GetDC(window->hwnd);
        FillAround(dc, window->hwnd, RECT{dx, dy, dx + dw, dy + dh});
        int32_t factor = WholeFactorOf(header, sx, sy, sw, sh, dw, dh);
        if (factor >= 2) {
            BITMAPINFOHEADER enlarged = Enlarge(drawer, header, static_cast<const uint32_t*>(bits), factor);
            DrawDibDraw(drawer->handle, dc, dx, dy, dw, dh, &enlarged, drawer->enlarged.data(), 0, 0, dw, dh, 0);
        } else {
            // Made smaller (or by no whole factor), pixels dropped rather than mixed:
            // DrawDib hands stretching to GDI in the device's mode.
            SetStretchBltMode(dc, COLORONCOLOR);
            DrawDibDraw(drawer->handle, dc, dx, dy, dw, dh, &native, const_cast<void*>(bits), sx, sy, sw, sh, 0);
        }
        ReleaseDC(window->hwnd, dc);
    }
    double start = Seconds();
    WaitForComposition();
    PaceToDisplay(Seconds() - start);
}

// ---------------------------------------------------------------------------
// Pacing

double Seconds()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

static double RefreshPeriod;  // seconds; 0 until asked

void ForgetRefreshRate()
{
    RefreshPeriod = 0.0;
}

static double DisplayPeriod()
{
    if (RefreshPeriod == 0.0) {
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        DWORD hertz = EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) ? mode.dmDisplayFrequency : 0;
        // 0 and 1 stand for "the hardware's default"
        RefreshPeriod = (hertz > 1 && hertz < 1000) ? 1.0 / double(hertz) : 1.0 / 60.0;
    }
    return RefreshPeriod;
}

void PaceToDisplay(double waitedSeconds)
{
    static bool fineSleep = timeBeginPeriod(1) == TIMERR_NOERROR;  // Sleep in 1 ms steps
    static double nextPresent;
    (void)fineSleep;
    double period = DisplayPeriod();
    // A present that waited a good part of a period did wait for the display; then the
    // floor only catches a display that claims to wait and does not. Otherwise (no
    // composition, a flip that returns at once) a timer keeps the display's rate.
    double spacing = waitedSeconds > period / 4 ? period / 4 : period;
    double now = Seconds();
    if (nextPresent > now) {
        DWORD ms = DWORD((nextPresent - now) * 1000.0);
        if (ms > 0) Sleep(ms);  // up to a millisecond early: the cadence below evens it out
        now = Seconds();
    }
    // on time: keep the cadence; late by a period or more: start afresh from now
    nextPresent = now - nextPresent < period ? nextPresent + spacing : now + spacing;
}
