// The whole program on the headless backend with the disk's data: start-up, the click
// on the loading picture, then scripted input frame by frame. The music goes to the
// recording stand-in audio library, so each load shows in its log with the bytes it got.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/memfile.h"
#include "display/display.h"
#include "frontend/frontend.h"
#include "frontend/indicatorart.h"
#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "images/pixels_internal.h"
#include "platform/headless/headless.h"
#include "renderer/renderer.h"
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
        if (input.message == WM_KEYDOWN || input.message == WM_MOUSEWHEEL)
            HeadlessPost(input.message, input.buttons, 0);
        else if (input.message == WM_APPCOMMAND)
            HeadlessPost(input.message, 0, intptr_t(input.buttons) << 16);
        else
            HeadlessMouse(input.message, input.buttons, input.x, input.y);
    }

    // When set, it stands in for the click on the loading picture: called after every
    // frame of the loading phase with whether the click wait has begun.
    std::function<void(bool inClickWait)> loading;
    int loadingFrames = 0;  // frames shown before the frame loop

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
                loadingFrames++;
                if (loading) loading(Reached("clickwait"));
                else loadingClick.Step(Reached("clickwait"));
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

    // The lines of the calls named, in order.
    std::vector<std::string> AudioLinesOf(std::vector<std::string> names) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : AudioLines())
            for (const std::string& name : names)
                if (line.substr(0, line.find(' ')) == name) lines.push_back(line);
        return lines;
    }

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

// The disk's own logo and strip at every phase, through each path and through the
// dispatch: the plain twin's bytes over the background picture and over black.
TEST_F(Program, TheLogoIsTheSameBytesOnEveryPath)
{
    OpenArchive("plenrow.pak");
    BuildFadeTable();
    SetDrawTarget(FrameW, FrameH, RowOffsetCount);
    LoadLogo();
    for (const std::vector<uint32_t>& background : {Picture("bg2.jpg"), std::vector<uint32_t>(FrameW * FrameH)}) {
        for (int phase = 0; phase < 256; phase++) {
            uint32_t rows[LogoHeight];
            LogoRowColours(phase, rows);
            std::vector<uint32_t> plain = background;
            BlitAddFadedVia(PixelPaths[0], 54, 21, LogoWidth, LogoHeight, LogoShade, rows, plain.data());
            for (const PixelPath& path : PixelPaths) {
                if (path.needsAvx2 && !CpuHasAvx2()) continue;
                std::vector<uint32_t> drawn = background;
                BlitAddFadedVia(path, 54, 21, LogoWidth, LogoHeight, LogoShade, rows, drawn.data());
                ASSERT_EQ(Differences(drawn, plain, 0, 0, FrameW, FrameH), 0) << path.name << " phase " << phase;
            }
            std::vector<uint32_t> drawn = background;
            DrawLogoAtPhase(phase, drawn.data());
            ASSERT_EQ(Differences(drawn, plain, 0, 0, FrameW, FrameH), 0) << "dispatched, phase " << phase;
        }
    }
}

// Golden frames: whole frames at fixed times. PLENROW_UPDATE_GOLDEN=1 writes them
// anew into tests/golden/ (see tests/golden/README.md); otherwise a frame that differs
// is written beside the build's tests as golden-actual/<name>.png for a look.
// inLine: the frame drawn on the frame loop's thread alone instead of beside three
// helpers; it must be the same bytes.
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
    const int helpers = FrameHelpers;
    FrameHelpers = inLine ? 0 : 3;
    const int code = Run(noeffect ? "window noeffect" : "window", {{}}, [&](int frame) {
        if (frame == 1) Headless.milliseconds = TimerStart + uint32_t(ticks) / 4;
    });
    FrameHelpers = helpers;
    ASSERT_EQ(code, 1);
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


// ---------------------------------------------------------------------------
// The player's keys, the wheel and the desktop's player controls

Input Key(uintptr_t key) { return {WM_KEYDOWN, key, 0, 0}; }
Input Wheel(int notches) { return {WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(notches * WHEEL_DELTA))) << 16, 0, 0}; }

// Every key that picks a track switches in the next frame, as a click on its row
// does, and the frame shows that row's caption; the playing row's key does nothing.
TEST_F(Program, TheKeysPickTracksInTheNextFrame)
{
    struct Step {
        uintptr_t key;
        int track;  // playing after the key
    } steps[] = {
        {VK_DOWN, 1}, {VK_RIGHT, 2}, {VK_NEXT, 3}, {VK_UP, 2}, {VK_LEFT, 1}, {VK_PRIOR, 0},
        {VK_PRIOR, 10}, {VK_DOWN, 0}, {VK_END, 10}, {VK_HOME, 0}, {'5', 4}, {'0', 9}, {'9', 8},
        {VK_NUMPAD0 + 1, 0}, {'1', 0}, {VK_MEDIA_NEXT_TRACK, 1}, {VK_MEDIA_PREV_TRACK, 0},
        {'X', 0}, {VK_RETURN, 0},
    };
    std::vector<std::vector<Input>> script;
    for (const Step& step : steps) script.push_back({Key(step.key)});
    ASSERT_EQ(Run("window noeffect", script), 1);
    ASSERT_EQ(frames.size(), script.size() + 1);
    std::vector<uint32_t> background = Picture("bg2.jpg");
    std::vector<std::string> loads = {FileHash("tune01.it")};
    int playing = 0;
    for (size_t k = 0; k < std::size(steps); k++) {
        const Step& step = steps[k];
        EXPECT_EQ(frames[k].track, playing) << "key " << step.key << ": not before the next frame";
        EXPECT_EQ(frames[k + 1].track, step.track) << "key " << step.key;
        EXPECT_EQ(Differences(frames[k + 1].pixels, BackgroundAndCaption(background, step.track), 0, 80, FrameW,
                              FrameH),
                  0)
            << "key " << step.key;
        if (step.track != playing) loads.push_back(FileHash(TrackTable[step.track].musicFile));
        playing = step.track;
    }
    EXPECT_EQ(Loads(), loads);
}

