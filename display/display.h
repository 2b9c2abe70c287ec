// display.h: the main window, mouse and key input, and the frame presenter.
//
// One top-level window. WindowProc is the class procedure; it keeps the client size
// and the mouse, and forwards to AppWindowProc once OpenDisplay has installed it. The
// presenter shows 32-bit frames either on the fullscreen device (flipping pair, 32 or
// 16 bits per pixel) or through the windowed drawer (a bottom-up DIB).
#pragma once

#include <cstdint>

#include "display/scaling.h"
#include "platform/present.h"
#include "platform/window.h"

struct InputStateRecord {
    // The frame pixel under the last mouse move or button press: its client position
    // (0..65535) where the frame is shown at its own size from the client's corner,
    // else mapped back through where the frame is shown (ShownPlace).
    int32_t MouseX;
    int32_t MouseY;
    uint32_t MouseButtons;  // that message's MK_ flags; 0 after a left-button release
    // The last button press handled by the latest pump, kept even when its release came
    // in the same pump (a tap, a click shorter than a frame): its MK_ flags, 0 when the
    // pump handled none, and its place. Cleared as each pump begins.
    uint32_t PressButtons;
    int32_t PressX;
    int32_t PressY;
};
extern InputStateRecord InputState;  // written only by the window procedures and PumpMessages

// The keys and the wheel as the window gets them, handed on by AppWindowProc inside the
// pump to whoever reads them: every WM_KEYDOWN but Escape, each WM_APPCOMMAND, and each
// turn of the wheel that completes a notch or more. The hook returns whether it took
// the input (an app command it took is answered as taken; the rest go on to the
// default handling all the same).
struct KeyInput {
    uintptr_t key;        // virtual key of the WM_KEYDOWN; 0 for anything else
    intptr_t flags;       // the key message's lParam (bit 30: an auto-repeat); else 0
    bool shift;           // Shift was held with the key
    int32_t notches;      // whole wheel notches, away from the user positive; else 0
    uint32_t appCommand;  // the WM_APPCOMMAND's command (APPCOMMAND_*); else 0
};
typedef bool (*KeyInputFn)(const KeyInput& input);
void SetKeyInputHook(KeyInputFn hook);  // nullptr (the start) drops them

extern WindowHandle MainWindow;  // the one top-level window; made by CreateMainWindow, gone at CloseDisplay
extern int32_t ClientWidth;   // client size as last known while windowed (WM_SIZE, CreateFrameDib), pixels:
extern int32_t ClientHeight;  // where windowed presenting places the frame, and what CentreWindow fits
// The whole factor the window opened at: the desktop's scale (as far as the screen holds
// the window), set by CreateMainWindow, and by WM_DPICHANGED on a monitor of another scale.
extern int32_t WindowScale;

// Window and input
constexpr const char* WindowClassName = "VEMGFX";
constexpr uint32_t WindowClassStyle = 0x0803;  // vertical and horizontal redraw, save bits
constexpr int WindowIconResource = 101;

WindowHandle CreateMainWindow();  // called by OpenDisplay only
void CentreWindow();              // centres the outer window for ClientWidth x ClientHeight
intptr_t WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t AppWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void SetAppWindowProc(WindowProcFn proc);  // nullptr means SysDefWindowProc

// Presenter and video modes
extern int32_t PresentMode;        // 0 windowed, 1 fullscreen; changed by SwitchMode and the fallback
extern bool WindowedFlag;          // the user's choice of windowed presenting; Alt+Enter inverts it
extern bool WantFullscreen;        // whether SetVideoMode ends in fullscreen
extern bool FullscreenAvailable;   // set once a mode of the frame size was found; never cleared
// Fullscreen without a mode of the frame's size (or where setting it failed): the window
// made borderless over its monitor, CoverWidth x CoverHeight, the frame presented in it
// as in a window.
extern bool FullscreenByWindow;
extern int32_t CoverWidth, CoverHeight;
extern int32_t FrameWidth, FrameHeight, FrameBpp, FrameRowBytes;  // the frame given to SetVideoMode
extern int32_t ModeWidth, ModeHeight, ModeBpp;  // the fullscreen mode the search chose; bpp 32 or 16
extern uint32_t BestModeArea;      // smallest width * height accepted during a search

extern DibHeader FrameDibHeader;   // bottom-up 32-bit DIB of the frame's size
extern SysDib* FrameDib;           // the DIB windowed presenting stages frames in; CreateFrameDib
extern void* FrameDibBits;         // the DIB's pixel memory, nullptr when none could be made
extern SysFullscreen* DirectDrawObject;  // the fullscreen device; nullptr when there is none
extern SysSurface* PrimarySurface; // the flipping pair, only while fullscreen
extern SysSurface* BackSurface;    // the pair's back buffer, locked and written by PresentFullscreen
extern SysDrawer* DrawDibHandle;   // the windowed drawer; opened by CreateMainWindow, closed by CloseDisplay

bool OpenDisplay(int32_t width, int32_t height, bool windowed);  // always true
void PresentFrame(const uint32_t* pixels);  // FrameHeight rows of FrameWidth pixels, top row first
void SwitchMode(bool fullscreen);
void CloseDisplay();

bool SetVideoMode(int32_t width, int32_t height, int32_t bpp);  // false when nothing changed
void FindFullscreenMode();
void ModeEnumCallback(const DisplayMode* mode, void* context);
void CreateFrameDib();
void EnterMode();
void LeaveMode();
bool EnterFullscreen();
void LeaveFullscreen();
void PresentFullscreen(const uint32_t* pixels);
void PresentWindowed(const uint32_t* pixels);
// Where the frame lies in the window's client area as presented now: windowed or over
// the monitor, its place (display/scaling.h) in that area; on the fullscreen device,
// at its own size from the corner.
FramePlace ShownPlace();

// One frame row to 16-bit words: 5-6-5 or 5-5-5, each channel's top bits, top byte dropped.
void ConvertRow565(const uint32_t* src, uint16_t* dst, int32_t count);
void ConvertRow555(const uint32_t* src, uint16_t* dst, int32_t count);

// The show-frame step, called by start-up and the frame loop for every frame and by
// OpenDisplay for its black one: presents pixels, then handles every waiting message;
// a WM_QUIT among them ends the program (QuitProgram).
void ShowFrame(const uint32_t* pixels);
bool PumpMessages();  // true when it took WM_QUIT; the messages behind it stay queued
