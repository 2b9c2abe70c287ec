// The track menu, cursor map, caption, title logo and backdrop logic on the headless
// backend, with the shared state set up by hand. The music goes to a stand-in audio
// library that writes each call it gets to a log.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "archive/datafiles.h"
#include "display/display.h"
#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/pixels.h"
#include "music/music.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/support/testsupport.h"

namespace {

// Rows 0-127 towards 0, rows 128-255 towards 255, by the integer formula.
std::vector<uint8_t> TestFadeTable()
{
    std::vector<uint8_t> table(65536);
    for (int r = 0; r < 256; r++)
        for (int v = 0; v < 256; v++)
            table[r * 256 + v] = uint8_t(r < 128 ? r * v / 127 : v + (255 - v) * (r - 128) / 127);
    return table;
}

struct Frontend : ::testing::Test {
    ScratchFolder scratch;
    std::string log = scratch.path + "/calls.log";
    // On the heap: a fatal error closes the display, which frees the FrameBuffer.
    std::span<uint32_t> frame{static_cast<uint32_t*>(calloc(512 * 384, 4)), 512 * 384};
    std::vector<uint8_t> map = std::vector<uint8_t>(512 * 384, 0);
    std::vector<uint8_t> fade = TestFadeTable();

    void SetUp() override
    {
        std::string temp = scratch.path + "/tmp";
        std::filesystem::create_directory(temp);
        SetTempFolder(temp);
        SetEnvironment("FAKEAUDIO_LOG", log);
        UnsetEnvironment("FAKEAUDIO_SWITCHES");
        // Each music file holds its own name, so the log's byte hash tells them apart.
        for (const TrackRow& row : TrackTable) WriteFile(row.musicFile, std::string(row.musicFile));
        ResetHeadless();
        SetDrawTarget(512, 384, RowOffsetCount);
        FrameBuffer = frame.data();
        FadeTable = fade.data();
        CursorMap = map.data();
        HandCursor = SysLoadCursorResource(102);
        ArrowCursor = SysLoadSystemCursor(CursorArrow);
        InputState = {};
    }

    static void ResetHeadless()
    {
        HeadlessReset();
        Headless.resources["BASS_DLL"] = ReadFile(FAKEAUDIO_FILE);
    }

    // The calls the audio library got, one line each: the name, then the arguments.
    std::vector<std::string> AudioLines() const { return ReadLines(log); }

    // The same cut to the names.
    std::vector<std::string> AudioCalls() const
    {
        std::vector<std::string> calls;
        for (const std::string& line : AudioLines()) calls.push_back(line.substr(0, line.find(' ')));
        return calls;
    }

    // The library logs byte arguments as their FNV-1a hash, 8 hex digits.
    static std::string NameHash(const char* text)
    {
        uint32_t hash = 2166136261u;
        for (const char* p = text; *p; p++) hash = (hash ^ uint8_t(*p)) * 16777619u;
        char digits[9];
        snprintf(digits, sizeof digits, "%08x", hash);
        return digits;
    }

    void TearDown() override
    {
        if (FrameBuffer == frame.data()) {
            free(FrameBuffer);
            FrameBuffer = nullptr;
        }
    }

    void Mouse(int x, int y, uint32_t buttons)
    {
        InputState.MouseX = x;
        InputState.MouseY = y;
        InputState.MouseButtons = buttons;
    }

    // The menu steps of one frame, and the caption they chose added to the frame.
    void Frame()
    {
        UpdateCursor();
        PickTrack();
        UpdateTrack();
        const FrameLayer caption = CaptionLayer();
        DrawLayers(&caption, 1, FrameBuffer);
    }