// The volume goes through the library in steps of 5, from the keys and the wheel; M
// mutes and unmutes; a switch sets the library up anew and the volume again. Nothing
// is sent while the volume is the full one of a new output.
TEST_F(Program, VolumeAndMuteHoldAcrossSwitches)
{
    std::vector<std::vector<Input>> script = {
        {Key(VK_OEM_MINUS), Key(VK_SUBTRACT), Key(VK_OEM_MINUS)},  // 85
        {Wheel(1)},                                               // 90
        {Key(VK_DOWN)},                                           // a switch: 90 again
        {Key('M')},                                               // 0
        {Key(VK_END)},                                            // a switch: 0 again
        {Key('M'), Wheel(-2)},                                    // 90, 80
        {Key(VK_OEM_PLUS), Key(VK_ADD), Key(VK_OEM_PLUS), Key(VK_ADD), Wheel(3)},  // 100 at most
        {Key(VK_HOME)},                                           // full: nothing to set
    };
    ASSERT_EQ(Run("window noeffect", script), 1);
    std::vector<std::string> want = {
        "Init -1 44100 0", "SetVolume 95", "SetVolume 90", "SetVolume 85", "SetVolume 90",
        "Init -1 44100 0", "SetVolume 90", "SetVolume 0", "Init -1 44100 0", "SetVolume 0",
        "SetVolume 90", "SetVolume 80", "SetVolume 85", "SetVolume 90", "SetVolume 95",
        "SetVolume 100", "SetVolume 100", "Init -1 44100 0",
    };
    std::vector<std::string> got;
    for (const std::string& line : AudioLinesOf({"Init", "SetVolume"}))
        got.push_back(line.rfind("Init", 0) == 0 ? line.substr(0, line.rfind(' ')) : line);  // no window pointer
    EXPECT_EQ(got, want);
    EXPECT_EQ(frames.back().track, 0);
}

// The desktop's controls on the session bus: each request is done in the frame that
// serves it; a paused or stopped player stays so through their switches; Stop then
// Play starts the track anew; every change is published once.
TEST_F(Program, TheDesktopsControlsActInTheFrameThatServesThem)
{
    Headless.playerBus = true;
    std::map<int, std::vector<std::pair<uint32_t, int32_t>>> requests = {
        {2, {{PlayerNext, 0}}},
        {3, {{PlayerPause, 0}}},
        {4, {{PlayerNext, 0}}},
        {5, {{PlayerPlay, 0}}},
        {6, {{PlayerSetVolume, 40}}},
        {7, {{PlayerStop, 0}}},
        {8, {{PlayerPrevious, 0}}},
        {9, {{PlayerPlayPause, 0}}},
        {10, {{PlayerPlayPause, 0}, {PlayerPlayPause, 0}}},
    };
    std::vector<std::vector<Input>> script(12);
    script[10] = {Key(VK_DOWN)};  // a key while paused: the picked track plays
    ASSERT_EQ(Run("window noeffect", script, [&](int k) {
                  for (auto request : requests[k]) Headless.playerRequests.push_back(request);
              }),
              1);
    EXPECT_STREQ(Headless.playerIdentity.busName, "org.mpris.MediaPlayer2.plenrow");
    EXPECT_STREQ(Headless.playerIdentity.identity, "Plenrow");
    // the installed desktop entry's name, so that the controls find its icon and name
    EXPECT_STREQ(Headless.playerIdentity.desktopEntry, "invalid.voskar.plenrow");
    EXPECT_TRUE(FileExists(SourcePath(std::string("dist/") + Headless.playerIdentity.desktopEntry + ".desktop")));
    EXPECT_GE(Headless.playerServes, int(frames.size()));
    EXPECT_EQ(frames[1].track, 0);
    EXPECT_EQ(frames[2].track, 1);
    EXPECT_EQ(frames[4].track, 2);
    EXPECT_EQ(frames[8].track, 1);
    EXPECT_EQ(frames[11].track, 2);

    struct Seen {
        int32_t playback, volume, track;
        std::string title;
        int64_t length;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const PlayerStatus& s : Headless.playerStatuses)
        seen.push_back({s.playback, s.volume, s.trackNumber, s.title, s.lengthUs});
    const int64_t Length = 90000000;  // what the stand-in library tells of every module
    std::vector<Seen> want = {
        {PlaybackStopped, 100, 0, "", -1},                  // the loading picture: nothing plays yet
        {PlaybackPlaying, 100, 1, "Neon Avenue", Length},
        {PlaybackPlaying, 100, 2, "Slow Orbit", Length},
        {PlaybackPaused, 100, 2, "Slow Orbit", Length},
        {PlaybackPaused, 100, 3, "Iron Circuit", Length},   // still paused
        {PlaybackPlaying, 100, 3, "Iron Circuit", Length},
        {PlaybackPlaying, 40, 3, "Iron Circuit", Length},
        {PlaybackStopped, 40, 3, "Iron Circuit", Length},
        {PlaybackStopped, 40, 2, "Slow Orbit", Length},     // still stopped
        {PlaybackPlaying, 40, 2, "Slow Orbit", Length},     // from where it was held: its start
        // two requests in one frame: paused and playing again, nothing to tell
        {PlaybackPlaying, 40, 3, "Iron Circuit", Length},
    };
    EXPECT_EQ(seen, want);
    // The held switches set the library up paused; the key's switch does not.
    std::vector<std::string> calls;
    for (const std::string& line : AudioLinesOf({"Init", "Pause", "Resume", "SetVolume", "MusicPlay"}))
        calls.push_back(line.substr(0, line.find(' ')) + (line.rfind("SetVolume", 0) == 0 ? line.substr(9) : ""));
    std::vector<std::string> wantCalls = {
        "Init", "MusicPlay",                        // row 0
        "Init", "MusicPlay",                        // Next: row 1
        "Pause",                                    // Pause
        "Init", "Pause", "MusicPlay",               // Next while paused: row 2, held
        "Resume",                                   // Play
        "SetVolume 40",                             // Volume
        "Pause",                                    // Stop
        "Init", "SetVolume 40", "Pause", "MusicPlay",  // Previous while stopped: row 1, held
        "Resume",                                   // Play (it is at its start)
        "Pause", "Resume",                          // PlayPause twice... and then
        "Init", "SetVolume 40", "MusicPlay",        // the key plays row 2
    };
    EXPECT_EQ(calls, wantCalls);
}

