// window.h: the window, its messages, the cursors and the message box.
// Part of the operating-system services that the portable code calls (platform.h
// gathers them all); each backend implements it.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Windows and messages

struct SysWindow;                 // opaque, owned by the backend
typedef SysWindow* WindowHandle;

typedef intptr_t (*WindowProcFn)(WindowHandle window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam);

struct Message {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// The codes below are the window system's own: the same names and values as in
// <windows.h>, written so that both headers can be included in either order (an
// identical macro may be defined twice). The window styles are spelt differently
// there, so they are only defined when <windows.h> has not defined them already.
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ENDSESSION 0x0016
#define WM_SETCURSOR 0x0020
#define WM_KEYDOWN 0x0100
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MOUSEWHEEL 0x020A
#define WM_DPICHANGED 0x02e0  // in lower case, as <windows.h> spells it: the same macro twice
#define WM_APPCOMMAND 0x0319

// wParam of the mouse messages: the buttons and keys held
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_VOLUME_MUTE 0xAD
#define VK_MEDIA_NEXT_TRACK 0xB0
#define VK_MEDIA_PREV_TRACK 0xB1
#define VK_MEDIA_STOP 0xB2
#define VK_MEDIA_PLAY_PAUSE 0xB3
#define VK_OEM_PLUS 0xBB
#define VK_OEM_MINUS 0xBD
// The letter and digit keys are their upper-case ASCII codes ('M', '0'..'9').
#define WHEEL_DELTA 120
// WM_APPCOMMAND: what a key of the keyboard's own asks for, in lParam's high word (the
// top four bits there name the device); the window procedure returns 1 for one it took.
#define APPCOMMAND_MEDIA_PLAY_PAUSE 14
#define APPCOMMAND_MEDIA_PLAY 46
#define APPCOMMAND_MEDIA_PAUSE 47
constexpr uint32_t AppCommand(intptr_t lParam) { return (uint32_t(lParam) >> 16) & 0x0FFF; }
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

constexpr intptr_t KeyAltFlag = intptr_t(1) << 29;  // lParam bit of WM_SYSKEYDOWN: Alt held
// WM_MOUSEWHEEL: wParam's high word is the turn, signed, WHEEL_DELTA a notch away from
// the user; the low word the MK_ flags; lParam the pointer's place on the screen.
constexpr int32_t WheelTurn(uintptr_t wParam) { return int16_t(uint16_t(wParam >> 16)); }

// Window styles. The SDL backend maps them onto "bordered window" (caption), a window
// the user may resize and maximise (sizing border), and "borderless fullscreen" (popup
// with a border but no caption).
#ifndef WS_POPUP
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#endif
constexpr uint32_t WindowedStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;  // 0x90CF0000
constexpr uint32_t FullscreenStyle = WS_POPUP | WS_BORDER | WS_SYSMENU;                             // 0x80880000
// A borderless window over a whole monitor: fullscreen where the display has no mode of
// the frame's size.
constexpr uint32_t CoverStyle = WS_POPUP | WS_VISIBLE;  // 0x90000000

struct WindowClass {
    const char* name;      // class name, "VEMGFX"
    uint32_t style;        // class style bits; kept for the record, no effect here
    WindowProcFn proc;     // receives every message of windows of this class
    int iconResource;      // resource number of the window icon, 0 for none
};

struct Rect {
    int32_t left, top, right, bottom;
};

// Called by OpenDisplay before anything else of the window system: connects to it. False
// when there is no display to show anything on (none set, none answering), with the
// reasons in *why (what was tried and what each said, on one line; English, valid until
// the next call): OpenDisplay then ends the program through the fatal path, so the
// message goes into the log like every other.
bool SysOpenWindowSystem(const char** why);

// Called by CreateMainWindow. Fails harmlessly (returns false) when the name exists.
bool SysRegisterClass(const WindowClass* windowClass);

// Called by CreateMainWindow. Creates a visible top-level window whose client area is
// (width, height) minus what SysAdjustWindowRect adds for style. Sends WM_SIZE with
// the client size to the class procedure before it returns. nullptr on failure.
WindowHandle SysCreateWindow(const char* className, const char* caption, uint32_t style, int32_t x,
                             int32_t y, int32_t width, int32_t height);

// Called by CentreWindow: widens a client rectangle to the outer window rectangle
// for style (caption and borders) of window (nullptr: a window not made yet, on the
// primary monitor); on Windows the frame's size follows its monitor's scale.
void SysAdjustWindowRect(Rect* rect, uint32_t style, WindowHandle window);

// Called by CentreWindow: the size of the primary screen in pixels.
int32_t SysScreenWidth();
int32_t SysScreenHeight();

// Called by CreateMainWindow: the desktop's dots per inch, 96 at its scale of 1 (192 on
// a desktop set to 200 %), which the window opens at a whole multiple of the frame by.
// (On Windows the primary monitor's; a window moved to a monitor of another scale hears
// of it through WM_DPICHANGED.)
int32_t SysDesktopDpi();

// Called when fullscreen is a window over the monitor: the rectangle, in screen pixels,
// of the monitor that window is on (the one it mostly covers).
Rect SysMonitorArea(WindowHandle window);

// Called by CentreWindow: moves, sizes (outer size), raises and shows the window.
// Sends WM_SIZE when the client size changes.
void SysSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height);

