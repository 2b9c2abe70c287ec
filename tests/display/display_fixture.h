// display_fixture.h: a fresh headless display for every test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "display/display.h"
#include "images/drawtarget.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"

constexpr int32_t W = 512, H = 384;

// lParam of a WM_SIZE or mouse message: y (or height) in the high word.
inline intptr_t Pack(int x, int y)
{
    return intptr_t((uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF));
}

// Alt+Enter as the key message carries it; repeat sets bit 30 as an auto-repeat does.
inline void PostAltEnter(bool repeat = false)
{
    HeadlessPost(WM_SYSKEYDOWN, VK_RETURN, KeyAltFlag | (repeat ? intptr_t(1) << 30 : 0) | 1);
}

struct DisplayTest : ::testing::Test {
    void SetUp() override { Fresh(); }
    // A new backend and a display that was never opened, for each case of a table.
    void Fresh()
    {
        if (PrimarySurface) SysReleaseSurface(PrimarySurface);  // the backend does not track it
        HeadlessReset();
        AppCaption = ProgramCaption;
        MainWindow = nullptr;  // the backend dropped its windows
        PrimarySurface = BackSurface = nullptr;
        PresentMode = 0;
        WindowedFlag = WantFullscreen = FullscreenAvailable = FullscreenByWindow = false;
        CoverWidth = CoverHeight = 0;
        WindowScale = 1;
        FrameWidth = FrameHeight = FrameBpp = FrameRowBytes = 0;
        ModeWidth = ModeHeight = ModeBpp = 0;
        InputState = InputStateRecord{};
    }
    // Opens the display; a quit inside the first ShowFrame would throw.
    void Open(bool windowed) { ASSERT_TRUE(OpenDisplay(W, H, windowed)); }
    // Runs the pump the way ShowFrame does, without presenting.
    bool Pump() { return PumpMessages(); }
    int Count(const std::string& event) const
    {
        return int(std::count(Headless.events.begin(), Headless.events.end(), event));
    }
    bool Has(const std::string& event) const { return Count(event) > 0; }
    // Where the first such event stands in the recorded order (past the end if never).
    ptrdiff_t At(const std::string& event) const
    {
        return std::find(Headless.events.begin(), Headless.events.end(), event) - Headless.events.begin();
    }
};

// A frame whose every pixel is its own index mixed with its row, top byte zero.
std::vector<uint32_t> PatternFrame(uint32_t topByte = 0);
