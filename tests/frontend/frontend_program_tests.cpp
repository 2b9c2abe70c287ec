// The whole program on the headless backend with the disk's data: start-up, the click
// on the loading picture, then scripted input frame by frame. The music goes to the
// recording stand-in audio library, so each load shows in its log with the bytes it got.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/memfile.h"
#include "display/display.h"
#include "frontend/frontend.h"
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
// inLine: the frame drawn on the frame loop's thread alone instead of beside the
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
    if (inLine) FrameHelpers = 0;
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
    EXPECT_EQ(playback, (std::vector<int32_t>{PlaybackPlaying, PlaybackStopped, PlaybackPlaying}));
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

// Without a session bus the disk runs as ever; the log says so, once.
TEST_F(Program, NoSessionBusIsOneLineOfTheLog)
{
    ASSERT_EQ(Run("window noeffect log", {{Key(VK_DOWN)}, {}}), 1);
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

}  // namespace
