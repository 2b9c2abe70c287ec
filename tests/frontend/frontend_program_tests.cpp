// The whole program on the headless backend with the disk's data: start-up, the click
// on the loading picture, then scripted input frame by frame. The music goes to the
// recording stand-in audio library, so each load shows in its log with the bytes it got.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/memfile.h"
#include "display/display.h"
#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/images.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/frontend/picturefiles.h"
#include "tests/frontend/png.h"
#include "tests/support/loadingclick.h"
#include "tests/support/testsupport.h"

namespace {

struct Input {
    uint32_t message;
    uintptr_t buttons;  // wParam: the MK_ flags, or the key for WM_KEYDOWN
    int x, y;
};

struct FrameSeen {
    int track;                      // CurrentTrack when the frame was presented
    std::vector<uint32_t> pixels;   // the presented frame
    size_t cursorCalls;             // Headless.cursorCalls.size() after it
};

constexpr int FrameW = 512, FrameH = 384;
int RowY(int r) { return 104 + 22 * r + 10; }

std::vector<std::string> ShellSteps;
size_t CursorCallsAtLoop;  // Headless.cursorCalls.size() when the frame loop began
void RecordStep(const char* step)
{
    ShellSteps.push_back(step);
    if (ShellSteps.back() == "frameloop") CursorCallsAtLoop = Headless.cursorCalls.size();
}
bool Reached(const char* step) { return !ShellSteps.empty() && ShellSteps.back() == step; }

uint32_t AddSaturated(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

std::string Hash(const uint8_t* bytes, uint32_t size)
{
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * 16777619u;
    char digits[9];
    snprintf(digits, sizeof digits, "%08x", hash);
    return digits;
}

struct Program : ::testing::Test {
    ScratchFolder folder;
    std::string log = folder.path + "/calls.log";
    std::vector<FrameSeen> frames;

    void SetUp() override
    {
        std::filesystem::copy_file(DataPath("plenrow.pak"), "plenrow.pak");
        std::string temp = folder.path + "/tmp";
        std::filesystem::create_directory(temp);
        SetTempFolder(temp);
        SetEnvironment("FAKEAUDIO_LOG", log);
        UnsetEnvironment("FAKEAUDIO_SWITCHES");
        HeadlessReset();
        Headless.resources["BASS_DLL"] = ReadFile(FAKEAUDIO_FILE);
    }

    static void Post(const Input& input)
    {
        if (input.message == WM_KEYDOWN)
            HeadlessPost(WM_KEYDOWN, input.buttons, 0);
        else
            HeadlessMouse(input.message, input.buttons, input.x, input.y);
    }

    // Runs the program: a click at (480, 20) ends the click wait, then after loop
    // frame k the input script[k] is delivered (seen by frame k + 1), and after the
    // last the program is ended with Escape. beforeFrame(k), when given, runs after
    // frame k - 1 is presented, so frame k is composed after it. Returns the exit code.
    int Run(const char* commandLine, const std::vector<std::vector<Input>>& script,
            std::function<void(int)> beforeFrame = nullptr)
    {
        ShellSteps.clear();
        ShellTraceHook = RecordStep;
        LoadingClick loadingClick;
        Headless.presentHook = [&](int) {
            if (!Reached("frameloop")) {
                loadingClick.Step(Reached("clickwait"));
                return;
            }
            frames.push_back({CurrentTrack, Headless.lastFrame, Headless.cursorCalls.size()});
            size_t k = frames.size() - 1;
            if (k >= script.size()) {
                HeadlessPost(WM_KEYDOWN, VK_ESCAPE, 0);
                return;
            }
            for (const Input& input : script[k]) Post(input);
            if (beforeFrame) beforeFrame(int(k + 1));
        };
        int code = -1;
        try {
            ProgramEntry(commandLine);
        } catch (const HeadlessExit& exit) {
            code = exit.code;
        }
        Headless.presentHook = nullptr;
        ShellTraceHook = nullptr;
        return code;
    }

    // The calls the audio library got, one line each: the name, then the arguments.
    std::vector<std::string> AudioLines() const { return ReadLines(log); }

    // The byte hash of every module or stream loaded, in order.
    std::vector<std::string> Loads() const
    {
        std::vector<std::string> loads;
        for (const std::string& line : AudioLines())
            if (line.rfind("MusicLoad 1 ", 0) == 0 || line.rfind("StreamCreateFile 1 ", 0) == 0)
                loads.push_back(line.substr(line.find(" 1 ") + 3, 8));
        return loads;
    }

    static std::string FileHash(const char* name)
    {
        MemFile file = OpenMemFile(name);
        std::string hash = Hash(file.data, file.size);
        CloseMemFile(&file);
        return hash;
    }

    static std::vector<uint32_t> Picture(const char* name)
    {
        uint32_t* pixels = LoadImage(name);
        std::vector<uint32_t> copy(pixels, pixels + size_t(LastImageWidth) * LastImageHeight);
        free(pixels);
        return copy;
    }

    // The background with the caption of row r added, as the menu steps leave a frame.
    static std::vector<uint32_t> BackgroundAndCaption(const std::vector<uint32_t>& background, int r)
    {
        std::vector<uint32_t> frame = background;
        const Image* caption = TrackTable[r].caption;
        for (int y = 0; y < caption->height; y++)
            for (int x = 0; x < caption->width; x++)
                if (221 + x < FrameW && 91 + y < FrameH) {
                    uint32_t& p = frame[size_t(91 + y) * FrameW + 221 + x];
                    p = AddSaturated(p, caption->pixels[size_t(y) * caption->width + x]);
                }
        return frame;
    }

    // Pixels of the rectangle [x0, x1) x [y0, y1) where a and b differ.
    static int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1,
                           int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) count += a[size_t(y) * FrameW + x] != b[size_t(y) * FrameW + x];
        return count;
    }
};