    // A point inside the zone of row r.
    static int RowY(int r) { return 104 + 22 * r + 10; }
};

struct Fatal {
    std::string text;
};

template <typename F>
Fatal ExpectFatal(F&& step)
{
    try {
        step();
    } catch (const HeadlessExit& exit) {
        EXPECT_EQ(exit.code, 1);
        EXPECT_FALSE(Headless.boxes.empty());
        return {Headless.boxes.empty() ? "" : Headless.boxes.back().text};
    }
    ADD_FAILURE() << "no fatal error";
    return {};
}

TEST_F(Frontend, ZonesAreStampedOverTheRowsAndNothingElse)
{
    const uint32_t Picture = 7;  // the map's own value everywhere
    for (uint8_t& v : map) v = Picture;
    StampMenuZones(map.data());

    struct Case {
        int x, y;
        uint32_t value;
    } cases[] = {
        {22, 104, 100},  {21, 104, Picture}, {255, 104, 100}, {256, 104, Picture},
        {22, 103, Picture}, {22, 123, 100},  {22, 124, Picture}, {22, 125, Picture},
        {22, 126, 101},  {255, 145, 101},    {22, 146, Picture}, {100, 324, 110},
        {100, 343, 110}, {100, 344, Picture}, {255, 343, 110},   {8, 200, Picture},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map[c.y * 512 + c.x], c.value) << "x " << c.x << " y " << c.y;

    int stamped = 0;
    for (uint8_t v : map) stamped += v != Picture;
    EXPECT_EQ(stamped, 11 * 20 * (256 - 22));
}

TEST_F(Frontend, PositionsOutsideTheMapReadAsNoZone)
{
    for (uint8_t& v : map) v = 5;
    struct Case {
        int x, y;
        uint32_t value;
    } cases[] = {
        {0, 0, 5},     {511, 383, 5},   {512, 0, 0},        {0, 384, 0},   {511, 384, 0},
        {-1, 10, 0},   {10, -1, 0},     {65535, 65535, 0},  {600, 100, 0}, {100, 2500, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CursorMapValue(c.x, c.y), c.value) << c.x << "," << c.y;

    // Far outside, every per-frame step still runs and selects nothing.
    SelectedTrack = CurrentTrack = 3;
    Mouse(65535, 65535, MK_LBUTTON);
    Frame();
    EXPECT_EQ(SelectedTrack, 3);
    EXPECT_EQ(Headless.cursorCalls, std::vector<std::string>{"arrow"});
}

TEST_F(Frontend, CursorChangesOnlyWhenTheShapeDoes)
{
    StampMenuZones(map.data());
    map[10 * 512 + 400] = 5;  // an active zone of the picture, not a track
    SelectedTrack = CurrentTrack = 0;
    struct Step {
        int x, y;
        std::vector<std::string> calls;  // what this step adds
    } steps[] = {
        {0, 0, {"arrow"}},      {1, 1, {}},       {30, RowY(2), {"hand"}}, {200, RowY(2) + 5, {}},
        {30, RowY(3), {}},      {400, 10, {}},    {401, 10, {"arrow"}},    {400, 10, {"hand"}},
        {22, 124, {"arrow"}},
    };
    size_t seen = 0;
    for (const Step& s : steps) {
        Mouse(s.x, s.y, 0);
        UpdateCursor();
        std::vector<std::string> added(Headless.cursorCalls.begin() + long(seen), Headless.cursorCalls.end());
        EXPECT_EQ(added, s.calls) << "at " << s.x << "," << s.y;
        seen = Headless.cursorCalls.size();
    }
}

TEST_F(Frontend, OnlyTheLeftButtonAloneOverATrackZoneSelects)
{
    StampMenuZones(map.data());
    map[10 * 512 + 400] = 5;     // active but not a track
    map[20 * 512 + 400] = 99;    // just below the track values
    map[30 * 512 + 400] = 111;   // just above
    map[40 * 512 + 400] = 107;   // a track value that the picture itself holds

    struct Case {
        const char* what;
        int x, y;
        uint32_t buttons;
        int selected;
    } cases[] = {
        {"left over row 3", 30, RowY(3), MK_LBUTTON, 3},
        {"left over row 10", 255, 343, MK_LBUTTON, 10},
        {"left with shift", 30, RowY(3), MK_LBUTTON | MK_SHIFT, 2},
        {"left with ctrl", 30, RowY(3), MK_LBUTTON | MK_CONTROL, 2},
        {"left and right", 30, RowY(3), MK_LBUTTON | MK_RBUTTON, 2},
        {"left and middle", 30, RowY(3), MK_LBUTTON | MK_MBUTTON, 2},
        {"right alone", 30, RowY(3), MK_RBUTTON, 2},
        {"no button", 30, RowY(3), 0, 2},
        {"left over the playing row", 30, RowY(2), MK_LBUTTON, 2},
        {"left in the gap", 30, 124, MK_LBUTTON, 2},
        {"left over a non-track zone", 400, 10, MK_LBUTTON, 2},
        {"left over 99", 400, 20, MK_LBUTTON, 2},
        {"left over 111", 400, 30, MK_LBUTTON, 2},
        {"left over a picture's 107", 400, 40, MK_LBUTTON, 7},
    };
    for (const Case& c : cases) {
        SelectedTrack = CurrentTrack = 2;
        Mouse(c.x, c.y, c.buttons);
        PickTrack();
        EXPECT_EQ(SelectedTrack, c.selected) << c.what;
    }
}

TEST_F(Frontend, FirstFrameStartsRowZeroUnderTheWaitCursor)
{
    struct Case {
        int x, y;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 0, {"arrow", "wait", "arrow"}},
        {30, RowY(5), {"hand", "wait", "hand"}},
    };
    for (const Case& c : cases) {
        ResetHeadless();
        SelectedTrack = 0;
        CurrentTrack = -1;
        CursorShape = -1;
        StampMenuZones(map.data());
        Mouse(c.x, c.y, 0);
        Frame();
        EXPECT_EQ(CurrentTrack, 0);
        EXPECT_EQ(Headless.cursorCalls, c.calls);
        // The next frame neither switches nor touches the cursor.
        Frame();
        EXPECT_EQ(Headless.cursorCalls, c.calls);
    }
}

TEST_F(Frontend, AClickSwitchesAndShowsTheNewCaptionInTheSameFrame)
{
    StampMenuZones(map.data());
    // Caption r: 3 x 2 pixels of colour r + 1 in every byte but the top one.
    std::vector<std::vector<uint32_t>> pixels(TrackCount);
    std::vector<Image> images(TrackCount);
    for (int r = 0; r < TrackCount; r++) {
        pixels[r].assign(6, uint32_t(r + 1) * 0x010101u);
        images[r] = Image{3, 2, pixels[r].data()};
        TrackTable[r].caption = &images[r];
    }
    const uint32_t Background = 0x00101010;
    Mouse(0, 0, 0);
    for (int r : {0, 4, 8, 9, 0, 10}) {
        std::fill(frame.begin(), frame.end(), Background);
        if (r != 0 || CurrentTrack != -1) Mouse(30, RowY(r), MK_LBUTTON);
        Frame();
        EXPECT_EQ(CurrentTrack, r);
        EXPECT_EQ(frame[91 * 512 + 221], Background + uint32_t(r + 1) * 0x010101u) << "row " << r;
        EXPECT_EQ(frame[92 * 512 + 223], Background + uint32_t(r + 1) * 0x010101u);
        EXPECT_EQ(frame[93 * 512 + 221], Background);
        EXPECT_EQ(frame[91 * 512 + 224], Background);
        EXPECT_EQ(frame[90 * 512 + 221], Background);
    }
    for (TrackRow& row : TrackTable) row.caption = nullptr;
}

TEST_F(Frontend, ClickingThePlayingRowDoesNothing)
{
    StampMenuZones(map.data());
    Mouse(30, RowY(6), MK_LBUTTON);
    Frame();  // first frame: row 0 starts, the press selects row 6 only in the next
    Frame();
    ASSERT_EQ(CurrentTrack, 6);
    size_t calls = Headless.cursorCalls.size();
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(CurrentTrack, 6);
    EXPECT_EQ(Headless.cursorCalls.size(), calls) << "no wait cursor: nothing was loaded";
}

TEST_F(Frontend, AClickOnTheRowOfAStreamThatEndedPlaysItAgain)
{
    struct Case {
        const char* what;
        const char* library;
        const char* switches;
        bool tapped;  // pressed and released between two frames, else held
        bool again;
    };
    const Case cases[] = {
        {"ended, held", FAKEAUDIO_FILE, "stream-ended=0x201", false, true},
        {"ended, tapped", FAKEAUDIO_FILE, "stream-ended=0x201", true, true},
        {"still playing", FAKEAUDIO_FILE, "", false, false},
        {"a library that cannot tell", FAKEAUDIO_TABLEONLY_FILE, "stream-ended=0x201", false, false},
    };
    const std::vector<std::string> stream = {"GetVersion", "Init", "StreamCreateFile", "Start", "StreamPlay"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetHeadless();
        Headless.resources["BASS_DLL"] = ReadFile(c.library);
        AudioLibrary = nullptr;  // each case loads its own
        CurrentTrack = -1;
        SelectedTrack = 8;
        std::remove(log.c_str());
        SetEnvironment("FAKEAUDIO_SWITCHES", c.switches);
        StampMenuZones(map.data());
        Mouse(0, 0, 0);
        Frame();
        ASSERT_EQ(AudioCalls(), stream);
        std::remove(log.c_str());
        if (c.tapped) {
            InputState.PressButtons = MK_LBUTTON;
            InputState.PressX = 30;
            InputState.PressY = RowY(8);
        } else {
            Mouse(30, RowY(8), MK_LBUTTON);
        }
        for (int i = 0; i < 3; i++) {
            Frame();
            InputState.PressButtons = 0;
        }
        std::vector<std::string> want;
        if (c.again) want = std::vector<std::string>{"StreamFree", "Free"};
        if (c.again) want.insert(want.end(), stream.begin(), stream.end());
        EXPECT_EQ(AudioCalls(), want) << "held, it starts once: the new stream plays";
        EXPECT_EQ(CurrentTrack, 8);
        ReleaseStream();
    }
}

TEST_F(Frontend, DraggingSwitchesToEachRowEntered)
{
    StampMenuZones(map.data());
    Mouse(0, 0, 0);
    Frame();
    std::vector<int> played;
    for (int y = 100; y < 350; y++) {
        Mouse(100, y, MK_LBUTTON);
        Frame();
        if (played.empty() || played.back() != CurrentTrack) played.push_back(CurrentTrack);
    }
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    size_t waits = 0;
    for (const std::string& call : Headless.cursorCalls) waits += call == "wait";
    EXPECT_EQ(waits, 11u) << "one load per row: the first track and ten switches";
}

TEST_F(Frontend, TheMp3RowPlaysAsAStreamAndIsReleasedAsOne)
{
    StampMenuZones(map.data());
    Mouse(0, 0, 0);
    Frame();
    for (int r : {8, 3, 8, 10}) {
        Mouse(30, RowY(r), MK_LBUTTON);
        Frame();
        ASSERT_EQ(CurrentTrack, r);
    }
    const std::vector<std::string> module = {"GetVersion", "Init", "MusicLoad", "Start", "MusicPlay"};
    const std::vector<std::string> stream = {"GetVersion", "Init", "StreamCreateFile", "Start", "StreamPlay"};
    std::vector<std::string> want;
    auto add = [&](const std::vector<std::string>& calls) { want.insert(want.end(), calls.begin(), calls.end()); };
    add(module);                      // row 0, by itself
    add({"Free"});                    // leaving a module frees the whole audio state
    add(stream);                      // row 8
    add({"StreamFree", "Free"});      // leaving the stream
    add(module);                      // row 3
    add({"Free"});
    add(stream);                      // row 8 again
    add({"StreamFree", "Free"});
    add(module);                      // row 10
    EXPECT_EQ(AudioCalls(), want);

    // Each load got the bytes of its row's file.
    std::vector<std::string> loaded;
    for (const std::string& line : AudioLines())
        if (line.rfind("MusicLoad ", 0) == 0 || line.rfind("StreamCreateFile ", 0) == 0)
            loaded.push_back(line.substr(line.find(' ') + 3, 8));
    std::vector<std::string> files;
    for (int r : {0, 8, 3, 8, 10}) files.push_back(NameHash(TrackTable[r].musicFile));
    EXPECT_EQ(loaded, files);
}

// The track table keeps the menu's order; each row names the music file and the
// caption that the data file list gives that row, so the two lists cannot drift.
TEST(TrackTable, RowsAreTheDataFileListsTracks)
{
    ASSERT_EQ(TrackCount, MusicFileCount());
    for (int r = 0; r < TrackCount; r++) {
        SCOPED_TRACE(r);
        const DataFile* music = TrackDataFile(r, false);
        const DataFile* caption = TrackDataFile(r, true);
        ASSERT_NE(music, nullptr);
        ASSERT_NE(caption, nullptr);
        EXPECT_STREQ(TrackTable[r].musicFile, music->name);
        EXPECT_STREQ(TrackTable[r].captionFile, caption->name);
        EXPECT_EQ(IsStreamTrack(TrackTable[r].musicFile), music->kind == KindMp3);
    }
}

TEST_F(Frontend, OnlyTheMp3RowIsAStream)
{
    for (int r = 0; r < TrackCount; r++) EXPECT_EQ(IsStreamTrack(TrackTable[r].musicFile), r == 8) << r;
    EXPECT_STREQ(TrackTable[8].musicFile, "tune09.mp3");
    struct Case {
        const char* name;
        bool stream;
    } cases[] = {{"a.mp3", true}, {"mp3", true}, {"mp3x.it", true}, {"A.MP3", false}, {"tune.mp2", false}};
    for (const Case& c : cases) EXPECT_EQ(IsStreamTrack(c.name), c.stream) << c.name;
}

// Logo fixture: a strip whose entry e is the colour e + 1 in red, green and blue
// apart, and a shade of 127 (the full row colour) everywhere.
struct Logo : Frontend {
    std::vector<uint32_t> strip = std::vector<uint32_t>(256);
    std::vector<uint8_t> shade = std::vector<uint8_t>(LogoWidth * LogoHeight, 127);

