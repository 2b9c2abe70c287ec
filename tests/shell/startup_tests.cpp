// Start-up with the disk's real data on the headless backend: the order of the steps,
// the click wait on the loading picture, and quitting while it loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/shell/programrun.h"
#include "tests/support/testsupport.h"

namespace {

// A working folder holding the disk's archive.
struct DiskFolder : ScratchFolder {
    DiskFolder()
    {
        std::filesystem::copy_file(DataPath("plenrow.pak"), "plenrow.pak");
        HeadlessReset();
    }
};

}  // namespace

TEST(Startup, StepsComeInOrder)
{
    DiskFolder folder;
    HeadlessMouseAt(7, WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
    HeadlessMouseAt(8, WM_LBUTTONUP, 0, 100, 100);
    EXPECT_EQ(RunProgram("window", "frameloop"), -1);
    EXPECT_EQ(Steps, (std::vector<std::string>{"archive", "display", "loading", "cursormap", "menurows",
                                               "logo", "backdrop", "clickwait", "background", "frameloop"}));
    // the wait cursor shows first, then the hand during the click wait
    ASSERT_GE(Headless.cursorCalls.size(), 2u);
    EXPECT_EQ(Headless.cursorCalls.front(), "wait");
    EXPECT_EQ(Headless.cursorCalls.back(), "hand");
}

// Each case scripts the mouse by message pump: pump 0 is the black frame of the
// display's open, pumps 1 to 5 show the loading picture between the loads, and the
// click wait pumps from 6 on, once per frame.
TEST(Startup, ClickWaitNeedsAPressAndItsRelease)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::pair<uint32_t, uintptr_t>>> script;  // pump, message, buttons
        int framesWaited;  // pumps of the click wait itself
    } cases[] = {
        {"left click", {{8, {WM_LBUTTONDOWN, MK_LBUTTON}}, {10, {WM_LBUTTONUP, 0}}}, 5},
        {"button held before the wait: the press wait is skipped",
         {{2, {WM_LBUTTONDOWN, MK_LBUTTON}}, {9, {WM_LBUTTONUP, 0}}}, 4},
        {"right button: released only by a later move",
         {{7, {WM_RBUTTONDOWN, MK_RBUTTON}}, {8, {WM_RBUTTONUP, 0}}, {11, {WM_MOUSEMOVE, 0}}}, 6},
        {"a move with Shift held counts as the press",
         {{7, {WM_MOUSEMOVE, MK_SHIFT}}, {9, {WM_MOUSEMOVE, 0}}}, 4},
        {"a move with Ctrl held counts as the press",
         {{7, {WM_MOUSEMOVE, MK_CONTROL}}, {9, {WM_MOUSEMOVE, 0}}}, 4},
        // a tap: the press and its release handled in the same pump
        {"a tap in the wait", {{8, {WM_LBUTTONDOWN, MK_LBUTTON}}, {8, {WM_LBUTTONUP, 0}}}, 4},
        {"a tap in the last pump before the wait: the press wait is skipped",
         {{5, {WM_LBUTTONDOWN, MK_LBUTTON}}, {5, {WM_LBUTTONUP, 0}}}, 1},
        {"a tap earlier in the loading counts for its next frame only",
         {{3, {WM_LBUTTONDOWN, MK_LBUTTON}}, {3, {WM_LBUTTONUP, 0}}, {9, {WM_LBUTTONDOWN, MK_LBUTTON}},
          {9, {WM_LBUTTONUP, 0}}},
         5},
    };
    for (const Case& c : cases) {
        DiskFolder folder;
        for (const auto& [pump, message] : c.script)
            HeadlessMouseAt(pump, message.first, message.second, 50, 60);
        int framesBefore = -1;
        Headless.presentHook = [&](int) {
            if (!Steps.empty() && Steps.back() == "clickwait" && framesBefore < 0)
                framesBefore = Headless.framesPresented - 1;
        };
        EXPECT_EQ(RunProgram("window", "background"), -1) << c.what;
        EXPECT_EQ(Headless.framesPresented - framesBefore, c.framesWaited) << c.what;
        EXPECT_EQ(InputState.MouseButtons, 0u) << c.what;
    }
}

TEST(Startup, EscapeWhileLoadingQuitsAtTheNextFrame)
{
    DiskFolder folder;
    HeadlessPostAt(2, WM_KEYDOWN, VK_ESCAPE, 0);  // shown after the cursor map
    EXPECT_EQ(RunProgram("window", ""), 1);
    EXPECT_TRUE(Headless.boxes.empty());
    EXPECT_EQ(Steps, (std::vector<std::string>{"archive", "display", "loading", "cursormap",
                                               "shutdown audio", "shutdown display",
                                               "shutdown library file"}));
}

TEST(Startup, ClosingTheWindowQuitsWithoutABox)
{
    DiskFolder folder;
    // the close arrives in the pump after the logo; the quit message it posts is taken
    // by the same pump, so the backdrop is never loaded
    HeadlessPostAt(4, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunProgram("window", ""), 1);
    EXPECT_TRUE(Headless.boxes.empty());
    ASSERT_GE(Steps.size(), 7u);
    EXPECT_EQ(Steps[5], "logo");
    EXPECT_EQ(Steps[6], "shutdown audio");
}
