#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/support/childrun.h"
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/pakwriter.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/archive/corpus.h"
#include "tests/archive/unnamed.h"
#include "tests/support/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The eleven music files, each with bytes of its own.
std::vector<PakInput> MusicEntries()
{
    std::vector<PakInput> entries;
    for (int i = 0; i < UnpackCount; i++) {
        Bytes data = i % 2 ? CorpusModule() : CorpusNoise(3000 + size_t(i) * 1000, uint64_t(i) + 1);
        data.push_back(uint8_t(i));
        entries.push_back(PakInput{UnpackList[i], data});
    }
    entries.push_back(PakInput{"bg2.jpg", CorpusNoise(100)});  // not a music file: stays packed
    return entries;
}

void WriteMusicArchive(const std::vector<PakInput>& entries)
{
    std::string error;
    ASSERT_TRUE(WritePakFile("plenrow.pak", entries, &error)) << error;
}

// The index of name in UnpackList; UnpackCount for a name that is not a track's.
int UnpackIndex(const std::string& name)
{
    int i = 0;
    while (i < UnpackCount && name != UnpackList[i]) i++;
    return i;
}

void RunUnpack()
{
    try {
        ProgramEntry("unpack");
        FAIL() << "ProgramEntry returned";
    } catch (const HeadlessExit& e) {
        EXPECT_EQ(e.code, 1);
    }
}

TEST(Unpack, WritesTheElevenMusicFilesAndQuits)
{
    ScratchFolder folder;
    HeadlessReset();
    std::vector<PakInput> entries = MusicEntries();
    std::string error;
    ASSERT_TRUE(WritePakFile("plenrow.pak", entries, &error)) << error;
    // A plain file in the working folder wins over its archive entry.
    Bytes plain = {'p', 'l', 'a', 'i', 'n'};
    WriteFile("tune04.it", plain);

    RunUnpack();

    for (int i = 0; i < UnpackCount; i++) {
        SCOPED_TRACE(UnpackList[i]);
        Bytes expected = std::string(UnpackList[i]) == "tune04.it" ? plain : entries[size_t(i)].data;
        EXPECT_TRUE(ReadFile(std::string("unpacked/") + UnpackList[i]) == expected);
    }
    EXPECT_FALSE(FileExists("unpacked/bg2.jpg"));
    ASSERT_EQ(Headless.boxes.size(), 2u);
    EXPECT_EQ(Headless.boxes[0].text, "we will now unpack the files");
    EXPECT_EQ(Headless.boxes[1].text, "unpacked some files to unpacked\\");
    EXPECT_EQ(Headless.boxes[0].caption, "Voskar - Plenrow");
    EXPECT_EQ(Headless.boxes[1].caption, "Voskar - Plenrow");
    EXPECT_TRUE(Headless.windows.empty());
    EXPECT_EQ(Headless.framesPresented, 0);
}

TEST(Unpack, CorruptMusicEntryEndsWithItsName)
{
    ScratchFolder folder;
    HeadlessReset();
    std::vector<PakInput> entries = MusicEntries();
    std::string error;
    ASSERT_TRUE(WritePakFile("plenrow.pak", entries, &error)) << error;
    // Cut the packed size of the third music file to one byte.
    Bytes archive = ReadFile("plenrow.pak");
    size_t record = archive.size() - 8 - 25 * entries.size() + 25 * 2;
    archive[record + 17] = 1;
    archive[record + 18] = archive[record + 19] = archive[record + 20] = 0;
    WriteFile("plenrow.pak", archive);

    RunUnpack();

    ASSERT_EQ(Headless.boxes.size(), 2u);
    EXPECT_EQ(Headless.boxes[1].caption, "error");
    EXPECT_EQ(Headless.boxes[1].text,
              std::string("error: entry ") + UnpackList[2] + " of plenrow.pak is corrupt: stream reads past its packed bytes\n");
    EXPECT_TRUE(ReadFile(std::string("unpacked/") + UnpackList[1]) == entries[1].data);
    EXPECT_FALSE(FileExists(std::string("unpacked/") + UnpackList[2]));
    EXPECT_TRUE(Headless.windows.empty());
}