    void SetUp() override
    {
        Frontend::SetUp();
        for (int e = 0; e < 256; e++) strip[e] = uint32_t(e) << 16 | uint32_t(255 - e) << 8 | uint32_t(e / 2 + 1);
        ColourStrip = strip.data();
        LogoShade = shade.data();
    }

    uint32_t LogoAt(int x, int y) const { return frame[size_t(21 + y) * 512 + 54 + x]; }
};

TEST_F(Logo, AtTickZeroRowITakesStripEntryIAndLandsAt54x21)
{
    EXPECT_EQ(LogoPhase(0), 256);
    Headless.milliseconds = 0;
    StartTimer();
    DrawLogo(frame.data());
    for (int y = 0; y < 384; y++)
        for (int x = 0; x < 512; x++) {
            bool inside = x >= 54 && x <= 458 && y >= 21 && y <= 79;
            uint32_t want = inside ? strip[y - 21] : 0;
            ASSERT_EQ(frame[y * 512 + x], want) << "x " << x << " y " << y;
        }
}

TEST_F(Logo, NegativePhasesWrapIntoTheStrip)
{
    struct Case {
        int phase, row, entry;
    } cases[] = {{-5, 0, 251}, {-5, 4, 255}, {-5, 5, 0}, {-768, 0, 0}, {-767, 58, 59}, {768, 58, 58},
                 {250, 10, 4}};
    for (const Case& c : cases) {
        std::fill(frame.begin(), frame.end(), 0u);
        DrawLogoAtPhase(c.phase, frame.data());
        EXPECT_EQ(LogoAt(200, c.row), strip[c.entry]) << "phase " << c.phase << " row " << c.row;
    }
}

TEST_F(Logo, PhaseFollowsTheClockNotTheFrameCount)
{
    // Find a time whose phase is negative: the draw must wrap it like DrawLogoAtPhase does.
    uint32_t ms = 0;
    while (LogoPhase(int32_t(ms * 4)) >= 0) ms++;
    int32_t phase = LogoPhase(int32_t(ms * 4));
    ASSERT_GE(phase, -768);
    Headless.milliseconds = 1000;
    StartTimer();
    Headless.milliseconds = 1000 + ms;
    DrawLogo(frame.data());
    for (int i = 0; i < LogoHeight; i += 29)
        EXPECT_EQ(frame[(21 + i) * 512 + 100], strip[uint32_t(i + phase) & 255]) << "row " << i;
    // Phase stays within its bounds over a long run of ticks.
    for (int32_t t = -2000000000; t < 2000000000; t += 9999991) {
        int32_t p = LogoPhase(t);
        EXPECT_TRUE(p >= -768 && p <= 768) << t;
    }
}

TEST_F(Logo, ShadesRunFromBlackThroughTheRowColourToWhite)
{
    const uint32_t Colour = 0x00804020;
    for (uint32_t& e : strip) e = Colour;
    struct Case {
        uint8_t shade;
        uint32_t pixel;
    } cases[] = {{0, 0}, {127, Colour}, {128, Colour}, {255, 0x00FFFFFF}, {64, 0x00402010}};
    for (size_t i = 0; i < std::size(cases); i++) shade[i] = cases[i].shade;
    DrawLogoAtPhase(256, frame.data());
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(LogoAt(int(i), 0), cases[i].pixel) << "shade " << int(cases[i].shade);
}

TEST_F(Logo, EveryGreyLevelOnEveryRowAddsItsFadedRowColour)
{
    // The program's table, the strip's colours (1 in some channel included: the table's
    // odd entries) over a frame of every value, saturating sums among them.
    BuildFadeTable();
    for (size_t i = 0; i < shade.size(); i++) shade[i] = uint8_t(i * 97 + i / 405);
    std::vector<uint32_t> background(frame.size());
    for (size_t i = 0; i < background.size(); i++) background[i] = uint32_t(i * 2654435761u);
    for (int phase : {256, -5, 0, 767, -768, 100}) {
        std::vector<uint32_t> expected = background;
        for (int y = 0; y < LogoHeight; y++) {
            uint32_t colour = strip[uint32_t(y + phase) & 255];
            for (int x = 0; x < LogoWidth; x++) {
                const uint8_t* levels = FadeTable + shade[size_t(y) * LogoWidth + x] * 256;
                uint32_t& p = expected[size_t(21 + y) * 512 + 54 + x];
                uint32_t out = p & 0xFF000000u;
                for (int k = 0; k < 24; k += 8)
                    out |= uint32_t(std::min(255, int((p >> k) & 255) + levels[(colour >> k) & 255])) << k;
                p = out;
            }
        }
        std::copy(background.begin(), background.end(), frame.begin());
        DrawLogoAtPhase(phase, frame.data());
        ASSERT_TRUE(std::equal(frame.begin(), frame.end(), expected.begin())) << "phase " << phase;
    }
}

// Backdrop fixture: the program's scene and buffer, built by BuildBackdrop for the
// 512 x 384 display, with a texture and an alpha map of our own.
struct Backdrop : Frontend {
    std::vector<uint32_t> texture = std::vector<uint32_t>(256 * 256, 0x00808080);
    std::vector<uint8_t> alpha = std::vector<uint8_t>(256 * 292, 0);