// Stop and then Play sets the track up anew from its start; a track that ends by itself
// (the stream) stops the player; Play then starts it again. Quit ends the program.
TEST_F(Program, StopAndTheStreamsEndStopTheTrackAndPlayStartsItAnew)
{
    Headless.playerBus = true;
    Headless.msPerPresent = 50;
    SetEnvironment("FAKEAUDIO_SWITCHES", "stream-ended=0x2ff");  // every stream has ended
    std::map<int, std::vector<std::pair<uint32_t, int32_t>>> requests = {
        {2, {{PlayerStop, 0}}}, {3, {{PlayerPlay, 0}}}, {12, {{PlayerPlay, 0}}}, {20, {{PlayerQuit, 0}}},
    };
    std::vector<std::vector<Input>> script(30);
    script[4] = {Key('9')};   // the stream
    script[16] = {Key('9')};  // its key, once it has ended again: as a click on its row, it plays again
    ASSERT_EQ(Run("window noeffect", script, [&](int k) {
                  for (auto request : requests[k]) Headless.playerRequests.push_back(request);
              }),
              1);
    EXPECT_EQ(frames.size(), 20u);  // Quit ended it in the frame that served it
    std::vector<std::string> loads = {FileHash("tune01.it"), FileHash("tune01.it"), FileHash("tune09.mp3"),
                                      FileHash("tune09.mp3"), FileHash("tune09.mp3")};
    EXPECT_EQ(Loads(), loads);
    std::vector<std::pair<int32_t, int32_t>> seen;  // playback, track
    for (const PlayerStatus& s : Headless.playerStatuses) {
        seen.push_back({s.playback, s.trackNumber});
        if (s.trackNumber == 9) {
            EXPECT_EQ(s.lengthUs, -1);  // the stand-in's streams do not tell
        }
    }
    std::vector<std::pair<int32_t, int32_t>> want = {
        {PlaybackStopped, 0},                                              // the loading picture
        {PlaybackPlaying, 1}, {PlaybackStopped, 1}, {PlaybackPlaying, 1},  // Stop, Play: set up anew
        {PlaybackPlaying, 9}, {PlaybackStopped, 9},                        // the stream ends
        {PlaybackPlaying, 9}, {PlaybackStopped, 9},                        // Play: again from its start
        {PlaybackPlaying, 9}, {PlaybackStopped, 9},                        // its key: again
    };
    EXPECT_EQ(seen, want);
}