// Where unpacked/ cannot be made (a file in its way), the extract mode says that the
// folder could not be made, and why, before it writes anything.
TEST(Unpack, AFolderThatCannotBeMadeIsSaidSo)
{
    ScratchFolder folder;
    HeadlessReset();
    WriteMusicArchive(MusicEntries());
    const std::string inTheWay = "a file in the folder's way";
    WriteFile("unpacked", inTheWay);

    RunUnpack();

    ASSERT_EQ(Headless.boxes.size(), 2u);
    EXPECT_EQ(Headless.boxes[1].caption, "error");
    EXPECT_EQ(Headless.boxes[1].text, "error: cannot make the folder unpacked: it exists and is not a folder\n");
    EXPECT_TRUE(ReadFile("unpacked") == Bytes(inTheWay.begin(), inTheWay.end()));
}

#ifndef _WIN32  // links and FIFOs are made with POSIX calls
// Nothing is written through a symbolic link, nor into anything but a plain file:
// the extract mode ends at the first such name with "cannot write" and that name.
TEST(Unpack, RefusesLinksAndWhatIsNoPlainFile)
{
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* refused;  // the output path named in the message
        const char* planted;  // the link or FIFO made
    } cases[] = {
        {"unpacked is a link to a folder",
         [] {
             std::filesystem::create_directory("elsewhere");
             std::filesystem::create_directory_symlink("elsewhere", "unpacked");
         },
         "unpacked/tune08.xm", "unpacked"},
        {"a track's name in unpacked is a link to a file",
         [] {
             std::filesystem::create_directory("unpacked");
             std::filesystem::create_symlink("../victim", "unpacked/tune01.it");
         },
         "unpacked/tune01.it", "unpacked/tune01.it"},
        {"a track's name in unpacked is a link to nowhere",
         [] {
             std::filesystem::create_directory("unpacked");
             std::filesystem::create_symlink("../elsewhere/made", "unpacked/tune04.it");
         },
         "unpacked/tune04.it", "unpacked/tune04.it"},
        {"a track's name in unpacked is a FIFO",
         [] {
             std::filesystem::create_directory("unpacked");
             ASSERT_EQ(mkfifo("unpacked/tune06.it", 0600), 0);
         },
         "unpacked/tune06.it", "unpacked/tune06.it"},
    };
    std::vector<PakInput> entries = MusicEntries();
    const std::string victim = "not to be overwritten\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        HeadlessReset();
        WriteMusicArchive(entries);
        WriteFile("victim", victim);
        c.make();

        RunUnpack();

        ASSERT_EQ(Headless.boxes.size(), 2u);
        EXPECT_EQ(Headless.boxes[1].caption, "error");
        std::string want = std::string("error: cannot write ") + c.refused;
        EXPECT_EQ(Headless.boxes[1].text.substr(0, want.size()), want) << Headless.boxes[1].text;
        EXPECT_TRUE(ReadFile("victim") == Bytes(victim.begin(), victim.end()));
        // the link or the FIFO is left as it was, and nothing landed beyond it
        EXPECT_TRUE(std::filesystem::is_symlink(c.planted) || std::filesystem::is_fifo(c.planted));
        EXPECT_FALSE(FileExists("elsewhere/made"));
        if (std::filesystem::exists("elsewhere")) {
            EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
        }
        // the tracks before the refused one are there, whole; nothing else is
        for (const auto& item : std::filesystem::directory_iterator("unpacked")) {
            std::string name = item.path().filename().string();
            int i = UnpackIndex(name);
            ASSERT_LT(i, UnpackCount) << "left in unpacked: " << name;
            if (std::string("unpacked/") + name == c.refused) continue;
            EXPECT_TRUE(ReadFile(item.path().string()) == entries[size_t(i)].data) << name;
        }
    }
}
#endif