    void SetUp() override
    {
        Frontend::SetUp();
        BuildBackdrop(texture.data());
        BackdropAlpha = alpha.data();
    }

    size_t BufferPixels() const { return size_t(BackdropWidth) * size_t(BackdropHeight); }
};

// Ticks at which the camera has rolled by about `degrees` (140 ticks a degree).
int32_t TicksForRoll(float degrees) { return int32_t(degrees * 140.0f); }

TEST_F(Backdrop, DrawTargetDescribesTheDisplayAgainAfterwards)
{
    Headless.milliseconds = 2500;  // 10000 ticks
    StartTimer();
    Headless.milliseconds = 5000;
    DrawBackdrop(frame.data());
    EXPECT_EQ(TargetWidth, 512);
    EXPECT_EQ(TargetHeight, 384);
    EXPECT_EQ(TargetPixelCount, 512u * 384u);
    for (int y = 0; y < RowOffsetCount; y++) ASSERT_EQ(RowOffsets[y], 512 * y) << y;

    Camera* camera = BackdropScene->camera;
    EXPECT_EQ(camera->position.y, 50.0f);
    EXPECT_EQ(camera->position.x, 0.0f);
    EXPECT_EQ(camera->target.y, 0.0f);
    EXPECT_EQ(camera->roll, 10000.0f * (1.0f / 140.0f));
    EXPECT_EQ(BackdropGrid->rotation.z, 90.0f);
    EXPECT_EQ(BackdropGrid->rotation.x, 0.0f);
}

TEST_F(Backdrop, AlphaZeroLeavesTheFrameAndNothingOutsideTheRectangleChanges)
{
    const uint32_t Background = 0x00203040;
    std::fill(frame.begin(), frame.end(), Background);
    std::fill_n(BackdropBuffer, BufferPixels(), 0x00FFFFFF);
    DrawBackdrop(frame.data());
    for (uint32_t p : frame) ASSERT_EQ(p, Background);

    std::fill(alpha.begin(), alpha.end(), 255);
    DrawBackdrop(frame.data());
    for (int y = 0; y < 384; y++)
        for (int x = 0; x < 512; x++)
            if (x < 256 || y < 92) {
                ASSERT_EQ(frame[y * 512 + x], Background) << x << "," << y;
            }
    // Added with saturation: the backdrop never darkens the frame.
    for (uint32_t p : frame)
        for (int b = 0; b < 24; b += 8) ASSERT_GE((p >> b) & 0xFF, (Background >> b) & 0xFF);
}

TEST_F(Backdrop, CameraLooksStraightDownAtEveryRoll)
{
    for (float roll : {0.0f, 33.0f, 90.0f, 181.5f, -47.0f}) {
        SCOPED_TRACE(roll);
        RenderBackdrop(TicksForRoll(roll));
        const Matrix3& m = BackdropScene->camera->viewMatrix;
        EXPECT_NEAR(m.m[6], 0.0f, 1e-6f);  // view direction (0, -1, 0)
        EXPECT_EQ(m.m[7], -1.0f);          // sin(asin(-1)): pitch -90
        EXPECT_NEAR(m.m[8], 0.0f, 1e-6f);
        for (int32_t i = 0; i < BackdropGrid->vertexCount; i++)
            EXPECT_NEAR(BackdropGrid->viewVertices[i].z, 50.0f, 1e-4f) << i;
        EXPECT_EQ(BackdropGrid->screenPoints[60].x, 128);  // the centre vertex
        EXPECT_EQ(BackdropGrid->screenPoints[60].y, 146);
    }
}

// The buffer is never cleared between frames, so the grid must cover every pixel of
// it at every roll. With PLENROW_SAVE_PICTURES set to a folder, the frames are also
// written there as PPM pictures for a look by eye.
TEST_F(Backdrop, GridFillsTheWholeViewAtEveryRoll)
{
    for (uint32_t v = 0; v < 256; v++) {
        for (uint32_t u = 0; u < 256; u++) {
            const bool check = ((u / 32) + (v / 32)) & 1;
            const bool mark = u < 64 && v < 24;  // a bar in the corner of texel (0, 0)
            texture[v * 256 + u] = mark ? 0x00FFFF00 : (u << 16 | v << 8 | (check ? 0xC0 : 0x20));
        }
    }
    const char* folder = getenv("PLENROW_SAVE_PICTURES");
    for (int roll = 0; roll < 360; roll += 3) {
        std::fill_n(BackdropBuffer, BufferPixels(), 0xFF000000u);  // no texel has a top byte
        RenderBackdrop(TicksForRoll(float(roll)));
        size_t unwritten = 0;
        for (size_t i = 0; i < BufferPixels(); i++) unwritten += (BackdropBuffer[i] >> 24) != 0;
        EXPECT_EQ(unwritten, 0u) << "roll " << roll;
        if (folder && roll % 45 == 0) {
            std::string ppm = "P6\n256 292\n255\n";
            for (size_t i = 0; i < BufferPixels(); i++) {
                ppm += char(BackdropBuffer[i] >> 16);
                ppm += char(BackdropBuffer[i] >> 8);
                ppm += char(BackdropBuffer[i]);
            }
            WriteFile(std::string(folder) + "/backdrop_" + std::to_string(roll) + ".ppm", ppm);
        }
    }
}

// The frame's layers give the same frame and the same backdrop buffer on every number
// of helpers as the whole operations one after the other on one thread: the background
// copied, the pictures added, the logo, the backdrop rendered and added. The pictures
// and a moved logo lie above, across and below the backdrop's top row and the bands'
// edges, and past the frame's edges; the helper counts change from frame to frame.
TEST_F(Backdrop, LayersDrawTheSameBytesOnEveryNumberOfHelpers)
{
    std::mt19937 rng(19);
    for (uint32_t& t : texture) t = rng() & 0x00FFFFFF;
    for (uint8_t& a : alpha) a = uint8_t(rng());
    std::vector<uint32_t> background(512 * 384), caption(200 * 40), strip(256);
    std::vector<uint8_t> shade(LogoWidth * LogoHeight);
    for (uint32_t& p : background) p = rng() & 0x007F7F7F;
    for (uint32_t& p : caption) p = rng() & 0x003F3F3F;
    for (uint32_t& p : strip) p = rng() & 0x00FFFFFF;
    for (uint8_t& g : shade) g = uint8_t(rng());
    BuildFadeTable();
    ColourStrip = strip.data();
    LogoShade = shade.data();
    const Image picture{200, 40, caption.data()};
    static constexpr int32_t Places[][2] = {{-30, 300}, {221, 91}, {100, 60}, {300, 220}, {400, 370}, {-50, -20}};
    static constexpr int32_t LogoPlaces[][2] = {{54, 21}, {-100, 80}, {300, 200}, {200, 350}};
    std::vector<uint32_t> drawn(512 * 384);

    auto layers = [&](int32_t ticks) {
        std::vector<FrameLayer> list{BackgroundLayer(background.data())};
        for (const auto& at : Places) list.push_back(PictureLayer(at[0], at[1], &picture));
        for (const auto& at : LogoPlaces) {
            FrameLayer logo = LogoLayer(ticks);
            logo.x = at[0];
            logo.y = at[1];
            list.push_back(logo);
        }
        list.push_back(BackdropLayer(ticks));
        return list;
    };
    auto compose = [&](int helpers, int32_t ticks) {
        FrameHelpers = helpers;
        std::fill_n(BackdropBuffer, BufferPixels(), 0);
        std::fill(drawn.begin(), drawn.end(), 0x00FF00FFu);  // whatever the last frame left
        const std::vector<FrameLayer> list = layers(ticks);
        DrawLayers(list.data(), int(list.size()), drawn.data());
        EXPECT_EQ(BackdropScene->camera->roll, float(ticks) * (1.0f / 140.0f));
        EXPECT_EQ(TargetWidth, 512);
        EXPECT_EQ(TargetHeight, 384);
        return std::pair{std::vector<uint32_t>(BackdropBuffer, BackdropBuffer + BufferPixels()), drawn};
    };
    for (int32_t ticks : {0, 1, 4999, 40000, 1234568, -77777}) {
        FrameHelpers = 0;
        std::fill_n(BackdropBuffer, BufferPixels(), 0);
        RenderBackdrop(ticks);
        const std::vector<uint32_t> buffer(BackdropBuffer, BackdropBuffer + BufferPixels());
        std::vector<uint32_t> want = background;
        for (const auto& at : Places) BlitAdd(at[0], at[1], 200, 40, caption.data(), want.data());
        uint32_t rows[LogoHeight];
        LogoRowColours(LogoPhase(ticks), rows);
        for (const auto& at : LogoPlaces)
            BlitAddFaded(at[0], at[1], LogoWidth, LogoHeight, shade.data(), rows, want.data());
        BlitAlphaAdd(256, BackdropTop, 256, 292, buffer.data(), alpha.data(), want.data());
        for (int helpers : {0, 1, 2, 3, 2, 1, 3, 0}) {
            const auto helped = compose(helpers, ticks);
            ASSERT_TRUE(helped.first == buffer) << helpers << " helpers, buffer at " << ticks;
            ASSERT_TRUE(helped.second == want) << helpers << " helpers, frame at " << ticks;
        }
    }
}

// A layer that fails while other bands are drawn: the program ends on the frame loop's
// thread (here, where the headless exit is caught), with the one message, logged once,
// and only once every other band is done (they take their time here), so that nothing
// draws into what the shutdown releases; the helpers draw the next frames as before. In
// the frame loop's band, in a helper's, and in the frame loop's preparing of the layers.
const char* FailingWhere;  // "draw" or "prepare"
int32_t FailingRow;
int FailingCase;  // in the message, so that the log tells the cases apart
void FailInRow(const FrameLayer&, int32_t first, int32_t end, uint32_t*)
{
    if (strcmp(FailingWhere, "draw") != 0) return;
    if (first <= FailingRow && FailingRow < end) FatalError("case %d: no pixels for row %d", FailingCase, FailingRow);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
void FailInPrepare(const FrameLayer&)
{
    if (strcmp(FailingWhere, "prepare") == 0) FatalError("case %d: no pixels for row %d", FailingCase, FailingRow);
}

TEST_F(Backdrop, AFailingLayerEndsTheProgramOnTheFrameLoopsThreadOnceEveryBandIsDone)
{
    std::vector<uint32_t> background(512 * 384);
    for (size_t i = 0; i < background.size(); i++) background[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
    std::vector<uint32_t> drawn(512 * 384);
    auto rowDrawn = [&](int32_t y) {
        return std::equal(drawn.begin() + y * 512, drawn.begin() + (y + 1) * 512, background.begin() + y * 512);
    };
    struct Case {
        const char* where;
        int32_t row;  // 0 lies in the frame loop's band, 383 in a helper's when there are any
    } cases[] = {{"draw", 0}, {"draw", 383}, {"draw", 200}, {"prepare", 0}};
    strcpy(UpperCommandLine, "LOG");
    StartLog();
    for (int helpers : {0, 1, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.where) + " row " + std::to_string(c.row) + ", " + std::to_string(helpers) +
                         " helpers");
            FrameHelpers = helpers;
            FailingWhere = c.where;
            FailingRow = c.row;
            FailingCase++;
            FrameLayer failing{};
            failing.width = 512;
            failing.height = 384;
            failing.draw = FailInRow;
            failing.prepare = FailInPrepare;
            failing.rowCost = 1000000;  // its 10 ms a band: the bands split the rows evenly
            const FrameLayer layers[] = {failing, BackgroundLayer(background.data())};
            std::fill(drawn.begin(), drawn.end(), 0u);
            Headless.boxes.clear();
            const Fatal fatal = ExpectFatal([&] { DrawLayers(layers, 2, drawn.data()); });
            const std::string text =
                "error: case " + std::to_string(FailingCase) + ": no pixels for row " + std::to_string(c.row);
            EXPECT_EQ(fatal.text, text + "\n");
            EXPECT_EQ(Headless.boxes.size(), 1u);
            const std::vector<std::string> lines = ReadLines("log.txt");
            EXPECT_EQ(std::count(lines.begin(), lines.end(), text + "\r"), 1);
            EXPECT_EQ(lines.back(), text + "\r");
            // The failing band's rows undrawn, one run of them; every other band whole. A
            // failed prepare leaves every band undrawn from the first prepared layer on,
            // here the first.
            int32_t runs = 0, undrawn = 0;
            for (int32_t y = 0; y < 384; y++) {
                undrawn += !rowDrawn(y);
                runs += !rowDrawn(y) && (y == 0 || rowDrawn(y - 1));
            }
            EXPECT_FALSE(rowDrawn(c.row));
            if (strcmp(c.where, "prepare") == 0 || helpers == 0) {
                EXPECT_EQ(undrawn, 384);
            } else {
                EXPECT_EQ(runs, 1);
                EXPECT_LT(undrawn, 384);
            }
            FailingWhere = "";
            const FrameLayer next = BackgroundLayer(background.data());
            DrawLayers(&next, 1, drawn.data());
            EXPECT_TRUE(drawn == background);
        }
    }
    UpperCommandLine[0] = 0;
}

// A helper that wakes for a frame drawn in fewer bands than it needs, and looks at it
// only once the frame is done without it and the next one, in more bands, is posted and
// its layers prepared, sits that frame out and draws its band of the next: the next
// frame comes whole, and in time. (Deciding by a band count read beside the frame's
// number, it took the first frame for its own and waited for good for that frame's
// preparation, which was never to come again.)
struct LateHelper {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false, held = false, nextPosted = false, released = false, finished = false;
};
LateHelper Late;

void HoldTheThirdHelper(int band, HelperStep step)
{
    std::unique_lock<std::mutex> lock(Late.lock);
    if (step == HelperSawFrame && band == 3 && Late.armed) {
        Late.armed = false;
        Late.held = true;
        Late.changed.notify_all();
        Late.changed.wait(lock, [] { return Late.released; });
    } else if (step == FramePrepared && Late.nextPosted && !Late.released) {
        Late.released = true;
        Late.changed.notify_all();
    }
}

TEST_F(Backdrop, AHelperWakingLateForAFrameInFewerBandsSitsItOut)
{
    std::mt19937 rng(23);
    for (uint32_t& t : texture) t = rng() & 0x00FFFFFF;
    FrameHelpers = 0;
    RenderBackdrop(40000);
    const std::vector<uint32_t> want(BackdropBuffer, BackdropBuffer + BufferPixels());
    // A frame that never comes leaves this thread waiting for good: the watchdog ends
    // the test with a failure instead.
    std::thread watchdog([] {
        std::unique_lock<std::mutex> lock(Late.lock);
        if (!Late.changed.wait_for(lock, std::chrono::seconds(30), [] { return Late.finished; })) {
            fprintf(stderr, "the frame in four bands never came (held: %d, released: %d)\n", int(Late.held),
                    int(Late.released));
            std::_Exit(1);
        }
    });
    FrameHelpers = 3;  // three helpers running, all asleep between frames
    DrawBackdrop(frame.data());
    FrameHelperHook = HoldTheThirdHelper;
    {
        std::lock_guard<std::mutex> lock(Late.lock);
        Late.armed = true;
    }
    FrameHelpers = 1;
    DrawBackdrop(frame.data());  // two bands: done without the third helper
    {
        std::unique_lock<std::mutex> lock(Late.lock);
        Late.changed.wait(lock, [] { return Late.held; });
        Late.nextPosted = true;
    }
    FrameHelpers = 3;
    std::fill_n(BackdropBuffer, BufferPixels(), 0);
    const FrameLayer layer = BackdropLayer(40000);
    DrawLayers(&layer, 1, frame.data());
    {
        std::lock_guard<std::mutex> lock(Late.lock);
        Late.finished = true;
        Late.changed.notify_all();
    }
    watchdog.join();
    FrameHelperHook = nullptr;
    EXPECT_TRUE(Late.released);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), BackdropBuffer));
}

