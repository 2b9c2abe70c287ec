// PLACEHOLDER until the display lands: no window; the message queue is empty.
#include "platform/platform.h"

// Stands in for the windowing, cursor and presenting functions with fixed answers: registering a
// class succeeds, while creating or opening anything gives null and the remaining calls do nothing
// or report false or 0. It defines the same function names as the real SDL files, so one program
// can link only one of the two sets.
bool SysRegisterClass(const WindowClass*) { return true; }
WindowHandle SysCreateWindow(const char*, const char*, uint32_t, int32_t, int32_t, int32_t, int32_t)
{
    return nullptr;
}
void SysAdjustWindowRect(Rect*, uint32_t) {}
// The size is plausible, not measured: a 512 x 384 window centred on it would sit at (256, 192).
int32_t SysScreenWidth() { return 1024; }
int32_t SysScreenHeight() { return 768; }
void SysSetWindowPos(WindowHandle, int32_t, int32_t, int32_t, int32_t) {}
void SysSetWindowStyle(WindowHandle, uint32_t) {}
void SysDestroyWindow(WindowHandle) {}
intptr_t SysDefWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }
bool SysPeekMessage(Message*) { return false; }
void SysTranslateMessage(const Message*) {}
intptr_t SysDispatchMessage(const Message*) { return 0; }
// Nothing is queued, so a message loop here does not receive WM_QUIT.
void SysPostQuitMessage(int) {}
void SysInvalidateDesktop() {}
WindowHandle SysForegroundWindow() { return nullptr; }
CursorHandle SysLoadSystemCursor(SystemCursor) { return nullptr; }
CursorHandle SysLoadCursorResource(int) { return nullptr; }
CursorHandle SysSetCursor(CursorHandle) { return nullptr; }
SysFullscreen* SysOpenFullscreen() { return nullptr; }
void SysReleaseFullscreen(SysFullscreen*) {}
void SysEnumDisplayModes(SysFullscreen*, DisplayModeFn, void*) {}
void SysSetCooperativeLevel(SysFullscreen*, WindowHandle, uint32_t) {}
bool SysSetDisplayMode(SysFullscreen*, int32_t, int32_t, int32_t) { return false; }
void SysRestoreDisplayMode(SysFullscreen*) {}
SysSurface* SysCreateFlipChain(SysFullscreen*) { return nullptr; }
SysSurface* SysGetBackBuffer(SysSurface*) { return nullptr; }
void SysReleaseSurface(SysSurface*) {}
void SysFillSurface(SysSurface*, uint32_t) {}
void SysRestoreSurface(SysSurface*) {}
// The lock is left unwritten, so its fields mean nothing after this false.
bool SysLockSurface(SysSurface*, SurfaceLock*) { return false; }
void SysUnlockSurface(SysSurface*) {}
void SysFlip(SysSurface*) {}
void SysResetDisplaySettings() {}
// Clears bits as well as returning null, just as the real one does when it refuses a header.
SysDib* SysCreateDib(WindowHandle, const DibHeader*, void** bits)
{
    *bits = nullptr;
    return nullptr;
}
void SysDeleteDib(SysDib*) {}
SysDrawer* SysOpenDrawer() { return nullptr; }
void SysCloseDrawer(SysDrawer*) {}
void SysDrawDib(SysDrawer*, WindowHandle, int32_t, int32_t, int32_t, int32_t, const DibHeader*, const void*,
                int32_t, int32_t, int32_t, int32_t)
{
}
