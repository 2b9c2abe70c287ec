#include <gtest/gtest.h>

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

}  // namespace