// How many helpers, and whether any: one a processor beside the frame loop's, at most
// three; and helpers only where composing is a fair part of the frame's period and they
// were measured to shorten it, or are yet to be measured.
TEST(FrameHelpers, OneAProcessorBesideTheFrameLoopsAndOnlyWhereTheyPayOff)
{
    const int processors[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {15, 3}, {0, 0}};
    for (const auto& [cores, helpers] : processors) EXPECT_EQ(HelpersForProcessors(cores), helpers) << cores;
    struct Case {
        const char* what;
        FrameTimes times;
        bool helped;
    } cases[] = {
        {"nothing measured yet", {0, 0, 0, 0}, false},
        {"no period yet", {0, 70, 0, 0}, false},
        {"a few periods only", {72, 70, 0, 7}, false},
        {"at 60 frames a second", {16667, 70, 0, 100}, false},
        {"at 60 frames a second, helpers once faster", {16667, 70, 30, 100}, false},
        {"frame after frame, helpers not yet tried", {72, 70, 0, 8}, true},
        {"frame after frame, helpers faster", {31, 70, 30, 100}, true},
        {"frame after frame, helpers slower", {75, 70, 90, 100}, false},
        {"composing a quarter of the period", {280, 70, 30, 100}, true},
        {"composing less than a quarter", {281, 70, 30, 100}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(HelpersPayOff(c.times), c.helped) << c.what;
}

// The frame loop's counting: frames at the display's pace never wake a helper; frames
// one after the other try them (where the process may use more than one processor).
std::atomic<int> FramesSeenByHelpers;
void CountFramesSeen(int band, HelperStep step)
{
    if (band > 0 && step == HelperSawFrame) FramesSeenByHelpers++;
}

TEST_F(Backdrop, FramesAtTheDisplaysPaceAreDrawnInLineAndFramesOneAfterTheOtherTryTheHelpers)
{
    std::vector<uint32_t> background(512 * 384, 0x00102030);
    FrameHelpers = -1;
    FrameHelperHook = CountFramesSeen;
    const FrameLayer layers[] = {BackgroundLayer(background.data()), BackdropLayer(4000)};
    for (int n = 0; n < 70; n++) {
        DrawLayers(layers, 2, FrameBuffer);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(FramesSeenByHelpers, 0);
    EXPECT_GT(MeasuredFrames.periodUs, 4 * MeasuredFrames.inLineUs);
    if (int(SysProcessorsAvailable()) < 2) {
        FrameHelperHook = nullptr;
        GTEST_SKIP() << "one processor: never a helper";
    }
    // Frames one after the other: how soon the measured pace says so, and how soon a
    // woken helper comes in time to see a frame, depend on the machine's load; within
    // a few thousand frames both have happened.
    for (int n = 0; n < 5000 && (FramesSeenByHelpers == 0 || MeasuredFrames.helpedUs <= 0); n++)
        DrawLayers(layers, 2, FrameBuffer);
    FrameHelperHook = nullptr;
    EXPECT_GT(FramesSeenByHelpers, 0);
    EXPECT_GT(MeasuredFrames.helpedUs, 0);
}

// Helpers that see a frame posted and then do not come (their cores taken by other
// programs) leave every piece of it to the frame loop: the frame comes whole without
// them, and so does the next one while they are still away; once back, they sit out
// the frames they missed and draw the next ones with the frame loop.
struct AbsentHelpers {
    std::mutex lock;
    std::condition_variable changed;
    bool away = false;
    int held = 0;
};
AbsentHelpers Absent;

void KeepTheHelpersAway(int band, HelperStep step)
{
    std::unique_lock<std::mutex> lock(Absent.lock);
    if (step != HelperSawFrame || band == 0 || !Absent.away) return;
    Absent.held++;
    Absent.changed.notify_all();
    Absent.changed.wait(lock, [] { return !Absent.away; });
    Absent.held--;
}

TEST_F(Backdrop, HelpersThatDoNotComeLeaveTheFrameToTheFrameLoop)
{
    std::mt19937 rng(29);
    for (uint32_t& t : texture) t = rng() & 0x00FFFFFF;
    for (uint8_t& a : alpha) a = uint8_t(rng());
    std::vector<uint32_t> background(512 * 384);
    for (uint32_t& p : background) p = rng() & 0x003F3F3F;
    auto draw = [&](int32_t ticks) {
        std::vector<uint32_t> drawn(512 * 384, 0x00FF00FFu);
        const FrameLayer layers[] = {BackgroundLayer(background.data()), BackdropLayer(ticks)};
        DrawLayers(layers, 2, drawn.data());
        return drawn;
    };
    FrameHelpers = 0;
    const std::vector<uint32_t> first = draw(40000), second = draw(41000), third = draw(42000);
    FrameHelpers = 3;
    draw(1000);  // the helpers started, asleep between frames
    // A frame that never comes leaves this thread waiting for good: the watchdog ends
    // the test with a failure instead.
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        for (int n = 0; n < 3000 && !finished; n++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!finished) {
            fprintf(stderr, "a frame waited for helpers that were away\n");
            std::_Exit(1);
        }
    });
    Absent.away = true;
    FrameHelperHook = KeepTheHelpersAway;
    EXPECT_TRUE(draw(40000) == first);
    {
        // all three have seen the frame and are held: the next frame is posted past them
        std::unique_lock<std::mutex> lock(Absent.lock);
        Absent.changed.wait_for(lock, std::chrono::seconds(10), [] { return Absent.held == 3; });
        EXPECT_EQ(Absent.held, 3);
    }
    EXPECT_TRUE(draw(41000) == second);
    {
        std::lock_guard<std::mutex> lock(Absent.lock);
        Absent.away = false;
    }
    Absent.changed.notify_all();
    for (int n = 0; n < 20; n++) ASSERT_TRUE(draw(42000) == third) << n;
    finished = true;
    watchdog.join();
    FrameHelperHook = nullptr;
}

// The platform's count of the processors the process may use follows its affinity.
TEST(UsableProcessors, FollowTheProcessesAffinity)
{
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(int(SysProcessorsAvailable()), __builtin_popcountll(process));
    const DWORD_PTR lowest = process & (~process + 1);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
    EXPECT_EQ(int(SysProcessorsAvailable()), 1);
    SetProcessAffinityMask(GetCurrentProcess(), process);
#else
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(int(SysProcessorsAvailable()), CPU_COUNT(&allowed));
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE; cpu++) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &fewer);
        ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
        EXPECT_EQ(int(SysProcessorsAvailable()), ++taken);
        if (taken == 3) break;
    }
    sched_setaffinity(0, sizeof allowed, &allowed);
