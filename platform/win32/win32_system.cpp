// win32_system.cpp: the millisecond timer, the message box, the program's resources
// and the way out.
#include <cstdio>
#include <cstring>

#include "platform/win32/win32_internal.h"

uint32_t SysMilliseconds()
{
    // timeGetTime counts in the scheduler's steps (15.6 ms by default) unless asked
    // for 1 ms ones; the animation reads it every frame.
    static bool fine = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fine;
    return timeGetTime();
}

void SysMessageBox(const char* text, const char* caption)
{
    // Started from a console (or under Wine from a terminal) the text shows there too.
    fputs(text, stderr);
    size_t n = strlen(text);
    if (n == 0 || text[n - 1] != '\n') fputc('\n', stderr);
    fflush(stderr);
    MessageBoxA(nullptr, text, caption, MB_OK);
}

const void* SysFindResource(const char* name, uint32_t* size)
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    *size = uint32_t(SizeofResource(module, found));
    return bytes;
}

void SysExit(int code)
{
    fflush(nullptr);
    // At once: no exit handlers, no library's detach code.
    TerminateProcess(GetCurrentProcess(), UINT(code));
    ExitProcess(UINT(code));
}

// The desktop's media controls of this system are not served: the keys do it all.
bool SysOpenPlayerBus(const PlayerIdentity*, PlayerCommandFn, const char** why)
{
    *why = "not on this system";
    return false;
}

bool SysServePlayerBus(int)
{
    return false;
}

const char* SysPlayerBusName()
{
    return "";
}

void SysPublishPlayerStatus(const PlayerStatus*) {}

// The first copy's window, found by its class, comes to the front: a program the user
// has just started may give the foreground away.
bool SysRaiseRunningCopy(const PlayerIdentity*, const char* windowClass)
{
    HWND first = FindWindowA(windowClass, nullptr);
    if (!first) return false;
    if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
    SetForegroundWindow(first);
    return true;
}
