// The shell: switches, the log, the fatal path, shutdown and the extract mode, run on
// the headless backend.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/childrun.h"
#endif

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/shell/programrun.h"
#include "tests/support/testsupport.h"

namespace {

// An archive with no entries: eight bytes, the count 0 and the signature.
void WriteEmptyArchive()
{
    WriteFile("plenrow.pak", std::vector<uint8_t>{0, 0, 'q', 'o', 'x', 'l', 'i', 'b'});
}

// The head the tests expect in a log: a rule of 65 plus signs, the title and the rule again. The
// line ends are CRLF because logs are compared byte for byte.
const std::string Banner =
    std::string(65, '+') + "\r\n+++ orb/win v1.4\r\n" + std::string(65, '+') + "\r\n";

// Hands back the bytes untranslated, so that comparisons check the CRLF line ends too.
std::string ReadText(const char* path)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The places the program looks for its archive, as it names them: the working folder,
// then the program's own.
static std::string PlacesLookedIn()
{
    char here[1024], self[1024], real[1024];
    EXPECT_TRUE(SysRealPath(".", here, sizeof here));
    EXPECT_TRUE(SysProgramPath(self, sizeof self) && SysRealPath(self, real, sizeof real));
    std::string program = real;
    program = program.substr(0, program.find_last_of("/\\"));
    return std::string("looked for plenrow.pak in the working folder (") + here + ") and beside the program (" +
           program + ")";
}

// With no archive in the working folder, nor beside the program, the box says "file
// not found" as ever, and stderr and the log name the places looked in before it.
TEST(Shell, MissingArchiveIsFatalBeforeAnyWindow)
{
    ScratchFolder folder;
    HeadlessReset();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram("log"), 1);
    std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(Headless.boxes.size(), 1u);
    EXPECT_EQ(Headless.boxes[0].text, "error: file not found [plenrow.pak]\n");
    EXPECT_EQ(Headless.boxes[0].caption, "error");
    EXPECT_TRUE(Headless.windows.empty());
    const std::string places = PlacesLookedIn();
    EXPECT_EQ(said, places + "\nerror: file not found [plenrow.pak]\n\n");
    EXPECT_EQ(ReadText("log.txt"), Banner + places + "\r\nerror: file not found [plenrow.pak]\r\n");
}

// Without a display the program ends as every fatal error ends it: the box (on stderr
// where none can be shown) and the log, before any window.
TEST(Shell, NoDisplayIsFatalAndLogged)
{
    ScratchFolder folder;
    HeadlessReset();
    WriteEmptyArchive();
    Headless.noDisplay = "DISPLAY is not set; x11: no display";
    EXPECT_EQ(RunProgram("window log"), 1);
    ASSERT_EQ(Headless.boxes.size(), 1u);
    const std::string text = "error: cannot open the display (DISPLAY is not set; x11: no display)";
    EXPECT_EQ(Headless.boxes[0].text, text + "\n");
    EXPECT_TRUE(Headless.windows.empty());
    EXPECT_EQ(ReadText("log.txt"), Banner + text + "\r\n");
}