TEST_F(Program, FirstFrameStartsTheFirstTrackUnderTheWaitCursor)
{
    ASSERT_EQ(Run("window", {}), 1);
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames[0].track, 0);
    // The mouse rests outside every zone: the arrow, then the wait cursor around the
    // load, then the arrow again.
    std::vector<std::string> calls(Headless.cursorCalls.begin() + long(CursorCallsAtLoop),
                                   Headless.cursorCalls.begin() + long(frames[0].cursorCalls));
    EXPECT_EQ(calls, (std::vector<std::string>{"arrow", "wait", "arrow"}));
    EXPECT_EQ(Loads(), std::vector<std::string>{FileHash("tune01.it")});
}

TEST_F(Program, AClickOnEachRowSwitchesInThatFrameAndShowsItsCaption)
{
    // Press on a row after frame 2k, release after frame 2k + 1: frame 2k + 1 switches.
    const std::vector<int> order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
    std::vector<std::vector<Input>> script;
    for (int r : order) {
        script.push_back({{WM_LBUTTONDOWN, MK_LBUTTON, 100, RowY(r)}});
        script.push_back({{WM_LBUTTONUP, 0, 100, RowY(r)}});
    }
    ASSERT_EQ(Run("window noeffect", script), 1);
    ASSERT_EQ(frames.size(), script.size() + 1);

    std::vector<uint32_t> background = Picture("bg2.jpg");
    std::vector<std::string> loads = {FileHash("tune01.it")};
    for (size_t i = 0; i < order.size(); i++) {
        int r = order[i], previous = i == 0 ? 0 : order[i - 1];
        const FrameSeen& before = frames[2 * i];
        const FrameSeen& after = frames[2 * i + 1];
        EXPECT_EQ(before.track, previous);
        EXPECT_EQ(after.track, r) << "row " << r;
        // The frame of the switch shows the new caption over the background (the
        // rows below the logo; "noeffect" leaves the rest as it is).
        std::vector<uint32_t> want = BackgroundAndCaption(background, r);
        EXPECT_EQ(Differences(after.pixels, want, 0, 80, FrameW, FrameH), 0) << "row " << r;
        loads.push_back(FileHash(TrackTable[r].musicFile));
    }
    EXPECT_EQ(Loads(), loads);
}

// A tap (a press and its release handled in the same pump, as a touchpad or a quick
// click gives them) switches in the next frame, to the row pressed on, even when the
// mouse has moved away from it in the same pump.
TEST_F(Program, ATapOnARowSwitchesInTheNextFrame)
{
    const std::vector<int> order = {4, 8, 2, 10};
    std::vector<std::vector<Input>> script;
    for (int r : order) {
        script.push_back({{WM_LBUTTONDOWN, MK_LBUTTON, 100, RowY(r)}, {WM_LBUTTONUP, 0, 100, RowY(r)}});
        script.push_back({});
    }
    script.push_back({{WM_LBUTTONDOWN, MK_LBUTTON, 100, RowY(6)},
                      {WM_LBUTTONUP, 0, 100, RowY(6)},
                      {WM_MOUSEMOVE, 0, 400, 300}});
    script.push_back({});
    ASSERT_EQ(Run("window noeffect", script), 1);
    ASSERT_EQ(frames.size(), script.size() + 1);
    std::vector<uint32_t> background = Picture("bg2.jpg");
    std::vector<std::string> loads = {FileHash("tune01.it")};
    for (size_t i = 0; i < order.size(); i++) {
        int r = order[i];
        EXPECT_EQ(frames[2 * i + 1].track, r) << "row " << r;
        EXPECT_EQ(frames[2 * i + 2].track, r) << "row " << r;
        EXPECT_EQ(Differences(frames[2 * i + 1].pixels, BackgroundAndCaption(background, r), 0, 80, FrameW, FrameH),
                  0)
            << "row " << r;
        loads.push_back(FileHash(TrackTable[r].musicFile));
    }
    EXPECT_EQ(frames[2 * order.size() + 1].track, 6);
    loads.push_back(FileHash(TrackTable[6].musicFile));
    EXPECT_EQ(Loads(), loads);
}