#ifndef _WIN32  // a full disk is a POSIX file size limit in a child
// Runs the extract mode in a child process, after setup (limits, filters) there; the
// report is its last box.
ChildRun UnpackInChild(const std::function<void()>& setup)
{
    return RunInChild([&] {
        setup();
        HeadlessReset();
        std::string box;
        try {
            ProgramEntry("unpack");
        } catch (const HeadlessExit&) {
            if (!Headless.boxes.empty()) box = Headless.boxes.back().text;
        }
        return box;
    });
}

// A limit on the size of any file the process writes: a write past it fails with
// EFBIG, or, when the signal is left to end the process, ends it at that write.
void LimitFileSize(rlim_t limit, bool endAtTheLimit)
{
    signal(SIGXFSZ, endAtTheLimit ? SIG_DFL : SIG_IGN);
    rlimit none{0, 0}, fileSize{limit, limit};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &fileSize);
}

// A disk that fills up while the tracks are written (here a limit on the size of any
// file the process writes) leaves every track either whole or as it was before, and no
// piece of a file behind.
TEST(Unpack, AFullDiskLeavesNoPieceOfAFile)
{
    ScratchFolder folder;
    std::vector<PakInput> entries = MusicEntries();
    WriteMusicArchive(entries);
    std::filesystem::create_directory("unpacked");
    const std::string before = "the track as unpacked before\n";
    for (int i = 0; i < UnpackCount; i++) WriteFile(std::string("unpacked/") + UnpackList[i], before);
    // the first track fits under the limit, the third does not
    const rlim_t limit = 4096;
    ASSERT_LT(entries[0].data.size(), limit);
    ASSERT_GT(entries[2].data.size(), limit);

    ChildRun run = UnpackInChild([&] { LimitFileSize(limit, false); });
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.failure;
    const std::string& box = run.report;

    EXPECT_EQ(box.rfind("error: cannot write unpacked/", 0), 0u) << box;
    int whole = 0;
    for (const auto& item : std::filesystem::directory_iterator("unpacked")) {
        std::string name = item.path().filename().string();
        int i = UnpackIndex(name);
        ASSERT_LT(i, UnpackCount) << "left in unpacked: " << name;
        Bytes got = ReadFile(item.path().string());
        bool isWhole = got == entries[size_t(i)].data;
        EXPECT_TRUE(isWhole || got == Bytes(before.begin(), before.end()))
            << name << ": " << got.size() << " bytes of " << entries[size_t(i)].data.size();
        whole += isWhole;
    }
    EXPECT_GE(whole, 1) << "not even the first track was written";
}

// An unpack that ends part way (here at the write that crosses a limit on the size of
// a file) leaves no piece of a file: on Linux a track's file has no name until it is
// whole. Where the file system has no unnamed files a piece of our own pattern may be
// left, and the next unpack removes it.
TEST(Unpack, AnEndPartWayLeavesNoPieceForLong)
{
    struct Case {
        const char* what;
        bool unnamed;  // the file system has unnamed files
    } cases[] = {{"unnamed files", true}, {"no unnamed files", false}};
    std::vector<PakInput> entries = MusicEntries();
    const rlim_t limit = 4096;
    ASSERT_GT(entries[2].data.size(), limit);  // the third track ends the run
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        if (c.unnamed && !HasUnnamedFiles()) {
            ADD_FAILURE() << "this file system has no unnamed files (O_TMPFILE): " << folder.path;
            continue;
        }
        WriteMusicArchive(entries);

        ChildRun cut = UnpackInChild([&] {
            if (!c.unnamed && !RefuseUnnamedFiles()) _exit(3);
            LimitFileSize(limit, true);
        });
        ASSERT_TRUE(!cut.exited && cut.signal == SIGXFSZ) << cut.failure;
        std::vector<std::string> pieces;
        for (const auto& item : std::filesystem::directory_iterator("unpacked")) {
            std::string name = item.path().filename().string();
            int i = UnpackIndex(name);
            if (i < UnpackCount) EXPECT_TRUE(ReadFile(item.path().string()) == entries[size_t(i)].data) << name;
            else pieces.push_back(name);
        }
        if (c.unnamed) EXPECT_TRUE(pieces.empty()) << "left in unpacked: " << pieces[0];
        else EXPECT_EQ(pieces.size(), 1u);

        ChildRun next = UnpackInChild([] {});
        ASSERT_TRUE(next.exited && next.exitCode == 0) << next.failure;
        EXPECT_EQ(next.report, "unpacked some files to unpacked\\");
        size_t tracks = 0;
        for (const auto& item : std::filesystem::directory_iterator("unpacked")) {
            std::string name = item.path().filename().string();
            int i = UnpackIndex(name);
            ASSERT_LT(i, UnpackCount) << "left in unpacked: " << name;
            EXPECT_TRUE(ReadFile(item.path().string()) == entries[size_t(i)].data) << name;
            tracks++;
        }
        EXPECT_EQ(tracks, size_t(UnpackCount));
    }
}
#endif

