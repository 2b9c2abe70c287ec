#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/support/childrun.h"
#endif

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/pakwriter.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/archive/corpus.h"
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

// (These two serve the tests that need POSIX calls too, built on Linux only.)
[[maybe_unused]] void WriteMusicArchive(const std::vector<PakInput>& entries)
{
    std::string error;
    ASSERT_TRUE(WritePakFile("plenrow.pak", entries, &error)) << error;
}

// The index of name in UnpackList; UnpackCount for a name that is not a track's.
[[maybe_unused]] int UnpackIndex(const std::string& name)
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

    ChildRun run = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        HeadlessReset();
        std::string box;
        try {
            ProgramEntry("unpack");
        } catch (const HeadlessExit&) {
            if (!Headless.boxes.empty()) box = Headless.boxes.back().text;
        }
        return box;
    });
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
#endif

}  // namespace
