// win32_fullscreen.cpp: the fullscreen device on DirectDraw 7: exclusive cooperation,
// a real display mode change, a primary surface with one back buffer that is locked,
// written and flipped, and the desktop's mode put back.
#include "platform/win32/win32_internal.h"

#include <ddraw.h>

// Wraps DirectDraw 7 in plain records, so that callers hold pointers and meet no COM interface. A
// caller opens the device, sets the cooperative level and then the mode, makes the flip chain and
// asks it for its back buffer; each frame is then lock, write, unlock, flip. Functions that change
// the mode also drop the cached refresh period, which the pacing after a flip relies on. A null
// device or surface makes a call do nothing, or return null or false.
static_assert(CoopNormal == DDSCL_NORMAL, "cooperation flags are DirectDraw's");
static_assert(CoopFullscreenExclusive == (DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE),
              "cooperation flags are DirectDraw's");

struct SysFullscreen {
    IDirectDraw7* ddraw;
};

struct SysSurface {
    IDirectDrawSurface7* surface;
    // Owned by the primary's record; a back buffer's own record keeps null here.
    SysSurface* back;  // on the primary only, once asked for
};

SysFullscreen* SysOpenFullscreen()
{
    IDirectDraw7* ddraw = nullptr;
    if (DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&ddraw), IID_IDirectDraw7, nullptr) != DD_OK || !ddraw)
        return nullptr;
    return new SysFullscreen{ddraw};
}

void SysReleaseFullscreen(SysFullscreen* device)
{
    if (!device) return;
    device->ddraw->Release();
    delete device;
}

// Carries two values through DirectDraw's single context pointer. It can live on the caller's
// stack because EnumDisplayModes returns only after the last visit.
struct ModeVisit {
    DisplayModeFn callback;
    void* context;
};

static HRESULT WINAPI VisitMode(DDSURFACEDESC2* description, void* context)
{
    const ModeVisit* visit = static_cast<const ModeVisit*>(context);
    // a 5-5-5 mode reports 16 bits too
    DisplayMode mode{int32_t(description->dwWidth), int32_t(description->dwHeight),
                     int32_t(description->ddpfPixelFormat.dwRGBBitCount)};
    visit->callback(&mode, visit->context);
    // Asks for the next mode whatever the callback did, so the enumeration is not cut short.
    return DDENUMRET_OK;
}

void SysEnumDisplayModes(SysFullscreen* device, DisplayModeFn callback, void* context)
{
    if (!device) return;
    ModeVisit visit{callback, context};
    device->ddraw->EnumDisplayModes(0, nullptr, &visit, VisitMode);
}

void SysSetCooperativeLevel(SysFullscreen* device, WindowHandle window, uint32_t flags)
{
    if (device) device->ddraw->SetCooperativeLevel(window ? window->hwnd : nullptr, flags);
}

bool SysSetDisplayMode(SysFullscreen* device, int32_t width, int32_t height, int32_t bpp)
{
    if (!device) return false;
    // The rate passed below is 0, which leaves it to the driver, so the old period may not fit the
    // new mode.
    ForgetRefreshRate();
    return device->ddraw->SetDisplayMode(DWORD(width), DWORD(height), DWORD(bpp), 0, 0) == DD_OK;
}

void SysRestoreDisplayMode(SysFullscreen* device)
{
    if (!device) return;
    device->ddraw->RestoreDisplayMode();
    ForgetRefreshRate();
}

SysSurface* SysCreateFlipChain(SysFullscreen* device)
{
    if (!device) return nullptr;
    DDSURFACEDESC2 description{};
    description.dwSize = sizeof description;
    description.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    description.dwBackBufferCount = 1;
    IDirectDrawSurface7* primary = nullptr;
    if (device->ddraw->CreateSurface(&description, &primary, nullptr) != DD_OK || !primary) return nullptr;
    return new SysSurface{primary, nullptr};
}

SysSurface* SysGetBackBuffer(SysSurface* primary)
{
    if (!primary) return nullptr;
    // GetAttachedSurface adds a reference each time; keeping the first result leaves exactly one
    // to release.
    if (primary->back) return primary->back;
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface7* back = nullptr;
    if (primary->surface->GetAttachedSurface(&caps, &back) != DD_OK || !back) return nullptr;
    primary->back = new SysSurface{back, nullptr};
    return primary->back;
}

void SysReleaseSurface(SysSurface* primary)
{
    if (!primary) return;
    // Pointers handed out by SysGetBackBuffer die here with the primary.
    if (primary->back) {
        primary->back->surface->Release();  // the reference GetAttachedSurface gave
        delete primary->back;
    }
    primary->surface->Release();  // the chain goes with it
    delete primary;
}

void SysFillSurface(SysSurface* surface, uint32_t colour)
{
    if (!surface) return;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // A raw pixel value in the surface's own format: white is 0xFFFF in 5-6-5 but 0x7FFF in 5-5-5.
    fx.dwFillColor = colour;
    surface->surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

void SysRestoreSurface(SysSurface* primary)
{
    if (primary) primary->surface->Restore();
}

bool SysLockSurface(SysSurface* surface, SurfaceLock* lock)
{
    if (!surface) return false;
    DDSURFACEDESC2 description{};
    description.dwSize = sizeof description;
    if (surface->surface->Lock(nullptr, &description, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK ||
        !description.lpSurface)
        return false;
    lock->pixels = description.lpSurface;
    // Bytes from one row to the next, which may exceed the pixels' own: 640 pixels at 16 bits fill
    // 1280.
    lock->pitch = int32_t(description.lPitch);
    lock->bpp = int32_t(description.ddpfPixelFormat.dwRGBBitCount);
    // Tells apart the two layouts that both report 16 bits: 0x07E0 is 5-6-5, 0x03E0 is 5-5-5.
    lock->greenMask = description.ddpfPixelFormat.dwGBitMask;
    return true;
}

void SysUnlockSurface(SysSurface* surface)
{
    if (surface) surface->surface->Unlock(nullptr);
}

void SysFlip(SysSurface* primary)
{
    if (!primary) return;
    double start = Seconds();
    primary->surface->Flip(nullptr, DDFLIP_WAIT);  // retries until the flip is taken
    // At 60 Hz the period is 16.7 ms: a flip that took over 4.2 ms counts as having waited, a
    // quicker one is held back by the timer.
    PaceToDisplay(Seconds() - start);
}

void SysResetDisplaySettings()
{
    // A null mode with no flags returns to the settings stored in the registry, and needs no
    // device.
    ChangeDisplaySettingsA(nullptr, 0);
    ForgetRefreshRate();
}