TEST_F(Program, PlayingRowModifiedClicksAndTheRightButtonSelectNothing)
{
    std::vector<std::vector<Input>> script = {
        {{WM_LBUTTONDOWN, MK_LBUTTON, 100, RowY(0)}},               {{WM_LBUTTONUP, 0, 100, RowY(0)}},
        {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 100, RowY(3)}},    {{WM_LBUTTONUP, MK_SHIFT, 100, RowY(3)}},
        {{WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 100, RowY(4)}},  {{WM_LBUTTONUP, MK_CONTROL, 100, RowY(4)}},
        {{WM_RBUTTONDOWN, MK_RBUTTON, 100, RowY(5)}},               {{WM_RBUTTONUP, 0, 100, RowY(5)}},
        {{WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 100, RowY(6)}},    {{WM_MOUSEMOVE, 0, 100, RowY(6)}},
        {{WM_MOUSEMOVE, MK_RBUTTON, 100, RowY(7)}},                 {{WM_MOUSEMOVE, 0, 100, RowY(7)}},
        // the same as taps, press and release in one pump
        {{WM_LBUTTONDOWN, MK_LBUTTON, 100, RowY(0)}, {WM_LBUTTONUP, 0, 100, RowY(0)}},
        {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 100, RowY(3)}, {WM_LBUTTONUP, MK_SHIFT, 100, RowY(3)}},
        {{WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 100, RowY(4)}, {WM_LBUTTONUP, MK_CONTROL, 100, RowY(4)}},
        {{WM_RBUTTONDOWN, MK_RBUTTON, 100, RowY(5)}, {WM_RBUTTONUP, 0, 100, RowY(5)}, {WM_MOUSEMOVE, 0, 100, RowY(5)}},
        {},
    };
    ASSERT_EQ(Run("window", script), 1);
    for (const FrameSeen& frame : frames) EXPECT_EQ(frame.track, 0);
    EXPECT_EQ(Loads(), std::vector<std::string>{FileHash("tune01.it")});
    int waits = 0;
    for (const std::string& call : Headless.cursorCalls) waits += call == "wait";
    EXPECT_EQ(waits, 2) << "the loading phase and the first track only";
}

TEST_F(Program, DraggingOverTheRowsSwitchesToEach)
{
    std::vector<std::vector<Input>> script = {{{WM_LBUTTONDOWN, MK_LBUTTON, 100, RowY(0)}}};
    for (int y = RowY(0); y <= 343; y += 11) script.push_back({{WM_MOUSEMOVE, MK_LBUTTON, 100, y}});
    script.push_back({{WM_LBUTTONUP, 0, 100, 343}});
    ASSERT_EQ(Run("window noeffect", script), 1);
    std::vector<int> played;
    for (const FrameSeen& frame : frames)
        if (played.empty() || played.back() != frame.track) played.push_back(frame.track);
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Loads().size(), 11u);
}

TEST_F(Program, NoeffectLeavesTheBackdropAreaAsBackgroundAndCaption)
{
    ASSERT_EQ(Run("window noeffect", {{}}), 1);
    std::vector<uint32_t> plain = frames.back().pixels;
    std::vector<uint32_t> want = BackgroundAndCaption(Picture("bg2.jpg"), 0);
    EXPECT_EQ(Differences(plain, want, 256, 92, FrameW, FrameH), 0);
    EXPECT_EQ(Differences(plain, want, 0, 80, FrameW, FrameH), 0);
}

TEST_F(Program, TheBackdropIsDrawnOnlyIntoTheLowerRight)
{
    ASSERT_EQ(Run("window", {{}}), 1);
    std::vector<uint32_t> drawn = frames.back().pixels;
    std::vector<uint32_t> want = BackgroundAndCaption(Picture("bg2.jpg"), 0);
    EXPECT_GT(Differences(drawn, want, 256, 92, FrameW, FrameH), 256 * 292 / 4);
    EXPECT_EQ(Differences(drawn, want, 0, 80, 256, FrameH), 0);
    EXPECT_EQ(Differences(drawn, want, 0, 80, FrameW, 92), 0);
}

// Golden frames: whole frames at fixed times. PLENROW_UPDATE_GOLDEN=1 writes them
// anew into tests/golden/ (see tests/golden/README.md); otherwise a frame that differs
// is written beside the build's tests as golden-actual/<name>.png for a look.
// inLine: the backdrop rendered on the frame loop's thread instead of the helpers'; the
// frame must be the same bytes.
struct GoldenCase {
    int32_t ticks;
    bool noeffect, inLine;
};
void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.ticks << (c.noeffect ? " noeffect" : "") << (c.inLine ? " in line" : "");
}
struct Golden : Program, ::testing::WithParamInterface<GoldenCase> {};

