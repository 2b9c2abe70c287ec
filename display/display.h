// display.h: the main window, mouse and key input, and the frame presenter.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct InputStateRecord {
    int32_t MouseX;         // client x of the last mouse move or button press, 0..65535
    int32_t MouseY;         // client y of the same message
    uint32_t MouseButtons;  // that message's MK_ flags; 0 after a left-button release
};
extern InputStateRecord InputState;  // written only by the window procedures

extern WindowHandle MainWindow;
extern int32_t ClientWidth;   // client size as last known while windowed
extern int32_t ClientHeight;

// Window and input
WindowHandle CreateMainWindow();
void CentreWindow();
intptr_t WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t AppWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void SetAppWindowProc(WindowProcFn proc);  // nullptr means SysDefWindowProc

// Presenter and video modes
extern int32_t PresentMode;        // 0 windowed, 1 fullscreen
extern bool WindowedFlag;          // the user's choice of windowed presenting
extern bool WantFullscreen;
extern bool FullscreenAvailable;   // set once a mode of the frame size was found
extern int32_t FrameWidth, FrameHeight, FrameBpp, FrameRowBytes;

bool OpenDisplay(int32_t width, int32_t height, bool windowed);
void PresentFrame(const uint32_t* pixels);
void SwitchMode(bool fullscreen);
void CloseDisplay();
