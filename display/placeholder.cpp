// PLACEHOLDER until the display lands: a frame buffer and an input record, no window.
#include <cstdlib>

#include "display/display.h"
#include "images/drawtarget.h"
#include "images/pixels.h"
#include "shell/shell.h"

// OpenDisplay keeps the windowed flag, sets the draw target and hands ShowFrame a zeroed buffer,
// while presenting and mode switching do nothing. SetDrawTarget comes before the allocation, which
// is sized by TargetPixelCount. CloseDisplay frees the buffer and clears the pointer, so a
// repeated close is harmless.
InputStateRecord InputState;
WindowHandle MainWindow;
int32_t ClientWidth, ClientHeight;
int32_t PresentMode;
bool WindowedFlag, WantFullscreen, FullscreenAvailable;
int32_t FrameWidth, FrameHeight, FrameBpp, FrameRowBytes;

bool OpenDisplay(int32_t width, int32_t height, bool windowed)
{
    WindowedFlag = windowed;
    SetDrawTarget(width, height, RowOffsetCount);
    free(FrameBuffer);
    FrameBuffer = static_cast<uint32_t*>(calloc(TargetPixelCount, 4));
    ShowFrame(FrameBuffer);
    return true;
}

void PresentFrame(const uint32_t*) {}
void SwitchMode(bool) {}

void CloseDisplay()
{
    free(FrameBuffer);
    FrameBuffer = nullptr;
}
