#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/memfile.h"
#include "archive/pakwriter.h"
#include "platform/headless/headless.h"
#include "tests/archive/corpus.h"
#include "tests/support/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ToolRun {
    int code;
    std::string output;  // stdout and stderr together
};

// The tool beside the test programs' folder: build/tests/x -> build/pak.
std::string PakPath()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return BuildPath("pak");
    std::string path(self, size_t(n));
    path = path.substr(0, path.find_last_of('/'));
    return path.substr(0, path.find_last_of('/')) + "/pak";
}

ToolRun Pak(const std::string& arguments)
{
    std::string command = PakPath() + " " + arguments + " >pak.out 2>&1";
    int status = std::system(command.c_str());
    Bytes out = ReadFile("pak.out");
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end())};
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class PakTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeadlessReset();
        ASSERT_TRUE(FileExists(PakPath())) << PakPath();
    }
    ScratchFolder folder;
};

TEST_F(PakTool, CreatedArchivesReadBackThroughOpenMemFile)
{
    struct File {
        const char* name;
        Bytes data;
    };
    const std::vector<File> files = {
        {"loading.pcx", CorpusGradient()}, {"tune05.xm", CorpusModule()}, {"notes.txt", CorpusText(40000)},
        {"tune09.mp3", CorpusNoise(50000)}, {"empty.raw", {}},
    };
    ASSERT_EQ(system("mkdir -p in"), 0);
    std::string arguments = "create plenrow.pak";
    for (const File& f : files) {
        WriteFile(std::string("in/") + f.name, f.data);
        arguments += std::string(" in/") + f.name;
    }
    ToolRun created = Pak(arguments);
    ASSERT_EQ(created.code, 0) << created.output;
    EXPECT_TRUE(Has(created.output, "loading.pcx")) << created.output;
    EXPECT_TRUE(Has(created.output, "total")) << created.output;

    OpenArchive("plenrow.pak");
    ASSERT_EQ(PakEntryCount, int(files.size()));
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        MemFile m = OpenMemFile(f.name);  // no plain file of that name here: from the archive
        EXPECT_TRUE(Bytes(m.data, m.data + m.size) == f.data);
        CloseMemFile(&m);
    }

    ToolRun verified = Pak("verify plenrow.pak");
    EXPECT_EQ(verified.code, 0) << verified.output;
    ToolRun listed = Pak("list plenrow.pak");
    EXPECT_EQ(listed.code, 0);
    EXPECT_TRUE(Has(listed.output, "tune09.mp3")) << listed.output;

    ToolRun all = Pak("extract plenrow.pak out");
    ASSERT_EQ(all.code, 0) << all.output;
    for (const File& f : files) EXPECT_TRUE(ReadFile(std::string("out/") + f.name) == f.data) << f.name;

    ToolRun some = Pak("extract plenrow.pak some NOTES.TXT");
    ASSERT_EQ(some.code, 0) << some.output;
    EXPECT_TRUE(ReadFile("some/notes.txt") == files[2].data);
    EXPECT_FALSE(FileExists("some/loading.pcx"));
}

TEST_F(PakTool, BadArgumentsGiveTheUsageAndTwo)
{
    for (const char* arguments : {"", "pack x.pak", "create x.pak", "list", "list a.pak b.pak", "verify", "extract a.pak"}) {
        SCOPED_TRACE(arguments);
        ToolRun run = Pak(arguments);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(Has(run.output, "usage: pak create")) << run.output;
    }
}

TEST_F(PakTool, BadInputsEndWithOneAndSayWhich)
{
    WriteFile("averylongname.txt", std::string("x"));
    WriteFile("a.raw", std::string("abc"));
    ASSERT_EQ(system("mkdir -p sub"), 0);
    WriteFile("sub/A.RAW", std::string("abc"));
    std::string error;
    ASSERT_TRUE(WritePakFile("good.pak", {{"a.raw", Bytes(1000, 1)}, {"b.raw", CorpusText(2000)}}, &error));
    // An entry whose stream runs off its end: the packed size cut to 2 bytes.
    Bytes bad = ReadFile("good.pak");
    size_t second = bad.size() - 8 - 25;
    uint32_t packed = uint32_t(bad[second + 17]) | uint32_t(bad[second + 18]) << 8;
    ASSERT_GT(packed, 2u);
    bad[second + 17] = 2;
    bad[second + 18] = 0;
    WriteFile("bad.pak", bad);
    ASSERT_TRUE(WritePakFile("evil.pak", {{"../evil.raw", {1, 2, 3}}}, &error));

    struct Case {
        const char* arguments;
        const char* says;
    };
    const Case cases[] = {
        {"create x.pak averylongname.txt", "longer than 12 characters: averylongname.txt"},
        {"create x.pak missing.raw", "cannot read missing.raw"},
        {"create x.pak a.raw sub/A.RAW", "two files named A.RAW"},
        {"list missing.pak", "file not found [missing.pak]"},
        {"list a.raw", "a.raw is not a valid PAK file"},
        {"verify bad.pak", "entry b.raw of bad.pak is corrupt"},
        {"extract bad.pak out", "entry b.raw of bad.pak is corrupt"},
        {"extract good.pak out c.raw", "no entry c.raw"},
        {"extract evil.pak out", "unsafe name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ToolRun run = Pak(c.arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(Has(run.output, c.says)) << run.output;
    }
    EXPECT_FALSE(FileExists("evil.raw"));
    EXPECT_FALSE(FileExists("x.pak"));
}

TEST(PakWriter, RefusesWhatTheDirectoryCannotHold)
{
    ScratchFolder folder;
    std::string error;
    EXPECT_FALSE(WritePakFile("x.pak", {{"thirteen.char", {1}}}, &error));
    EXPECT_TRUE(Has(error, "longer than 12 characters: thirteen.char")) << error;
    EXPECT_FALSE(WritePakFile("x.pak", {{"", {1}}}, &error));
    std::vector<PakInput> many(1025, PakInput{"a", {}});
    EXPECT_FALSE(WritePakFile("x.pak", many, &error));
    EXPECT_TRUE(Has(error, "1024")) << error;
    EXPECT_FALSE(WritePakFile("no/such/folder/x.pak", {{"a", {1}}}, &error));
    EXPECT_TRUE(Has(error, "cannot create")) << error;
    EXPECT_FALSE(FileExists("x.pak"));
    // Exactly 12 characters and 1024 entries fit.
    many.resize(1024);
    many[0].name = "twelve.chars";
    EXPECT_TRUE(WritePakFile("x.pak", many, &error)) << error;
    OpenArchive("x.pak");
    EXPECT_EQ(PakEntryCount, 1024);
    EXPECT_STREQ(PakDirectory[0].name, "twelve.chars");
}

}  // namespace