TEST_P(Golden, FrameMatchesItsPicture)
{
    auto [ticks, noeffect, inLine] = GetParam();
    std::string name = "frame_" + std::to_string(ticks) + (noeffect ? "_noeffect" : "");
    if (inLine) BackdropHelpers = 0;
    ASSERT_EQ(Run(noeffect ? "window noeffect" : "window", {{}},
                  [&](int frame) {
                      if (frame == 1) Headless.milliseconds = TimerStart + uint32_t(ticks) / 4;
                  }),
              1);
    ASSERT_EQ(frames.size(), 2u);
    const std::vector<uint32_t>& frame = frames[1].pixels;
    ASSERT_EQ(frame.size(), size_t(FrameW) * FrameH);

    std::string golden = SourcePath("tests/golden/" + name + ".png");
    if (getenv("PLENROW_UPDATE_GOLDEN") && !inLine) {
        ASSERT_TRUE(WritePng(golden, FrameW, FrameH, frame)) << golden;
        return;
    }
    int w = 0, h = 0;
    std::vector<uint32_t> want;
    std::string error;
    ASSERT_TRUE(ReadPng(golden, &w, &h, &want, &error)) << error;
    ASSERT_EQ(w, FrameW);
    ASSERT_EQ(h, FrameH);
    int differences = Differences(frame, want, 0, 0, FrameW, FrameH);
    if (differences) {
        std::filesystem::create_directories(BuildPath("tests/golden-actual"));
        WritePng(BuildPath("tests/golden-actual/" + name + ".png"), FrameW, FrameH, frame);
    }
    EXPECT_EQ(differences, 0) << name << ": see " << BuildPath("tests/golden-actual/" + name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Times, Golden,
                         ::testing::Values(GoldenCase{0, false, false}, GoldenCase{40000, false, false},
                                           GoldenCase{1234568, false, false}, GoldenCase{0, true, false},
                                           GoldenCase{40000, true, false}, GoldenCase{1234568, true, false},
                                           GoldenCase{0, false, true}, GoldenCase{40000, false, true},
                                           GoldenCase{1234568, false, true}),
                         [](const auto& test) {
                             const GoldenCase& c = test.param;
                             return "Tick" + std::to_string(c.ticks) + (c.noeffect ? "Noeffect" : "") +
                                    (c.inLine ? "InLine" : "");
                         });

// A picture of the wrong size, placed as a plain file, ends the program with its
// message before anything reads outside it.
struct WrongSize {
    const char* name;
    std::function<void()> write;
    const char* text;
};

struct WrongPicture : Program, ::testing::WithParamInterface<int> {};

const WrongSize WrongSizes[] = {
    {"loading", [] { WritePcx("loading.pcx", 512, 383); },
     "error: loading.pcx is 512 x 383 pixels; it must be 512 x 384\n"},
    {"background", [] { WriteJpeg("bg2.jpg", 640, 480); },
     "error: bg2.jpg is 640 x 480 pixels; it must be 512 x 384\n"},
    {"cursormap", [] { WritePcx("curmap.pcx", 256, 384); },
     "error: curmap.pcx is 256 x 384 pixels; it must be 512 x 384\n"},
    {"strip", [] { WritePcx("streep.pcx", 255, 1); },
     "error: streep.pcx is 255 x 1 pixels (255); it needs at least 256 pixels\n"},
    {"logo", [] { WriteJpeg("plenrow.jpg", 405, 58); },
     "error: plenrow.jpg is 405 x 58 pixels; it must be 405 x 59\n"},
    {"texture", [] { WriteJpeg("tex2.jpg", 128, 128); },
     "error: tex2.jpg is 128 x 128 pixels; it must be 256 x 256\n"},
    {"alpha", [] { WriteRaw("alpha.raw", 256 * 291); },
     "error: alpha.raw holds 74496 bytes; it needs at least 74752\n"},
};

TEST_P(WrongPicture, EndsWithItsMessage)
{
    const WrongSize& c = WrongSizes[GetParam()];
    c.write();
    EXPECT_EQ(Run("window", {}), 1);
    ASSERT_FALSE(Headless.boxes.empty());
    EXPECT_EQ(Headless.boxes.back().text, c.text);
    EXPECT_EQ(Headless.boxes.back().caption, "error");
    EXPECT_TRUE(frames.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, WrongPicture, ::testing::Range(0, int(std::size(WrongSizes))),
                         [](const auto& test) { return std::string(WrongSizes[test.param].name); });

}  // namespace