// Pieces of our own pattern (.NAME.PID-N.part) that ended processes left in unpacked/
// go at the next unpack; those of a process that runs (another unpack at work), and
// files of any other pattern, stay.
TEST(Unpack, RemovesThePiecesEndedRunsLeft)
{
    ScratchFolder folder;
    HeadlessReset();
    WriteMusicArchive(MusicEntries());
    std::filesystem::create_directory("unpacked");
#ifdef _WIN32
    const std::string self = std::to_string(_getpid());
#else
    const std::string self = std::to_string(getpid());
#endif
    const std::string nobody = "999999996";  // no process has it: above every system's highest
    const std::vector<std::string> gone = {".tune03.it." + nobody + "-4.part", ".bg2.jpg." + nobody + "-0.part"};
    const std::vector<std::string> stay = {".tune02.it." + self + "-0.part", ".notes.txt",  "tune02.it.part",
                                           ".tune02.it.x-0.part",            ".1-0.part",   ".." + nobody + "-0.part",
                                           ".tune02.it." + nobody + "-.part", "tune02." + nobody + "-0.part"};
    for (const std::string& name : gone) WriteFile("unpacked/" + name, name);
    for (const std::string& name : stay) WriteFile("unpacked/" + name, name);

    RunUnpack();

    ASSERT_EQ(Headless.boxes.size(), 2u);
    EXPECT_EQ(Headless.boxes[1].text, "unpacked some files to unpacked\\");
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator("unpacked")) {
        std::string name = item.path().filename().string();
        if (UnpackIndex(name) == UnpackCount) left.push_back(name);
    }
    std::vector<std::string> expected = stay;
    std::sort(expected.begin(), expected.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
}

#ifndef _WIN32
// The disk reads its entries by its own names: an archive that also holds entries with
// names that are no file names (control characters, paths) unpacks the eleven tracks
// as ever.
TEST(Unpack, EntriesWithUnsafeNamesBesideTheTracksPlayNoPart)
{
    ScratchFolder folder;
    HeadlessReset();
    std::vector<PakInput> entries = MusicEntries();
    for (const char* name : {"\x1b]2;x\x07", "../tune01.it", "tune01.it\n", "/etc/passwd"})
        entries.insert(entries.begin(), PakInput{name, Bytes(20, 'x')});
    WriteMusicArchive(entries);

    RunUnpack();

    ASSERT_EQ(Headless.boxes.size(), 2u);
    EXPECT_EQ(Headless.boxes[1].text, "unpacked some files to unpacked\\");
    size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator("unpacked")) {
        int i = UnpackIndex(item.path().filename().string());
        ASSERT_LT(i, UnpackCount) << item.path();
        EXPECT_TRUE(ReadFile(item.path().string()) == entries[size_t(i) + 4].data) << item.path();
        files++;
    }
    EXPECT_EQ(files, size_t(UnpackCount));
    EXPECT_FALSE(FileExists("tune01.it"));
}
#endif

}  // namespace
