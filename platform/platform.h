// platform.h: the operating-system services the disk relies on, and nothing else.
//
// The portable code (shell, display, archive, images, renderer, music, frontend)
// calls only what is declared here. Three backends implement it and the link line
// picks one: platform/sdl (the program on Linux, SDL2), platform/win32 (the program
// on Windows, on the window system's own services) and platform/headless (tests:
// scripted messages, a settable clock, captured frames; see headless/headless.h).
//
// Message and flag codes carry the numeric values of the window system the design
// was written against, so the window procedures read as designed. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A printf-style function's format, checked by the compiler. On Windows the build uses
// mingw-w64's own printf, which follows C99 as glibc's does (GCC's "gnu_printf").
#ifdef __MINGW32__
#define PRINTF_LIKE(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#endif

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
#define WM_QUIT 0x0012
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

// wParam of the mouse messages: the buttons and keys held
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define VK_RETURN 0x0D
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
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

constexpr intptr_t KeyAltFlag = intptr_t(1) << 29;  // lParam bit of WM_SYSKEYDOWN: Alt held
// WM_MOUSEWHEEL: wParam's high word is the turn, signed, WHEEL_DELTA a notch away from
// the user; the low word the MK_ flags; lParam the pointer's place on the screen.
constexpr int32_t WheelTurn(uintptr_t wParam) { return int16_t(uint16_t(wParam >> 16)); }

// Window styles. The SDL backend maps them onto "bordered window" (caption) and
// "borderless fullscreen" (popup with a border but no caption).
#ifndef WS_POPUP
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_MINIMIZEBOX 0x00020000u
#endif
constexpr uint32_t WindowedStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x90CA0000
constexpr uint32_t FullscreenStyle = WS_POPUP | WS_BORDER | WS_SYSMENU;                             // 0x80880000

struct WindowClass {
    const char* name;      // class name, "VEMGFX"
    uint32_t style;        // class style bits; kept for the record, no effect here
    WindowProcFn proc;     // receives every message of windows of this class
    int iconResource;      // resource number of the window icon, 0 for none
};

struct Rect {
    int32_t left, top, right, bottom;
};

// Called by CreateMainWindow. Fails harmlessly (returns false) when the name exists.
bool SysRegisterClass(const WindowClass* windowClass);

// Called by CreateMainWindow. Creates a visible top-level window whose client area is
// (width, height) minus what SysAdjustWindowRect adds for style. Sends WM_SIZE with
// the client size to the class procedure before it returns. nullptr on failure.
WindowHandle SysCreateWindow(const char* className, const char* caption, uint32_t style, int32_t x,
                             int32_t y, int32_t width, int32_t height);

// Called by CentreWindow: widens a client rectangle to the outer window rectangle
// for style (caption and borders).
void SysAdjustWindowRect(Rect* rect, uint32_t style);

// Called by CentreWindow: the size of the primary screen in pixels.
int32_t SysScreenWidth();
int32_t SysScreenHeight();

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

// ---------------------------------------------------------------------------
// Millisecond timer

// Called by StartTimer and ElapsedTicks: milliseconds since some fixed point,
// unsigned 32-bit, wrapping.
uint32_t SysMilliseconds();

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
// destination rectangle of window's client area (nothing when that is empty), and
// waits for the display as a flip does.
void SysDrawDib(SysDrawer* drawer, WindowHandle window, int32_t dx, int32_t dy, int32_t dw,
                int32_t dh, const DibHeader* header, const void* bits, int32_t sx, int32_t sy,
                int32_t sw, int32_t sh);

// ---------------------------------------------------------------------------
// Files and resources

// Called by the extract mode. An existing folder is fine. False on failure.
bool SysCreateFolder(const char* path);

// Called by the audio set-up: the bytes of the program's raw-data resource name
// ("BASS_DLL"), or nullptr when the program has none.
const void* SysFindResource(const char* name, uint32_t* size);

// Used by SysLoadLibraryFromBytes on Windows: creates a new file with a unique name and owner-only
// permissions in the temporary folder, atomically (never an existing file), writes
// size bytes and closes it. The name goes to path (capacity bytes). False when the
// file cannot be made or written; then nothing is left behind.
bool SysWritePrivateTempFile(const char* prefix, const void* data, uint32_t size, char* path,
                             size_t capacity);

// Deletes the file at path; false when it stays.
bool SysDeleteFile(const char* path);

// Called by start-up: true when a file can be opened for reading at path.
bool SysFileReadable(const char* path);

// Called by start-up: the full path of the running program into path, or false.
bool SysProgramPath(char* path, size_t capacity);

// Called by start-up: path made absolute with every symbolic link resolved, into
// resolved (capacity bytes); false when path does not exist or does not fit.
bool SysRealPath(const char* path, char* resolved, size_t capacity);