// A frame that sets a track up (the first one, a click on another row, Play after Stop)
// poses its backdrop after the set-up, which takes a while: the clock moves 700 ms while
// the wait cursor shows and stands still otherwise, so the backdrop's pose must change in
// exactly the frames that set a track up, and in no frame after one.
struct SwitchCase {
    const char* name;
    int frame;                // the frame whose input or request sets the track up
    std::vector<Input> input;
    uint32_t request;         // a desktop player's request, else 0
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }
struct SwitchFrame : Program, ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchFrame, PosesTheBackdropAfterTheTracksSetUp)
{
    const SwitchCase& c = GetParam();
    Headless.playerBus = true;
    std::vector<size_t> setUps;  // the frames that set a track up
    Headless.cursorHook = [&](const char* cursor) {
        if (!Reached("frameloop") || strcmp(cursor, "wait") != 0) return;
        setUps.push_back(frames.size());
        Headless.milliseconds += 700;
    };
    std::vector<float> rolls;  // the backdrop camera's roll in each frame shown
    std::vector<std::vector<Input>> script(6);
    script[c.frame - 1] = c.input;
    ASSERT_EQ(Run("window", script,
                  [&](int k) {
                      rolls.push_back(BackdropScene->camera->roll);
                      if (k == 1 && c.request) Headless.playerRequests.push_back({PlayerStop, 0});
                      if (k == c.frame && c.request) Headless.playerRequests.push_back({c.request, 0});
                  }),
              1);
    Headless.cursorHook = nullptr;
    ASSERT_EQ(setUps, (std::vector<size_t>{0, size_t(c.frame)}));
    ASSERT_EQ(rolls.size(), script.size());
    for (size_t f = 1; f < rolls.size(); f++) {
        SCOPED_TRACE(f);
        const bool setUp = std::find(setUps.begin(), setUps.end(), f) != setUps.end();
        EXPECT_EQ(rolls[f] != rolls[f - 1], setUp);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchFrame,
    ::testing::Values(SwitchCase{"AClickOnAnotherRow", 3, {{WM_LBUTTONDOWN, MK_LBUTTON, 100, RowY(2)}}, 0},
                      SwitchCase{"PlayAfterStop", 3, {}, PlayerPlay}),
    [](const auto& test) { return std::string(test.param.name); });

// A library without pause (or the other calls beyond the table) still plays every
// track; Stop releases the sound, Play sets it up again; Pause does nothing.
TEST_F(Program, ALibraryThatCannotPauseIsStoppedByReleasingIt)
{
    Headless.playerBus = true;
    Headless.resources["BASS_DLL"] = ReadFile(FAKEAUDIO_TABLEONLY_FILE);
    std::map<int, std::vector<std::pair<uint32_t, int32_t>>> requests = {
        {2, {{PlayerPause, 0}}}, {3, {{PlayerStop, 0}}}, {4, {{PlayerNext, 0}}},
    };
    ASSERT_EQ(Run("window noeffect", std::vector<std::vector<Input>>(6), [&](int k) {
                  for (auto request : requests[k]) Headless.playerRequests.push_back(request);
              }),
              1);
    EXPECT_EQ(frames[5].track, 1);
    std::vector<int32_t> playback;
    for (const PlayerStatus& s : Headless.playerStatuses) {
        playback.push_back(s.playback);
        EXPECT_FALSE(s.canPause);
        EXPECT_EQ(s.lengthUs, -1);
    }
    // (stopped first: the loading picture)
    EXPECT_EQ(playback, (std::vector<int32_t>{PlaybackStopped, PlaybackPlaying, PlaybackStopped, PlaybackPlaying}));
    std::vector<std::string> calls;
    for (const std::string& line : AudioLinesOf({"Init", "Free", "MusicPlay"})) calls.push_back(line.substr(0, 4));
    EXPECT_EQ(calls, (std::vector<std::string>{"Init", "Musi", "Free", "Init", "Musi", "Free"}));
}

// Logging off or shutting the system down ends the disk as a quit does, inside the
// message: the music released, the library file deleted (on Windows the one file of
// the temporary folder while it plays), no box, exit code 1.
TEST_F(Program, TheSessionsEndEndsTheRunAsAQuitDoes)
{
    std::string temp = folder.path + "/tmp";
    auto files = [&] {
        return size_t(std::distance(std::filesystem::directory_iterator(temp), std::filesystem::directory_iterator()));
    };
    size_t whilePlaying = 0;
    ASSERT_EQ(Run("window noeffect log", std::vector<std::vector<Input>>(6), [&](int k) {
                  if (k != 2) return;
                  whilePlaying = files();
                  HeadlessPost(WM_ENDSESSION, 1, 0);
              }),
              1);
    EXPECT_EQ(frames.size(), 2u);
#ifdef _WIN32
    EXPECT_EQ(whilePlaying, 1u);
#else
    EXPECT_EQ(whilePlaying, 0u);  // a memory file
#endif
    EXPECT_EQ(files(), 0u);
    EXPECT_TRUE(Headless.boxes.empty());
    ASSERT_FALSE(AudioLines().empty());
    EXPECT_EQ(AudioLines().back(), "Free");
    std::vector<std::string> lines = ReadLines("log.txt");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "the session ends\r"), lines.end());
}

// Without a session bus the disk runs as ever; the log says so, once. No cover is
// written for controls that are not there.
TEST_F(Program, NoSessionBusIsOneLineOfTheLog)
{
    Headless.resources["COVER"] = {0xFF, 0xD8, 0xFF, 0xD9};
    std::filesystem::create_directory(folder.path + "/runtime");
    std::filesystem::permissions(folder.path + "/runtime", std::filesystem::perms::owner_all);
    SetEnvironment("XDG_RUNTIME_DIR", folder.path + "/runtime");
    ASSERT_EQ(Run("window noeffect log", {{Key(VK_DOWN)}, {}}), 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path + "/runtime"));
    EXPECT_EQ(frames.back().track, 1);
    std::vector<std::string> lines = ReadLines("log.txt");
    // (the log's lines end as text files of the window system do)
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "no desktop player controls: no session bus (headless)\r"), 1);
    EXPECT_TRUE(Headless.playerStatuses.empty());
}

