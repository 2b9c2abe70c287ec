// showframe.cpp: the show-frame step: present a frame, then handle the waiting
// window messages.
#include "display/display.h"
#include "process/process.h"

bool PumpMessages()
{
    InputState.PressButtons = 0;  // a press counts for the frame after its pump only
    Message message;
    while (SysPeekMessage(&message)) {
        if (message.message == WM_QUIT) return true;
        SysTranslateMessage(&message);
        SysDispatchMessage(&message);
    }
    return false;
}

void ShowFrame(const uint32_t* pixels)
{
    PresentFrame(pixels);
    if (PumpMessages()) QuitProgram();
}
