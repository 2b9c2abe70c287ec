// One whole run of the disk with its real data and the real audio library on SDL's
// dummy output: the click on the loading picture, a click on every row in turn (each
// switch releases the last track and loads the next, the MP3 row as a stream), back
// to the first, then Escape. scripts/valgrind-run.sh runs this under memcheck.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/support/loadingclick.h"
#include "tests/support/testsupport.h"

namespace {

bool InClickWait, InFrameLoop;
void NoteStep(const char* step)
{
    if (strcmp(step, "clickwait") == 0) InClickWait = true;
    if (strcmp(step, "frameloop") == 0) InFrameLoop = true;
}

int RowY(int r) { return 104 + 22 * r + 10; }

struct FrameLimitReached {};

}  // namespace

TEST(WholeRun, EveryRowInTurnThenEscape)
{
    ScratchFolder folder;
    std::filesystem::copy_file(DataPath("plenrow.pak"), "plenrow.pak");
    std::string temp = folder.path + "/tmp";
    mkdir(temp.c_str(), 0700);
    setenv("TMPDIR", temp.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    HeadlessReset();
    Headless.resources["BASS_DLL"] = ReadFile(AUDIOLIB_FILE);

    // Two frames a row: pressed after the first, released after the second.
    const std::vector<int> order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
    std::vector<int> played;
    int loopFrames = 0;
    LoadingClick loadingClick;
    ShellTraceHook = NoteStep;
    Headless.presentHook = [&](int frame) {
        if (frame > 400) throw FrameLimitReached{};
        if (!InFrameLoop) {
            loadingClick.Step(InClickWait);
            return;
        }
        if (played.empty() || played.back() != CurrentTrack) played.push_back(CurrentTrack);
        size_t step = size_t(loopFrames) / 2;
        if (step < order.size()) {
            int y = RowY(order[step]);
            if (loopFrames % 2 == 0) HeadlessMouse(WM_LBUTTONDOWN, MK_LBUTTON, 100, y);
            else HeadlessMouse(WM_LBUTTONUP, 0, 100, y);
        } else if (step == order.size() + 1) {
            HeadlessPost(WM_KEYDOWN, VK_ESCAPE, 0);
        }
        loopFrames++;
    };
    int code = -1;
    try {
        ProgramEntry("window");
    } catch (const HeadlessExit& exit) {
        code = exit.code;
    }
    Headless.presentHook = nullptr;
    ShellTraceHook = nullptr;

    EXPECT_EQ(code, 1);
    EXPECT_TRUE(Headless.boxes.empty()) << Headless.boxes.front().text;
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
    // the library's private file is gone with the program
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}
