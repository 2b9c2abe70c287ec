// The bridge against a stand-in library that records every call, driven through the
// menu's own track switch (UpdateTrack).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <cstdarg>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "frontend/frontend.h"
#include "music/music.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/support/childrun.h"
#include "tests/support/testsupport.h"

namespace {

uint32_t Hash(const std::vector<uint8_t>& bytes)
{
    uint32_t hash = 2166136261u;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

// The attribute lets the compiler check the arguments against the format, as it does for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf cuts a longer result to 255 characters and still ends it with a zero, so an
    // expected line has to fit in that.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Joins expected call lists in the order they should be logged. The left list is taken by value,
// so appending leaves the caller's own list alone. A bare brace list cannot be an operand, which
// is why tests spell out std::vector<std::string>{"Free"}.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fixture that gives each test its own folders, call log and track files. Expected logs are put
// together from SetupCalls, then ModuleCalls or StreamCalls, and compared with what Calls returns.
struct Bridge : ::testing::Test {
    // Must stay the first member: the initialisers of temp, runtime and log read its path, and
    // members are initialised in the order they are declared.
    ScratchFolder scratch;
    std::string temp = scratch.path + "/tmp";
    std::string runtime = scratch.path + "/run";
    std::string log = scratch.path + "/calls.log";
    // The three tracks differ in content and length (9, 6 and 10 bytes), so the hash and size in a
    // logged call tell which one the library was given.
    std::vector<uint8_t> module = {'I', 'M', 'P', 'M', 1, 2, 3, 4, 5};
    std::vector<uint8_t> module2 = {'E', 'x', 't', 9, 8, 7};
    std::vector<uint8_t> mp3 = {0xFF, 0xFB, 0x90, 0x64, 1, 2, 3, 4, 5, 6};

    void SetUp() override
    {
        HeadlessReset();
        std::filesystem::create_directory(temp);
        std::filesystem::create_directory(runtime);
        setenv("TMPDIR", temp.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Tests set NOMEMFD and FAKEAUDIO_SWITCHES in the test process itself, and the environment
        // outlives a fixture. Without these two resets such a setting would leak into the next
        // test.
        unsetenv("NOMEMFD");
        setenv("FAKEAUDIO_LOG", log.c_str(), 1);
        unsetenv("FAKEAUDIO_SWITCHES");
        Headless.resources["BASS_DLL"] = ReadFile(FAKEAUDIO_FILE);
        WriteFile("tune01.it", module);
        WriteFile("tune02.it", module2);
        WriteFile("tune09.mp3", mp3);
    }

    void TearDown() override { HeadlessReset(); }  // drops the windows a test made

    // A track switch: the menu's own, to the row that plays musicFile.
    void Switch(const std::string& musicFile)
    {
        // Stops at the first row that names the file. Without a match row ends equal to
        // TrackCount, and the assertion returns before the menu state is touched; it leaves only
        // this helper, not the test that called it.
        int32_t row = 0;
        while (row < TrackCount && TrackTable[row].musicFile != musicFile) row++;
        ASSERT_LT(row, TrackCount) << musicFile << " is no track of the menu";
        // UpdateTrack takes no argument, so the row has to be selected before the call.
        SelectedTrack = row;
        UpdateTrack();
    }

    // Reads the log and deletes it, so each use returns just the calls made since the one before.
    // A bare Calls() therefore discards what has been logged so far. With no log file the list is
    // empty.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls = ReadLines(log);
        std::remove(log.c_str());
        return calls;
    }

    // What the temporary and the runtime folder hold.
    std::vector<std::string> TempFiles()
    {
        std::vector<std::string> names;
        for (const std::string& folder : {temp, runtime}) {
            std::error_code error;
            // With an error code passed in, a folder that cannot be opened gives an empty range
            // instead of throwing.
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                names.push_back(entry.path().string());
        }
        return names;
    }

    // The file the bound library's code is mapped from, as the system names it
    // ("/memfd:qox (deleted)" for a memory file).
    static std::string LibraryMapping()
    {
        // The address of a bound function lies inside the library's mapped code, so the mapping
        // that contains it names the file the library came from.
        uintptr_t code = reinterpret_cast<uintptr_t>(Bass.GetVersion);
        for (const std::string& line : ReadLines("/proc/self/maps")) {
            unsigned long from = 0, to = 0;
            int pathAt = 0;
            // Skips the permissions, offset, device and inode. %n then stores where the path
            // begins, and neither it nor the skipped fields count in the result, so a good line
            // gives 2. The path is cut out by position because it can contain spaces, as in
            // "/memfd:qox (deleted)".
            if (sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %n", &from, &to, &pathAt) < 2) continue;
            // The end address of a mapping is exclusive, hence the strict comparison.
            if (code >= from && code < to) return line.substr(size_t(pathAt));
        }
        return "";
    }

    // Calls expected each time the library is set up. The window is read when this runs, so the
    // focus must be the same as during the switch being checked. With defaultFails, a second Init
    // on device -2 follows the failed one on -1.
    std::vector<std::string> SetupCalls(bool defaultFails = false)
    {
        std::string window = Format("%p", static_cast<void*>(SysForegroundWindow()));
        std::vector<std::string> calls = {"GetVersion", "Init -1 44100 0 " + window};
        if (defaultFails) calls.push_back("Init -2 44100 0 " + window);
        return calls;
    }

    // The handle is logged in decimal: for module and 0x101 the lines are "MusicLoad 1 <hash> 0 9
    // 6", "Start" and "MusicPlay 257".
    std::vector<std::string> ModuleCalls(const std::vector<uint8_t>& bytes, uint32_t handle)
    {
        return {Format("MusicLoad 1 %08x 0 %zu 6", Hash(bytes), bytes.size()), "Start",
                Format("MusicPlay %u", handle)};
    }

    // The hash stands in the play line as well as the create line, which checks that the stream's
    // bytes are still intact when playing starts. Handle 0x201 is logged as 513.
    std::vector<std::string> StreamCalls(uint32_t handle)
    {
        return {Format("StreamCreateFile 1 %08x 0 %zu 0", Hash(mp3), mp3.size()), "Start",
                Format("StreamPlay %u 1 0 %08x", handle, Hash(mp3))};
    }
};

TEST_F(Bridge, FirstSwitchWritesLoadsBindsChecksAndOpensTheDefaultDevice)
{
    // A window has the focus: the set-up hands it to the library.
    WindowClass windowClass{"VEMGFX", 0, SysDefWindowProc, 0};
    SysRegisterClass(&windowClass);
    ASSERT_NE(SysCreateWindow("VEMGFX", "t", WindowedStyle, 0, 0, 512, 384), nullptr);

    Switch("tune01.it");
    EXPECT_EQ(Calls(), SetupCalls() + ModuleCalls(module, 0x101));
    EXPECT_TRUE(AudioLoaded);
    EXPECT_EQ(MusicHandle, 0x101u);
    EXPECT_NE(Bass.SetVolume, nullptr);  // all thirteen are bound, the uncalled ones too

    // The library: from a sealed memory file, no file anywhere, nothing to delete.
    EXPECT_EQ(LibraryMapping(), "/memfd:qox (deleted)");
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(AudioLibraryPath[0], 0);
}

TEST_F(Bridge, ModuleToModuleFreesAndRunsTheSetUpAgainOnTheSameLibrary)
{
    Switch("tune01.it");
    // Kept to show that the second switch repeats the version check and Init without loading the
    // library again.
    SysLibrary* library = AudioLibrary;
    Calls();
    Switch("tune02.it");
    EXPECT_EQ(Calls(), std::vector<std::string>{"Free"} + SetupCalls() + ModuleCalls(module2, 0x102));
    EXPECT_EQ(AudioLibrary, library);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(Bridge, Mp3ToModuleFreesTheStreamClosesItsFileThenLoadsTheModule)
{
    Switch("tune09.mp3");
    EXPECT_EQ(Calls(), SetupCalls() + StreamCalls(0x201));
    Switch("tune01.it");
    // The stream's bytes are still there when it is freed.
    std::vector<std::string> freeing = {Format("StreamFree 513 %08x", Hash(mp3)), "Free"};
    EXPECT_EQ(Calls(), freeing + SetupCalls() + ModuleCalls(module, 0x101));
    EXPECT_EQ(StreamHandle, 0u);
    EXPECT_EQ(StreamFile.isOpen, 0);
    EXPECT_EQ(StreamFile.data, nullptr);
}

TEST_F(Bridge, ModuleToMp3KeepsTheStreamFileOpenWhileItPlays)
{
    Switch("tune01.it");
    Calls();
    Switch("tune09.mp3");
    EXPECT_EQ(Calls(), std::vector<std::string>{"Free"} + SetupCalls() + StreamCalls(0x201));
    EXPECT_EQ(StreamHandle, 0x201u);
    // An assertion, since the next line reads through data, which is null once the file is closed.
    ASSERT_EQ(StreamFile.isOpen, 1);
    EXPECT_EQ(std::vector<uint8_t>(StreamFile.data, StreamFile.data + StreamFile.size), mp3);
}

TEST_F(Bridge, ShutdownFreesWhatPlays)
{
    struct Case {
        std::string track;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"tune01.it", {"Free"}},
        {"tune09.mp3", {Format("StreamFree 513 %08x", Hash(mp3)), "Free"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunInChild([&] {
            SCOPED_TRACE(c.track);
            Switch(c.track);
            Calls();
            Shutdown();
            EXPECT_EQ(Calls(), c.calls);
            EXPECT_FALSE(AudioLoaded);
            EXPECT_EQ(StreamFile.isOpen, 0);
        }).failure, "") << c.track;
    }
}

TEST_F(Bridge, ShutdownBeforeAnyTrackCallsNothing)
{
    Shutdown();
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(AudioLibraryPath[0], 0);
}

TEST_F(Bridge, NoSoundDeviceWhenTheDefaultOneFailsIsSaidOnce)
{
    setenv("FAKEAUDIO_SWITCHES", "init-1-fails", 1);
    ::testing::internal::CaptureStderr();
    Switch("tune01.it");
    EXPECT_EQ(Calls(), SetupCalls(true) + ModuleCalls(module, 0x101));
    Switch("tune02.it");  // the set-up again: the fallback again, not said again
    EXPECT_EQ(Calls(), std::vector<std::string>{"Free"} + SetupCalls(true) + ModuleCalls(module2, 0x102));
    // The capture spans both switches, so the exact comparison fails if the second fallback prints
    // the line again.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no sound device: playing silently\n");
    EXPECT_TRUE(AudioLoaded);
    EXPECT_TRUE(Headless.boxes.empty());
}

// Runs action, which must end the program, and gives the message box's text.
template <typename Action> std::string FatalText(Action action)
{
    // In the headless platform the program's end arrives as a HeadlessExit exception, so the test
    // can go on and look at the state left behind.
    try {
        action();
    } catch (const HeadlessExit& exit) {
        EXPECT_EQ(exit.code, 1);
        EXPECT_EQ(Headless.boxes.size(), 1u);
        // The expectation above does not stop the function, so an empty list must be caught before
        // back() is used.
        return Headless.boxes.empty() ? "" : Headless.boxes.back().text;
    }
    ADD_FAILURE() << "the program went on";
    return "";
}

TEST_F(Bridge, LibraryFailuresAreFatalAndLeaveNoFileBehind)
{
    struct Case {
        const char* switches;
        const char* track;
        std::string text;
        std::vector<std::string> calls;  // after GetVersion (and the set-up, where it passes)
    };
    std::string window = Format("%p", static_cast<void*>(nullptr));
    std::vector<std::string> init = {"Init -1 44100 0 " + window};
    const Case cases[] = {
        {"init-1-fails init-2-fails", "tune01.it",
         "error: cannot initialize sounddevice, also tried a 'nosound' device\n",
         {"Init -1 44100 0 " + window, "Init -2 44100 0 " + window}},
        {"version=0x70001", "tune01.it", "error: wrong BASS version (check bass.dll)\n\n", {}},
        {"version=0x80000", "tune01.it", "error: wrong BASS version (check bass.dll)\n\n", {}},
        {"version=0x60000", "tune09.mp3", "error: wrong BASS version (check bass.dll)\n\n", {}},
        {"version=0", "tune01.it", "error: wrong BASS version (check bass.dll)\n\n", {}},
        {"musicload-fails", "tune01.it", "error: file not found: tune01.it\n",
         init + std::vector<std::string>{Format("MusicLoad 1 %08x 0 %zu 6", Hash(module), module.size()), "Free"}},
        {"streamplay-error=42", "tune09.mp3", "error: stream error! [42]\n",
         init + std::vector<std::string>{Format("StreamCreateFile 1 %08x 0 %zu 0", Hash(mp3), mp3.size()), "Start",
                                         Format("StreamPlay 513 1 0 %08x", Hash(mp3)), "ErrorGetCode",
                                         Format("StreamFree 513 %08x", Hash(mp3)), "Free"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        EXPECT_EQ(RunInChild([&] {
            setenv("FAKEAUDIO_SWITCHES", c.switches, 1);
            EXPECT_EQ(FatalText([&] { Switch(c.track); }), c.text);
            EXPECT_EQ(Calls(), std::vector<std::string>{"GetVersion"} + c.calls);
            EXPECT_TRUE(TempFiles().empty());
            EXPECT_FALSE(AudioLoaded);
        }).failure, "") << c.switches;
    }
}

TEST_F(Bridge, LibraryThatCannotBeLoadedIsFatalAndSaysWhy)
{
    struct Case {
        const char* what;
        bool hasResource;
        std::vector<uint8_t> bytes;
        bool memoryFiles;
        std::string runtimeFolder, tempFolder;
        std::vector<std::string> reasons;  // the first in the box; all in the line on stderr when several
    };
    std::vector<uint8_t> library = ReadFile(FAKEAUDIO_FILE);
    std::string missing = scratch.path + "/missing";
    const Case cases[] = {
        {"no resource", false, {}, true, runtime, temp, {"the program carries no audio library"}},
        {"garbage bytes", true, {'n', 'o', 't', ' ', 'E', 'L', 'F'}, true, runtime, temp,
         {"memory file: ", runtime + ": ", temp + ": "}},
        {"empty resource", true, {}, true, runtime, temp, {"the program carries no audio library"}},
        {"a library lacking an entry point", true, ReadFile(FAKEAUDIO_PARTIAL_FILE), true, runtime, temp,
         {"the library lacks BASS_SetVolume"}},
        {"no memory files and no folder", true, library, false, missing, missing + "2",
         {"memory file: Function not implemented", missing + ": No such file or directory",
          missing + "2: No such file or directory"}},
        {"no memory files, no runtime folder, a temporary one that is a file", true, library, false, "",
         log, {"memory file: Function not implemented", log + ": Not a directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunInChild([&] {
            Headless.resources.clear();
            if (c.hasResource) Headless.resources["BASS_DLL"] = c.bytes;
            if (!c.memoryFiles) setenv("NOMEMFD", "1", 1);
            setenv("XDG_RUNTIME_DIR", c.runtimeFolder.c_str(), 1);
            setenv("TMPDIR", c.tempFolder.c_str(), 1);
            WriteFile(log, std::string());  // a file where the last case wants a folder
            ::testing::internal::CaptureStderr();
            std::string box = FatalText([&] { Switch("tune01.it"); });
            std::string said = ::testing::internal::GetCapturedStderr();
            // The box: the short text, then the first way's reason, and no other.
            const std::string opening = "error: could not load BASS: " + c.reasons[0];
            EXPECT_EQ(box.rfind(opening, 0), 0u) << box;
            EXPECT_EQ(box.find("; "), std::string::npos) << box;
            EXPECT_EQ(box.back(), '\n');
            if (c.reasons.size() == 1) {
                EXPECT_EQ(said, box + "\n") << "the box (as the test backend echoes it) says it all";
            } else {
                EXPECT_EQ(said.rfind("could not load BASS: ", 0), 0u) << said;
                std::string line = said.substr(0, said.find('\n'));  // the reasons all on it
                for (const std::string& reason : c.reasons) EXPECT_NE(line.find(reason), std::string::npos) << said;
            }
            std::remove(log.c_str());
            EXPECT_TRUE(Calls().empty());
            EXPECT_TRUE(TempFiles().empty());
        }).failure, "") << c.what;
    }
}

TEST_F(Bridge, LibraryComesFromAMemoryFileElseAPrivateFileWithNoName)
{
    struct Case {
        const char* what;
        bool memoryFiles;
        std::string runtimeFolder;
        std::string from;  // the start of the name the system gives the mapped file
    };
    const Case cases[] = {
        {"memory files", true, runtime, "/memfd:qox"},
        {"no memory files: the runtime folder", false, runtime, runtime + "/"},
        {"no memory files, no runtime folder: the temporary folder", false, "", temp + "/"},
        {"no memory files, a runtime folder that is missing: the temporary folder", false,
         scratch.path + "/missing", temp + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunInChild([&] {
            if (!c.memoryFiles) setenv("NOMEMFD", "1", 1);
            setenv("XDG_RUNTIME_DIR", c.runtimeFolder.c_str(), 1);
            ::testing::internal::CaptureStderr();
            Switch("tune01.it");
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(Calls(), SetupCalls() + ModuleCalls(module, 0x101));
            std::string mapping = LibraryMapping();
            EXPECT_EQ(mapping.rfind(c.from, 0), 0u) << mapping;
            EXPECT_NE(mapping.find(" (deleted)"), std::string::npos) << mapping;  // no name left
            EXPECT_TRUE(TempFiles().empty());
            EXPECT_EQ(AudioLibraryPath[0], 0);
        }).failure, "") << c.what;
    }
}

TEST_F(Bridge, KilledWhilePlayingLeavesNothingBehind)
{
    for (bool memoryFiles : {true, false}) {
        SCOPED_TRACE(memoryFiles ? "memory files" : "no memory files");
        if (!memoryFiles) setenv("NOMEMFD", "1", 1);
        setenv("XDG_RUNTIME_DIR", "", 1);  // the temporary folder, the one others share
        ChildOptions options;
        options.signalAfterReport = SIGKILL;  // killed while it plays
        ChildRun run = RunInChild(
            [&] {
                Switch("tune01.it");
                return std::string(AudioLoaded ? "loaded" : "not loaded");
            },
            options);
        EXPECT_EQ(run.report, "loaded");
        EXPECT_EQ(run.signal, SIGKILL) << run.failure;
        EXPECT_TRUE(TempFiles().empty());
    }
}

TEST_F(Bridge, PlantedLibraryIsNeverLoaded)
{
    // Someone put a working library where a fixed-name scheme would look for it.
    std::vector<uint8_t> planted = ReadFile(FAKEAUDIO_FILE);
    const char* names[] = {"qox7A69.tmp", "qox7A69.TMP", "qox7a69.tmp", "qox"};
    for (const char* name : names) WriteFile(temp + "/" + name, planted);

    Headless.resources.clear();
    EXPECT_EQ(FatalText([&] { Switch("tune01.it"); }), "error: could not load BASS: the program carries no audio library\n");
    EXPECT_TRUE(Calls().empty());  // the planted library logs its calls: none ran

    // With the resource, even without memory files, the bridge loads a file of its own.
    EXPECT_EQ(RunInChild([&] {
        HeadlessReset();
        CurrentTrack = -1;  // a run of its own: nothing has played yet
        setenv("NOMEMFD", "1", 1);
        setenv("XDG_RUNTIME_DIR", "", 1);
        Headless.resources["BASS_DLL"] = planted;
        Switch("tune01.it");
        std::string mapping = LibraryMapping();
        EXPECT_EQ(mapping.rfind(temp + "/", 0), 0u) << mapping;
        for (const char* name : names) {
            EXPECT_EQ(mapping.rfind(temp + "/" + name + " ", 0), std::string::npos) << mapping;
            EXPECT_EQ(ReadFile(temp + "/" + name), planted);
        }
        EXPECT_EQ(TempFiles().size(), std::size(names));
    }).failure, "");
}

}  // namespace