// A burst of requests from the desktop's controls, beside keys that fill the queue too:
// no serve hands over more than the queue has room for, and every request is done, so
// 250 Next land 250 rows on and 1,001 PlayPause leave the disk paused.
TEST_F(Program, EveryRequestOfABurstIsDone)
{
    Headless.playerBus = true;
    std::vector<std::vector<Input>> script(40);
    script[2] = std::vector<Input>(40, Key(VK_VOLUME_MUTE));  // an even count: as it was
    ASSERT_EQ(Run("window noeffect", script,
                  [&](int k) {
                      if (k == 2) {
                          for (int i = 0; i < 250; i++) Headless.playerRequests.push_back({PlayerNext, 0});
                      }
                      if (k == 8) {
                          for (int i = 0; i < 1001; i++) Headless.playerRequests.push_back({PlayerPlayPause, 0});
                      }
                  }),
              1);
    EXPECT_TRUE(Headless.playerRequests.empty()) << Headless.playerRequests.size() << " requests were never served";
    for (int room : Headless.playerServeRooms) {
        EXPECT_GE(room, 0);
        EXPECT_LE(room, PlayerActionCapacity);
    }
    // the frame whose pump took the forty keys left room for 24 requests only
    EXPECT_NE(std::find(Headless.playerServeRooms.begin(), Headless.playerServeRooms.end(), PlayerActionCapacity - 40),
              Headless.playerServeRooms.end());
    EXPECT_EQ(frames.back().track, 250 % TrackCount);
    ASSERT_FALSE(Headless.playerStatuses.empty());
    EXPECT_EQ(Headless.playerStatuses.back().playback, PlaybackPaused);
    EXPECT_EQ(Headless.playerStatuses.back().volume, 100);  // the mute keys were all done too
}

// The name the controls are offered under is said in the log once the bus has given it,
// and why, when it is the instance name.
struct BusNameCase {
    const char* test;
    const char* name;  // what the bus gives, in the third frame
    const char* line;  // the log's line
};
void PrintTo(const BusNameCase& c, std::ostream* os) { *os << c.test; }
struct BusName : Program, ::testing::WithParamInterface<BusNameCase> {};

TEST_P(BusName, IsSaidInTheLog)
{
    const BusNameCase& c = GetParam();
    Headless.playerBus = true;
    ASSERT_EQ(Run("window noeffect log", std::vector<std::vector<Input>>(6),
                  [&](int k) {
                      if (k == 3) Headless.playerBusName = c.name;
                  }),
              1);
    std::vector<std::string> lines = ReadLines("log.txt");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line) + "\r"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("desktop player controls", 0) == 0; }),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, BusName,
    ::testing::Values(
        BusNameCase{"Its", "org.mpris.MediaPlayer2.plenrow", "desktop player controls as org.mpris.MediaPlayer2.plenrow"},
        BusNameCase{"TheInstanceName", "org.mpris.MediaPlayer2.plenrow.instance42",
                    "desktop player controls as org.mpris.MediaPlayer2.plenrow.instance42: "
                    "org.mpris.MediaPlayer2.plenrow is held by another program"},
        BusNameCase{"None", "", "desktop player controls: the session bus gave them no name"}),
    [](const auto& test) { return std::string(test.param.test); });

// ---------------------------------------------------------------------------
// The player from the loading picture on, its keys, its loop setting, seeking

Input AppCommand(uint32_t command) { return {WM_APPCOMMAND, command, 0, 0}; }