#endif
}

// The other side of the fit: the grid is no larger than the view needs. Over a turn
// the corners of the view sweep into the grid's outermost ring of cells, whose texels
// lie within 25 of either end of 0..250; so a pose that shows less of the grid fails
// here, and one that shows more fails the test above.
TEST_F(Backdrop, ViewReachesTheGridsOutermostCellsOverATurn)
{
    for (uint32_t i = 0; i < 65536; i++) texture[i] = i;  // texel (u, v) holds v << 8 | u
    int32_t nearest = 255;  // the least distance of a shown texel from the grid's edge
    for (int roll = 0; roll < 360; roll += 3) {
        RenderBackdrop(TicksForRoll(float(roll)));
        for (size_t i = 0; i < BufferPixels(); i++) {
            const int32_t u = int32_t(BackdropBuffer[i] & 255), v = int32_t(BackdropBuffer[i] >> 8 & 255);
            nearest = std::min({nearest, u, v, 250 - u, 250 - v});
        }
    }
    EXPECT_LT(nearest, 25);
}

TEST_F(Backdrop, CullingKeepsEveryFaceThatReachesTheView)
{
    for (float roll = 0.0f; roll < 360.0f; roll += 7.25f) {
        BackdropGrid->cullMode = KeepAll;
        RenderBackdrop(TicksForRoll(roll));
        const int32_t all = BackdropScene->visibleCount;
        BackdropGrid->cullMode = KeepCounterClockwise;
        RenderBackdrop(TicksForRoll(roll));
        EXPECT_GT(all, 0);
        EXPECT_EQ(BackdropScene->visibleCount, all) << roll;
    }
}