// Called by EnterFullscreen and LeaveFullscreen (the design's SetWindowLong GWL_STYLE).
void SysSetWindowStyle(WindowHandle window, uint32_t style);

// Called by CloseDisplay, and by CreateMainWindow for a window made before. Sends
// WM_DESTROY to the window's procedure, synchronously, then releases the window.
void SysDestroyWindow(WindowHandle window);

// Called by WindowProc and AppWindowProc for what they pass on: the default handling
// of a message. Returns 0 for every message we pass on.
intptr_t SysDefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Called by PumpMessages. Takes the next waiting message, never waits. False when
// the queue is empty.
bool SysPeekMessage(Message* message);
// Called by PumpMessages before each dispatch (key messages to character messages;
// the program handles none, so the SDL and headless backends do nothing).
void SysTranslateMessage(const Message* message);
// Called by PumpMessages: calls the procedure of the message's window with it and
// returns its result.
intptr_t SysDispatchMessage(const Message* message);
// Called by WM_CLOSE handling: queues WM_QUIT behind what is waiting.
void SysPostQuitMessage(int exitCode);

// Called by LeaveFullscreen: every window on the desktop repaints.
void SysInvalidateDesktop();

// Called by the audio set-up: the window that has the input focus (may be nullptr).
WindowHandle SysForegroundWindow();

// Called by AppWindowProc for a key message: the state of the key virtualKey as of the
// message taken last (the top bit, a negative result, while it was held), as the window
// system's GetKeyState gives it.
int16_t SysGetKeyState(int virtualKey);

// Called by the player when the desktop's controls ask for it: the window comes to the
// front (restored when minimised) and takes the focus, as far as the desktop lets it.
void SysRaiseWindow(WindowHandle window);

// ---------------------------------------------------------------------------
// Cursors

struct SysCursor;
typedef SysCursor* CursorHandle;

enum SystemCursor { CursorArrow = 1, CursorWait = 2 };

// Called by the loading phase and the cursor map: the system's arrow and wait cursors,
// and the program's own cursor resource (102: the pointing hand). Never nullptr for
// the system cursors.
CursorHandle SysLoadSystemCursor(SystemCursor which);
CursorHandle SysLoadCursorResource(int resource);

// Called by the loading phase, UpdateCursor and UpdateTrack: shows cursor over the
// program's window; returns the cursor shown before.
CursorHandle SysSetCursor(CursorHandle cursor);

// ---------------------------------------------------------------------------
// Message box

// Called by FatalError and the extract mode. Shows text in a box with caption and one
// OK button; returns when the user closes it. The text also goes to stderr, so a
// terminal user sees it; with no display at all, stderr is all there is.
void SysMessageBox(const char* text, const char* caption);
