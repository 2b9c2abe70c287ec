// win32_cursors.cpp: the system's arrow and wait cursor, and cursor resource 102 (our
// hand, from the .rc file).
// platform.h before <windows.h> here, after it elsewhere: both orders compile.
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"

CursorHandle SysLoadSystemCursor(SystemCursor which)
{
    const char* name = MAKEINTRESOURCEA(which == CursorWait ? 32514 : 32512);  // IDC_WAIT, IDC_ARROW
    return reinterpret_cast<CursorHandle>(LoadCursorA(nullptr, name));
}

CursorHandle SysLoadCursorResource(int resource)
{
    return reinterpret_cast<CursorHandle>(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource)));
}

CursorHandle SysSetCursor(CursorHandle cursor)
{
    return reinterpret_cast<CursorHandle>(SetCursor(reinterpret_cast<HCURSOR>(cursor)));
}