// Called by OpenMemFile, OpenArchive and the reads of archive entries: path opened for
// binary reading when it is a plain file (reached through links or not). nullptr when
// there is nothing to open there, and then *notPlain tells whether something else is
// (a folder, a FIFO, a socket, a device). Never waits, whatever path names.
FILE* SysOpenPlainFile(const char* path, bool* notPlain);

// Called by StartLog (fresh: the file is made anew, emptied when it exists) and
// LogMessage (not fresh: appended to, made when missing): writes size bytes at the end
// of the file at path. Refuses a symbolic link at path, and anything there but a plain
// file, without waiting. False when refused or failing, with the reason in *why (text
// in English, valid until the next call).
bool SysWriteToFile(const char* path, const void* data, uint32_t size, bool fresh, const char** why);

// Called by the extract mode: the file name in folder gets exactly the size bytes of
// data. They are written under a new temporary name in folder, which is renamed to name
// only once complete, so a failing write (a full disk) leaves name as it was, or absent,
// and no piece behind. Refuses a folder that is a symbolic link, and a name there that
// is a symbolic link or anything but a plain file. False when refused or failing, with
// the reason in *why (as for SysWriteToFile).
bool SysReplaceFileInFolder(const char* folder, const char* name, const void* data, uint32_t size,
                            const char** why);

// ---------------------------------------------------------------------------
// Dynamic libraries

struct SysLibrary;
// Called by the audio set-up: loads the library whose file is the size bytes of data,
// so that no other process can put a library of its own in its place or find a file of
// it left behind. The file a caller must delete at its end goes to path (capacity
// bytes), "" when none is left (on Linux: none). nullptr when every way fails; then
// *why gives the reason of each way tried, on one line (English, valid until the next
// call). prefix names the file where the system shows a name.
SysLibrary* SysLoadLibraryFromBytes(const char* prefix, const void* data, uint32_t size, char* path,
                                    size_t capacity, const char** why);
// Loads the library at path; nullptr on failure.
// A library already loaded from the same path comes back as the same library.
SysLibrary* SysLoadLibrary(const char* path);
// Called by the audio set-up for each name of its entry-point table; nullptr when
// the library lacks the name.
void* SysGetProcAddress(SysLibrary* library, const char* name);
// Called by Shutdown: deletes the file at path that library (nullptr: none) was loaded
// from. Windows keeps a loaded library's file from being deleted, so there the library
// is unloaded first and the delete is tried again for up to 2 s, while threads of the
// library's own that hold it (its audio output playing out) end; elsewhere the file goes
// at once and the library stays (the process ends next). False when the file stays.
bool SysDeleteLibraryFile(SysLibrary* library, const char* path);

// ---------------------------------------------------------------------------
// The desktop's player controls (its media-player interface on the session bus, where
// the desktop has one: the panel's player widget, media keys, remote controls)

// What the controls ask for; value is used where noted.
enum PlayerCommand : uint32_t {
    PlayerNext = 1,
    PlayerPrevious,
    PlayerPlay,
    PlayerPause,
    PlayerPlayPause,
    PlayerStop,
    PlayerSetVolume,  // value: 0..100
    PlayerQuit,
};
enum PlaybackState : int32_t { PlaybackStopped, PlaybackPlaying, PlaybackPaused };

// What the controls show. The texts live as long as the program.
struct PlayerStatus {
    int32_t playback;      // PlaybackState
    int32_t volume;        // 0..100 as heard: 0 while muted
    int32_t trackNumber;   // 1.. in the menu's order; 0 while no track is chosen
    const char* title;     // the playing track's title
    int64_t lengthUs;      // its length in microseconds; -1 unknown
    int64_t positionUs;    // how far it has played; not signalled as it changes
    bool canPause;
};

struct PlayerIdentity {
    const char* busName;       // "org.mpris.MediaPlayer2.<name>"
    const char* identity;      // the program's name for people
    const char* desktopEntry;  // its desktop file, without ".desktop"
    const char* album;         // the disk, the album of every track
    const char* artist;
};

typedef void (*PlayerCommandFn)(uint32_t command, int32_t value);

// Called at start-up: offers the controls on the session bus under identity->busName
// (a second copy of the program takes a name of its own beside it). Nothing waits for
// the bus. False when there is no session bus to offer them on, with the reason in
// *why; the two calls below then do nothing.
bool SysOpenPlayerBus(const PlayerIdentity* identity, PlayerCommandFn command, const char** why);
// Called every frame: handles whatever has come from the bus, without ever waiting;
// each request of the controls becomes one call of command, before this returns.
// False once the bus connection is lost (then nothing more is served), else true.
bool SysServePlayerBus();
// Called every frame: the status the controls read from now on; a change of any field
// but positionUs is signalled to them.
void SysPublishPlayerStatus(const PlayerStatus* status);

// ---------------------------------------------------------------------------
// Process exit

// Called by QuitProgram and FatalError: ends the process at once with code; no exit
// handlers run. (The headless backend throws HeadlessExit so that a test sees it.)
[[noreturn]] void SysExit(int code);