TEST(FrontendPictures, WrongSizesEndWithAMessageNamingFileAndSizes)
{
    struct Case {
        const char* what;
        std::function<void()> check;
        const char* text;
    } cases[] = {
        {"loading", [] { CheckPictureSize("loading.pcx", 640, 480, 512, 384); },
         "error: loading.pcx is 640 x 480 pixels; it must be 512 x 384\n"},
        {"map too narrow", [] { CheckPictureSize("curmap.pcx", 511, 384, 512, 384); },
         "error: curmap.pcx is 511 x 384 pixels; it must be 512 x 384\n"},
        {"logo", [] { CheckPictureSize("plenrow.jpg", 404, 59, 405, 59); },
         "error: plenrow.jpg is 404 x 59 pixels; it must be 405 x 59\n"},
        {"texture", [] { CheckPictureSize("tex2.jpg", 256, 128, 256, 256); },
         "error: tex2.jpg is 256 x 128 pixels; it must be 256 x 256\n"},
        {"nothing decoded", [] { CheckPictureSize("bg2.jpg", 0, 0, 512, 384); },
         "error: bg2.jpg is 0 x 0 pixels; it must be 512 x 384\n"},
        {"strip", [] { CheckPixelCount("streep.pcx", 15, 17, 256); },
         "error: streep.pcx is 15 x 17 pixels (255); it needs at least 256 pixels\n"},
        {"alpha", [] { CheckByteCount("alpha.raw", 256 * 292 - 1, 256 * 292); },
         "error: alpha.raw holds 74751 bytes; it needs at least 74752\n"},
    };
    for (const Case& c : cases) {
        HeadlessReset();
        EXPECT_EQ(ExpectFatal(c.check).text, c.text) << c.what;
    }

    HeadlessReset();
    CheckPictureSize("tex2.jpg", 256, 256, 256, 256);
    CheckPixelCount("streep.pcx", 256, 1, 256);
    CheckPixelCount("streep.pcx", 1, 300, 256);
    CheckByteCount("alpha.raw", 256 * 292, 256 * 292);
    EXPECT_TRUE(Headless.boxes.empty());
}

}  // namespace