// The log's lines that begin with prefix, without the line ends.
std::vector<std::string> LogLinesFrom(const std::string& prefix)
{
    std::vector<std::string> found;
    for (std::string line : ReadLines("log.txt")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// On the loading picture the controls are there ("Stopped", no track); a key that plays
// or picks a track, or the controls' Play, starts the disk at once (a picked track is
// the one that starts); the volume, mute and loop settings are taken; what has nothing
// to act on yet is dropped, never kept for after the click.
struct LoadingCase {
    const char* test;
    std::vector<Input> keys;                             // in the click wait's first frame
    std::vector<std::pair<uint32_t, int32_t>> requests;  // from the controls, then
    bool click;                                          // a click is needed to go on
    int track;                                           // what then plays
    std::vector<std::string> volume;                     // the SetVolume calls
    const char* cause;                                   // of the first switch, in the log
};
void PrintTo(const LoadingCase& c, std::ostream* os) { *os << c.test; }
struct LoadingPicture : Program, ::testing::WithParamInterface<LoadingCase> {};

TEST_P(LoadingPicture, AKeyOrPlayStartsAndWhatCannotActIsDropped)
{
    const LoadingCase& c = GetParam();
    Headless.playerBus = true;
    int waitFrames = 0;
    loading = [&](bool inClickWait) {
        if (!inClickWait) return;
        waitFrames++;
        if (waitFrames == 1) {
            for (const Input& key : c.keys) Post(key);
            for (auto request : c.requests) Headless.playerRequests.push_back(request);
        }
        // the click comes late, after the wait has had time to act on what came
        if (waitFrames == 5) HeadlessMouse(WM_LBUTTONDOWN, MK_LBUTTON, 480, 20);
        if (waitFrames == 6) HeadlessMouse(WM_LBUTTONUP, 0, 480, 20);
    };
    ASSERT_EQ(Run("window noeffect log", std::vector<std::vector<Input>>(3)), 1);
    EXPECT_EQ(waitFrames >= 5, c.click) << waitFrames << " frames of the click wait";
    EXPECT_EQ(frames[0].track, c.track);
    EXPECT_EQ(Loads(), std::vector<std::string>{FileHash(TrackTable[c.track].musicFile)});
    ASSERT_FALSE(Headless.playerStatuses.empty());
    EXPECT_EQ(Headless.playerStatuses[0].playback, PlaybackStopped);
    EXPECT_EQ(Headless.playerStatuses[0].trackNumber, 0);
    EXPECT_EQ(Headless.playerStatuses.back().playback, PlaybackPlaying);  // a pause was not kept
    EXPECT_EQ(AudioLinesOf({"SetVolume"}), c.volume);
    std::vector<std::string> switches = LogLinesFrom("track ");
    ASSERT_FALSE(switches.empty());
    EXPECT_EQ(switches[0], "track " + std::to_string(c.track + 1) + " (" + TrackTitle(c.track) + "), by " + c.cause);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadingPicture,
    ::testing::Values(
        LoadingCase{"ATrackKeyStartsItsTrack", {Key('5')}, {}, false, 4, {}, "key"},
        LoadingCase{"TheNextKeyStartsTheSecond", {Key(VK_DOWN)}, {}, false, 1, {}, "key"},
        LoadingCase{"SpaceStartsTheFirst", {Key(VK_SPACE)}, {}, false, 0, {}, "key"},
        LoadingCase{"TheControlsPlayStartsTheFirst", {}, {{PlayerPlay, 0}}, false, 0, {}, "bus"},
        LoadingCase{"TheControlsPlayPauseStartsTheFirst", {}, {{PlayerPlayPause, 0}}, false, 0, {}, "bus"},
        LoadingCase{"TheControlsSkipsAndPausesWaitForTheClick",
                    {Key(VK_MEDIA_STOP)}, {{PlayerNext, 0}, {PlayerPause, 0}, {PlayerSeek, 5000}}, true, 0, {}, "click"},
        LoadingCase{"TheVolumeIsTakenOnce", {Key(VK_OEM_MINUS)}, {{PlayerSetVolume, 50}}, true, 0, {"SetVolume 50"},
                    "click"},
        LoadingCase{"APickAfterThePlayIsDoneInTheFirstFrames", {}, {{PlayerPlay, 0}, {PlayerSetVolume, 30}}, false, 0,
                    {"SetVolume 30"}, "bus"}),
    [](const auto& test) { return std::string(test.param.test); });

// The keyboard's own play and pause keys do only that; the Play/Pause key toggles.
TEST_F(Program, PlayAndPauseKeysDoWhatTheySay)
{
    std::vector<std::vector<Input>> script = {
        {AppCommand(APPCOMMAND_MEDIA_PAUSE)}, {AppCommand(APPCOMMAND_MEDIA_PAUSE)},
        {AppCommand(APPCOMMAND_MEDIA_PLAY)},  {AppCommand(APPCOMMAND_MEDIA_PLAY)},
        {Key(VK_MEDIA_PLAY_PAUSE)},           {Key(VK_MEDIA_PLAY_PAUSE)},
        {AppCommand(APPCOMMAND_MEDIA_PLAY_PAUSE)},  // (comes with its key, which does it)
    };
    ASSERT_EQ(Run("window noeffect log", script), 1);
    std::vector<std::string> calls;
    for (const std::string& line : AudioLinesOf({"Pause", "Resume"})) calls.push_back(line);
    EXPECT_EQ(calls, (std::vector<std::string>{"Pause", "Resume", "Pause", "Resume"}));
    EXPECT_EQ(LogLinesFrom("key "), (std::vector<std::string>{"key pause", "key pause", "key play", "key play",
                                                              "key play/pause", "key play/pause"}));
}

// What comes after a piece: with "Playlist" the next (the last one's next is the first),
// set to play once; with "None" nothing; back to "Track" the module loops again. L and
// the controls change it; every end and switch is in the log with its cause.
TEST_F(Program, TheLoopSettingSaysWhatComesAfterAPiece)
{
    Headless.playerBus = true;
    Headless.msPerPresent = 50;  // the library is asked every 100 ms whether a piece ended
    std::vector<std::vector<Input>> script(24);
    script[8] = {Key(VK_END)};  // the last row: its end wraps to the first
    script[14] = {Key('L')};    // playlist -> none
    script[18] = {Key('L')};    // none -> track
    ASSERT_EQ(Run("window noeffect log", script,
                  [&](int k) {
                      if (k == 2) Headless.playerRequests.push_back({PlayerSetLoop, LoopPlaylist});
                      // modules 0x101 (row 0), then 0x102 (row 1) end, then 0x104 (row 0 again)
                      if (k == 4) SetEnvironment("FAKEAUDIO_SWITCHES", "module-ended=0x101");
                      if (k == 10) SetEnvironment("FAKEAUDIO_SWITCHES", "module-ended=0x103");
                      if (k == 16) SetEnvironment("FAKEAUDIO_SWITCHES", "module-ended=0x104");
                  }),
              1);
    std::vector<int> tracks;
    for (const FrameSeen& frame : frames)
        if (tracks.empty() || tracks.back() != frame.track) tracks.push_back(frame.track);
    EXPECT_EQ(tracks, (std::vector<int>{0, 1, 10, 0}));
    EXPECT_EQ(LogLinesFrom("track "),
              (std::vector<std::string>{"track 1 (Neon Avenue), by click", "track 1 has ended",
                                        "track 2 (Slow Orbit), by end", "track 11 (Final Ascent), by key",
                                        "track 11 has ended", "track 1 (Neon Avenue), by end",
                                        "track 1 has ended: stopped"}));
    EXPECT_EQ(LogLinesFrom("loop: "), (std::vector<std::string>{"loop: playlist", "loop: none", "loop: track"}));
    // each module set up while the setting is not "Track" plays once
    EXPECT_EQ(AudioLinesOf({"MusicSetLoop"}),
              (std::vector<std::string>{"MusicSetLoop 257 0", "MusicSetLoop 258 0", "MusicSetLoop 259 0",
                                        "MusicSetLoop 260 0", "MusicSetLoop 260 0", "MusicSetLoop 260 1"}));
    std::vector<int32_t> loops;
    for (const PlayerStatus& st : Headless.playerStatuses)
        if (loops.empty() || loops.back() != st.loop) loops.push_back(st.loop);
    EXPECT_EQ(loops, (std::vector<int32_t>{LoopTrack, LoopPlaylist, LoopNone, LoopTrack}));
    EXPECT_EQ(Headless.playerStatuses.back().playback, PlaybackStopped);
}

// Seeking goes through the library: Shift+Right and Shift+Left by 10 s, the controls'
// Seek by an offset (before the start is the start, past the end the next track) and
// SetPosition (past the end: nothing). The position is the library's; every jump of it,
// a seek or a module looping back, is counted for the controls to signal.
TEST_F(Program, SeekingGoesThroughTheLibraryAndEveryJumpIsTold)
{
    Headless.playerBus = true;
    SetEnvironment("FAKEAUDIO_SWITCHES", "time=30000");
    std::vector<std::vector<Input>> script(16);
    script[2] = {Key(VK_RIGHT)};
    script[3] = {Key(VK_LEFT)};
    std::vector<uint32_t> jumps;
    std::vector<int64_t> positions;
    ASSERT_EQ(Run("window noeffect log", script,
                  [&](int k) {
                      Headless.shiftHeld = k == 3 || k == 4;
                      if (k == 5) Headless.playerRequests.push_back({PlayerSeek, -50000});
                      if (k == 6) Headless.playerRequests.push_back({PlayerSetPosition, 89000});
                      if (k == 7) Headless.playerRequests.push_back({PlayerSetPosition, 90000});
                      if (k == 8) SetEnvironment("FAKEAUDIO_SWITCHES", "time=89500");  // it plays on
                      if (k == 9) SetEnvironment("FAKEAUDIO_SWITCHES", "time=4000");   // and loops back
                      if (k == 10) Headless.playerRequests.push_back({PlayerSeek, 85000});
                      if (k == 12) Headless.playerRequests.push_back({PlayerSeek, 1000});
                  }),
              1);
    EXPECT_EQ(AudioLinesOf({"ChannelSetTime"}),
              (std::vector<std::string>{"ChannelSetTime 257 40000", "ChannelSetTime 257 30000",
                                        "ChannelSetTime 257 0", "ChannelSetTime 257 89000",
                                        "ChannelSetTime 257 89000"}));
    std::vector<std::pair<int32_t, uint32_t>> seen;  // track, jumps
    for (const PlayerStatus& st : Headless.playerStatuses) {
        if (st.trackNumber == 0) continue;
        EXPECT_TRUE(st.canSeek);
        if (seen.empty() || seen.back() != std::make_pair(st.trackNumber, st.jumps))
            seen.push_back({st.trackNumber, st.jumps});
    }
    // four seeks, a loop back, a seek; then a seek past the end: the next track (the
    // position set past the end did nothing)
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, uint32_t>>{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6},
                                                               {2, 6}}));
    EXPECT_EQ(Headless.playerStatuses.back().positionUs, 4000 * 1000);  // as the library tells
    EXPECT_EQ(frames.back().track, 1);
    EXPECT_EQ(LogLinesFrom("key Shift"), (std::vector<std::string>{"key Shift+Right", "key Shift+Left"}));
}

