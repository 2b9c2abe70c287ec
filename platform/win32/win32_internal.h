// win32_internal.h: what the Windows backend's files share. The backend stands on the
// window system's own services: a registered window class whose procedure hands the
// real messages to the program's window procedures, DirectDraw 7 for fullscreen with
// a real mode change, DrawDib for windowed presenting, timeGetTime, MessageBoxA, and
// the program's resources (icon 101, cursor 102, "BASS_DLL") from its .rc file.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX 1
#endif
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "platform/platform.h"

// One per window of ours. The window's class procedure finds it by the handle and
// calls proc, the procedure that the program registered with the class.
struct SysWindow {
    HWND hwnd;          // set at WM_NCCREATE, inside CreateWindowExA
    WindowProcFn proc;
};

// The record of a window of ours, or nullptr for any other (a message box, the
// input method's window) and for a handle not yet or no longer ours.
SysWindow* WindowOf(HWND hwnd);

// The function name of module (nullptr when the module lacks it), for the calls of a
// later system than the least the program runs on, looked up as it runs.
template <typename Fn> Fn LaterSystemCall(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Called after every present, windowed or fullscreen. `waitedSeconds` is how long the
// present itself waited; where that was less than the display would take, the frame
// is held back to the display's rate, so the never-sleeping frame loop does not hold
// a core.
void PaceToDisplay(double waitedSeconds);
// Seconds on the performance counter.
double Seconds();
// The refresh period of the current display mode, to be asked again after a mode change.
void ForgetRefreshRate();