// No case has an archive, so each run ends in the same fatal box and the log file is all that
// varies. "catalog" logs because it contains "log"; "lo g" does not.
TEST(Shell, LogSwitchIsAnyCaseSubstring)
{
    struct Case {
        const char* commandLine;
        bool logs;
    } cases[] = {
        {"log", true}, {"LOG", true}, {"Log", true}, {"catalog", true},
        {"window noeffect", false}, {"lo g", false}, {"", false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, or the log.txt of an earlier case would still be there for
        // the FileExists check.
        ScratchFolder folder;
        HeadlessReset();
        EXPECT_EQ(RunProgram(c.commandLine), 1) << c.commandLine;
        EXPECT_EQ(FileExists("log.txt"), c.logs) << c.commandLine;
        EXPECT_EQ(Headless.boxes.size(), 1u);
    }
}

// A run without the switch must neither empty nor extend a log that is already there.
TEST(Shell, LogOffLeavesAnExistingLogAlone)
{
    ScratchFolder folder;
    HeadlessReset();
    WriteFile("log.txt", std::string("earlier run\n"));
    EXPECT_EQ(RunProgram("window"), 1);
    EXPECT_EQ(ReadText("log.txt"), "earlier run\n");
}

TEST(Shell, LogWritesTextAsItReads)
{
    ScratchFolder folder;
    HeadlessReset();
    InitShell("log");
    // The text goes in as an argument of "%s", so its percent sign is data and must reach the log
    // unchanged.
    LogMessage("%s", "100% sure\n");
    LogMessage("loaded image with size %ix%i\n", 512, 384);
    try {
        // The same for the fatal path: "%d" and "%%" inside the argument are not expanded a second
        // time. The shell itself puts "error: " in front and a newline after.
        FatalError("%s", "file %d [odd%%name]");
    } catch (const HeadlessExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    EXPECT_EQ(ReadText("log.txt"), Banner + "100% sure\r\nloaded image with size 512x384\r\n"
                                            "error: file %d [odd%%name]\r\n");
    ASSERT_EQ(Headless.boxes.size(), 1u);
    EXPECT_EQ(Headless.boxes[0].text, "error: file %d [odd%%name]\n");
}

TEST(Shell, UnwritableLogIsIgnored)
{
    ScratchFolder folder;
    HeadlessReset();
    SysCreateFolder("log.txt");  // a folder where the file would go
    InitShell("log");
    LogMessage("nothing lands\n");
    EXPECT_THROW(FatalError("still fatal"), HeadlessExit);
    ASSERT_EQ(Headless.boxes.size(), 1u);
}

#ifndef _WIN32  // links and FIFOs are made with POSIX calls
// log.txt is never written through a symbolic link, nor into anything but a plain
// file: there is no log then, one line on stderr says why, and the program goes on as
// it would (here to its fatal end, whose box still shows).
TEST(Shell, LogRefusesLinksAndWhatIsNoPlainFile)
{
    struct Case {
        const char* what;
        std::function<void()> make;
        bool (*stillThere)(const std::filesystem::path&);
    } cases[] = {
        {"a link to another file", [] { std::filesystem::create_symlink("victim", "log.txt"); },
         [](const std::filesystem::path& p) { return std::filesystem::is_symlink(p); }},
        {"a link to nowhere", [] { std::filesystem::create_symlink("made/by/the/log", "log.txt"); },
         [](const std::filesystem::path& p) { return std::filesystem::is_symlink(p); }},
        {"a link to nowhere in this folder", [] { std::filesystem::create_symlink("made", "log.txt"); },
         [](const std::filesystem::path& p) { return std::filesystem::is_symlink(p); }},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("log.txt", 0600), 0); },
         [](const std::filesystem::path& p) { return std::filesystem::is_fifo(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        HeadlessReset();
        WriteFile("victim", std::string("not a log\n"));
        c.make();
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunProgram("log"), 1);
        std::string stderrText = testing::internal::GetCapturedStderr();
        ASSERT_EQ(Headless.boxes.size(), 1u);
        EXPECT_EQ(Headless.boxes[0].text, "error: file not found [plenrow.pak]\n");
        EXPECT_EQ(ReadText("victim"), "not a log\n");
        EXPECT_FALSE(FileExists("made"));
        EXPECT_TRUE(c.stillThere("log.txt"));
        // one line about the log, besides the box's text
        size_t at = stderrText.find("log.txt");
        EXPECT_NE(at, std::string::npos) << stderrText;
        if (at != std::string::npos) {
            EXPECT_EQ(stderrText.find("log.txt", at + 1), std::string::npos) << stderrText;
        }
    }
}
#endif

#ifndef _WIN32  // the first copy is a child made by fork
// A second copy started in the same folder leaves the first one's log alone: neither
// emptied nor written into, and stderr says why; the first goes on writing it. Once the
// first has ended, a new start takes the log as ever.
TEST(Shell, ASecondCopyLeavesTheFirstOnesLogAlone)
{
    ScratchFolder folder;
    HeadlessReset();
    std::string stderrText;
    ChildOptions options;
    options.atPause = [&](const std::string&) {  // the first copy runs, its log open
        testing::internal::CaptureStderr();
        InitShell("window log");
        LogMessage("the second copy\n");
        stderrText = testing::internal::GetCapturedStderr();
    };
    ChildRun first = RunInChild(
        [] {
            InitShell("window log");
            LogMessage("the first copy\n");
            PauseForParent();
            LogMessage("the first copy goes on\n");
        },
        options);
    ASSERT_EQ(first.pauses, 1) << first.failure;
    EXPECT_TRUE(first.exited && first.exitCode == 0) << first.failure;
    EXPECT_EQ(ReadText("log.txt"), Banner + "the first copy\r\nthe first copy goes on\r\n");
    EXPECT_NE(stderrText.find("log.txt is kept by another copy of the disk"), std::string::npos) << stderrText;

    InitShell("log");
    LogMessage("a later start\n");
    EXPECT_EQ(ReadText("log.txt"), Banner + "a later start\r\n");
}
#endif

// A second start finds the copy that runs, asks it to raise its window and ends: no
// window, no box, the first one's log untouched, exit code 1 as every end. The extract
// mode is no start of the disk: it asks nothing and runs as ever.
TEST(Shell, ASecondStartRaisesTheFirstAndTouchesNothing)
{
    struct Case {
        const char* commandLine;
        bool handsOver;
    } cases[] = {{"window log", true}, {"log", true}, {"unpack log", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ScratchFolder folder;
        HeadlessReset();
        Headless.runningCopy = true;
        WriteEmptyArchive();
        WriteFile("log.txt", std::string("the first copy's log\n"));
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunProgram(c.commandLine), 1);
        std::string stderrText = testing::internal::GetCapturedStderr();
        if (c.handsOver) {
            EXPECT_EQ(Headless.raisedCopies, std::vector<std::string>{"VEMGFX"});
            EXPECT_TRUE(Headless.windows.empty());
            EXPECT_TRUE(Headless.boxes.empty());
            EXPECT_EQ(ReadText("log.txt"), "the first copy's log\n");
            EXPECT_NE(stderrText.find("already running"), std::string::npos) << stderrText;
        } else {
            EXPECT_TRUE(Headless.raisedCopies.empty());
            EXPECT_EQ(ReadText("log.txt").substr(0, Banner.size()), Banner);
        }
    }
}

TEST(Shell, ShutdownRunsOnceInOrder)
{
    ScratchFolder folder;
    HeadlessReset();
    // Shutdown is called directly here, without RunProgram to prepare the trace. A step name left
    // in StopAt by an earlier test could make Record throw in the middle of the shutdown.
    Steps.clear();
    StopAt.clear();
    ShellTraceHook = Record;
    Shutdown();
    // The second call must add no steps, so the list below holds each of the three once.
    Shutdown();
    EXPECT_EQ(Steps, (std::vector<std::string>{"shutdown audio", "shutdown display", "shutdown library file"}));
    EXPECT_TRUE(ShutdownStarted);
}

TEST(Shell, QuitAndFatalBothEndWithCodeOne)
{
    ScratchFolder folder;
    HeadlessReset();
    try {
        QuitProgram();
    } catch (const HeadlessExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    EXPECT_TRUE(Headless.boxes.empty());
    // a fatal error after shutdown still shows its box and ends the process
    try {
        FatalError("late: %d", 7);
    } catch (const HeadlessExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    ASSERT_EQ(Headless.boxes.size(), 1u);
    EXPECT_EQ(Headless.boxes[0].text, "error: late: 7\n");
}

TEST(Shell, TicksAreQuarterMillisecondsAndWrap)
{
    HeadlessReset();
    // Starts the clock 0x100 milliseconds before its 32-bit wrap.
    Headless.milliseconds = 0xFFFFFF00u;
    StartTimer();
    EXPECT_EQ(ElapsedTicks(), 0);
    Headless.milliseconds += 0x200;  // wraps past 2^32
    // The counter now reads 0x100, yet 0x200 milliseconds have passed; at four ticks each that is
    // 0x800.
    EXPECT_EQ(ElapsedTicks(), 0x800);
    Headless.milliseconds = 0xFFFFFF00u + 0x20000000u;  // 2^31 ticks
    // 0x20000000 milliseconds times four is 0x80000000, which is negative as a signed 32-bit
    // number.
    EXPECT_LT(ElapsedTicks(), 0);
}

TEST(Shell, CommandLineIsJoinedAndCutSafely)
{
    std::string longArgument(3000, 'x');
    char* argv[] = {(char*)"plenrow", (char*)"window", (char*)"log", longArgument.data()};
    char line[CommandLineSize];
    // The program name in argv[0] is left out and the rest is joined with single spaces, so the
    // line begins with the 11 characters "window log ". The 3000 letters overfill the buffer,
    // which must end up full with its terminator in the last byte.
    JoinArguments(4, argv, line, CommandLineSize);
    EXPECT_EQ(strlen(line), size_t(CommandLineSize - 1));
    EXPECT_EQ(std::string(line, 11), "window log ");

    HeadlessReset();
    // The long argument pushes "log" past the cut, so that switch is lost while "window" at the
    // front survives.
    InitShell((std::string("window ") + longArgument + " log").c_str());
    EXPECT_EQ(strlen(UpperCommandLine), size_t(CommandLineSize - 1));
    EXPECT_TRUE(HasOption("Window"));
    EXPECT_FALSE(HasOption("log"));  // cut off
}

// Unlike the log switch, "window" must match in lower case, though it too may sit inside a longer
// word.
TEST(Shell, WindowSwitchIsCaseSensitive)
{
    struct Case {
        const char* commandLine;
        bool windowed;
    } cases[] = {
        {"window", true}, {"windowed", true}, {"x-window-y", true},
        {"WINDOW", false}, {"Window", false}, {"", false},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        HeadlessReset();
        WriteEmptyArchive();
        // The empty archive is enough to get as far as the step "loading". Stopping there gives
        // -1, and the flag has been set by then.
        EXPECT_EQ(RunProgram(c.commandLine, "loading"), -1) << c.commandLine;
        EXPECT_EQ(WindowedFlag, c.windowed) << c.commandLine;
    }
}

TEST(Shell, UnpackWritesTheMusicAndQuitsWithoutAWindow)
{
    for (const char* commandLine : {"unpack", "unpack window", "window unpack log"}) {
        ScratchFolder folder;
        HeadlessReset();
        WriteEmptyArchive();
        // Each track gets its own name and i times 100 bytes of value i, so a swapped or shortened
        // copy would not match its source. Track 2, for example, ends in 200 bytes of value 2.
        for (int i = 0; i < UnpackCount; i++)
            WriteFile(UnpackList[i], std::string("bytes of ") + UnpackList[i] + std::string(i * 100, char(i)));
        EXPECT_EQ(RunProgram(commandLine), 1) << commandLine;
        EXPECT_TRUE(Headless.windows.empty());
        // One box announces the unpacking and one reports its end; a fatal error would change the
        // second.
        ASSERT_EQ(Headless.boxes.size(), 2u);
        EXPECT_EQ(Headless.boxes[0].text, "we will now unpack the files");
        EXPECT_EQ(Headless.boxes[1].text, "unpacked some files to unpacked\\");
        EXPECT_EQ(Headless.boxes[1].caption, "Voskar - Plenrow");
        for (int i = 0; i < UnpackCount; i++)
            EXPECT_EQ(ReadFile(std::string("unpacked/") + UnpackList[i]), ReadFile(UnpackList[i]));
        // Of the three command lines the last one logs, and unpacking adds nothing below the
        // banner.
        if (strstr(commandLine, "log")) {
            EXPECT_EQ(ReadText("log.txt"), Banner);
        }
    }
}

// The unpack switch is matched by case, so in capitals it is ignored and the run goes on to the
// loading step.
TEST(Shell, UpperCaseUnpackStartsAsUsual)
{
    ScratchFolder folder;
    HeadlessReset();
    WriteEmptyArchive();
    EXPECT_EQ(RunProgram("UNPACK window", "loading"), -1);
    EXPECT_FALSE(FileExists("unpacked"));
    EXPECT_TRUE(Headless.boxes.empty());
}

TEST(Shell, UnpackOfAMissingTrackIsFatal)
{
    ScratchFolder folder;
    HeadlessReset();
    WriteEmptyArchive();
    // The archive is there but no track is. The announcement still comes first, and the fatal box
    // takes the place of the closing one.
    EXPECT_EQ(RunProgram("unpack"), 1);
    ASSERT_EQ(Headless.boxes.size(), 2u);
    EXPECT_EQ(Headless.boxes[1].text, "error: file not found [tune08.xm]\n");
}