// The controls' Raise brings the window to the front; each track's line about the piece
// is their comment, and the disk's cover their picture.
TEST_F(Program, RaiseAndTheTracksLine)
{
    Headless.playerBus = true;
    Headless.resources["COVER"] = {0xFF, 0xD8, 0xFF, 0xD9};
    std::filesystem::create_directory(folder.path + "/runtime");
    std::filesystem::permissions(folder.path + "/runtime", std::filesystem::perms::owner_all);
    SetEnvironment("XDG_RUNTIME_DIR", folder.path + "/runtime");
    ASSERT_EQ(Run("window noeffect", std::vector<std::vector<Input>>(4),
                  [&](int k) {
                      if (k == 2) Headless.playerRequests.push_back({PlayerRaise, 0});
                  }),
              1);
    EXPECT_EQ(Headless.windowsRaised, 1);
    ASSERT_FALSE(Headless.playerStatuses.empty());
    EXPECT_STREQ(Headless.playerStatuses.back().comment, TrackLine(0));
#ifndef _WIN32  // the Windows build's controls show no cover
    std::string url = Headless.playerStatuses.back().artUrl;
    EXPECT_EQ(url.rfind("file://" + folder.path + "/runtime/plenrow-cover-", 0), 0u) << url;
#endif
    EXPECT_GT(strlen(TrackLine(0)), 10u);
    for (int row = 0; row < TrackCount; row++) EXPECT_STRNE(TrackLine(row), "") << row;
}

// ---------------------------------------------------------------------------
// The player's state on screen

// WCAG's relative luminance of a pixel 0x00RRGGBB, and the contrast of two.
double Luminance(uint32_t pixel)
{
    double sum = 0;
    const double weights[3] = {0.0722, 0.7152, 0.2126};  // blue, green, red
    for (int c = 0; c < 3; c++) {
        double v = double((pixel >> (8 * c)) & 0xFF) / 255.0;
        sum += weights[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}
double Contrast(uint32_t a, uint32_t b)
{
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// While paused, stopped or muted, just after a volume or loop change, and while the
// loop setting is not the design's, the frame differs from the designed one only inside
// the indicator's rectangle, each of its inked pixels at 7:1 or more against what lies
// under it; back in the designed state, the frame is the designed frame, byte for byte.
TEST_F(Program, ThePlayersStateShowsInItsPlaceOnlyWhileItIsNotTheDesignedOne)
{
    Headless.playerBus = true;
    Headless.resources["INDICATOR"] = ReadFile(PLAYER_ART_DIR "/indicator.raw");
    ASSERT_EQ(Headless.resources["INDICATOR"].size(), IndicatorArtPixels * 4);
    std::vector<std::vector<Input>> script(20);
    script[0] = {Key(VK_SPACE)};      // 1 paused
    script[1] = {Key(VK_SPACE)};      // 2 designed
    script[2] = {Key('M')};           // 3 muted
    script[3] = {Key('M')};           // 4 designed
    script[4] = {Key(VK_OEM_MINUS)};  // 5 the volume just changed; 6 a moment later: not shown
    script[7] = {Key('L')};           // 8 playlist
    script[8] = {Key('L')};           // 9 none
    script[9] = {Key('L')};           // 10 track, just changed; 11 a moment later: not shown
    uint32_t start = 0;
    ASSERT_EQ(Run("window noeffect", script,
                  [&](int k) {
                      if (k == 1) start = Headless.milliseconds;
                      // frames 6 and 11 are composed 1.6 s on, the next ones at the start's time again
                      if (k == 6 || k == 11) Headless.milliseconds = start + 1600;
                      if (k == 7 || k == 12) Headless.milliseconds = start;
                      if (k == 13) Headless.playerRequests.push_back({PlayerStop, 0});  // 13 stopped
                      if (k == 14) Headless.playerRequests.push_back({PlayerPlay, 0});  // 14 designed
                  }),
              1);
    ASSERT_GE(frames.size(), 16u);
    const std::vector<uint32_t>& designed = frames[0].pixels;
    auto inRect = [](int x, int y) {
        return x >= IndicatorX && x < IndicatorX + IndicatorWidth && y >= IndicatorY && y < IndicatorY + IndicatorHeight;
    };
    struct Expect {
        int frame;
        bool shown;    // the indicator is there
        bool wholeFrame;  // compared with the designed frame everywhere, else inside the rectangle only
    } expects[] = {
        {1, true, true},  {2, false, true},  {3, true, true},   {4, false, true},  {5, true, true},
        {6, false, false}, {7, false, true}, {8, true, true},   {9, true, true},   {10, true, true},
        {11, false, false}, {12, false, true}, {13, true, true}, {15, false, true},
    };
    std::vector<std::vector<uint32_t>> indicators;  // what each shown one looked like
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.frame);
        const std::vector<uint32_t>& frame = frames[size_t(e.frame)].pixels;
        int inside = 0, outside = 0, inked = 0;
        std::vector<uint32_t> rect;
        for (int y = 0; y < FrameH; y++)
            for (int x = 0; x < FrameW; x++) {
                size_t i = size_t(y) * FrameW + size_t(x);
                bool differs = frame[i] != designed[i];
                if (inRect(x, y)) {
                    inside += differs;
                    rect.push_back(frame[i]);
                    // the ink at full strength: what the art adds at its brightest
                    uint32_t added = 0;
                    for (int c = 0; c < 24; c += 8)
                        added |= (((frame[i] >> c) & 0xFF) - std::min((frame[i] >> c) & 0xFF, (designed[i] >> c) & 0xFF)) << c;
                    if (differs && (added & 0xFF) >= 0xE0) {
                        inked++;
                        EXPECT_GE(Contrast(frame[i], designed[i]), 7.0) << x << "," << y;
                    }
                } else if (e.wholeFrame) {
                    outside += differs;
                }
            }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(inside > 0, e.shown);
        if (e.shown) {
            EXPECT_GE(inked, 12);  // the thinnest icon, a loop arrow, has more
            indicators.push_back(rect);
        }
    }
    // each state its own picture: paused, muted, the volume, playlist, none, track, stopped
    for (size_t a = 0; a < indicators.size(); a++)
        for (size_t b = a + 1; b < indicators.size(); b++) EXPECT_NE(indicators[a], indicators[b]) << a << " " << b;
}

}  // namespace
