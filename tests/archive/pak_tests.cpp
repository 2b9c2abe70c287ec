/*
 * Runs the pak command-line tool as a separate process and checks its exit codes, its two output
 * streams and the files it leaves, then checks WritePakFile directly. A test puts its inputs in a
 * scratch folder, passes an argument string to Pak and compares the ToolRun that comes back.
 * Archives the tool makes are also opened in the test process with OpenArchive, which sets the
 * shared PakEntryCount and PakDirectory, so those must be read after the open they belong to.
 * Damaged archives are made by writing a good one and patching bytes of its directory.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "archive/memfile.h"
#include "archive/pakwriter.h"
#include "platform/headless/headless.h"
#include "tests/archive/corpus.h"
#include "tests/support/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The streams are kept apart for tests that care where a message goes; output is out followed by
// err, not the order in which the lines were printed.
struct ToolRun {
    int code;
    std::string out, err;
    std::string output;  // stdout and stderr together
};

// The tool beside the test programs' folder: build/tests/x -> build/pak.
#ifdef _WIN32
std::string PakPath()
{
    std::string path = BuildPath("pak.exe");
    for (char& c : path)
        if (c == '/') c = '\\';  // as the command interpreter takes a program's path
    return path;
}
#else
std::string PakPath()
{
    char self[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return BuildPath("pak");
    std::string path(self, size_t(n));
    // Two cuts at the last slash: /w/build/tests/x becomes /w/build/tests, then /w/build, and /pak
    // is added. The result is absolute and so holds whatever the working folder is.
    path = path.substr(0, path.find_last_of('/'));
    return path.substr(0, path.find_last_of('/')) + "/pak";
}
#endif

std::string Text(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// A Windows program's C library ends its text lines with CR LF: read back as LF.
std::string Lines(const Bytes& b)
{
    std::string text = Text(b);
#ifdef _WIN32
    std::string lines;
    // A CR is dropped when an LF follows it directly; a lone CR, such as one that redraws a
    // progress line, stays.
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
#else
    return text;
#endif
}

ToolRun Pak(const std::string& arguments)
{
    // The arguments go to the shell unquoted, so spaces separate them and a file name with a space
    // would become two. Every run overwrites pak.out and pak.err in the working folder, which is
    // why both are read into the result before returning.
    std::string command = PakPath() + " " + arguments + " >pak.out 2>pak.err";
    int status = std::system(command.c_str());
    std::string out = Lines(ReadFile("pak.out")), err = Lines(ReadFile("pak.err"));
#ifdef _WIN32
    int code = status;  // the program's own exit code
#else
    // On POSIX, system returns a wait status, not an exit code, so it has to be unpacked; -1 marks
    // a shell that did not exit normally and matches no code expected here.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return ToolRun{code, out, err, out + err};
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
        // A fatal failure in SetUp makes googletest skip the test body, so a tool that was not
        // built gives one clear message instead of many odd exit codes.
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
    // The extract check below refers to notes.txt as files[2], so keep its place in the list. The
    // empty file covers an entry of size zero.
    const std::vector<File> files = {
        {"loading.pcx", CorpusGradient()}, {"tune05.xm", CorpusModule()}, {"notes.txt", CorpusText(40000)},
        {"tune09.mp3", CorpusNoise(50000)}, {"empty.raw", {}},
    };
    ASSERT_TRUE(std::filesystem::create_directories("in"));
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

    // The name is asked for in capitals but the file appears as notes.txt: entries match without
    // regard to case and keep their stored spelling.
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
    ASSERT_TRUE(std::filesystem::create_directories("sub"));
    // Differs from a.raw in folder and case, yet counts as the same entry name.
    WriteFile("sub/A.RAW", std::string("abc"));
    std::string error;
    ASSERT_TRUE(WritePakFile("good.pak", {{"a.raw", Bytes(1000, 1)}, {"b.raw", CorpusText(2000)}}, &error));
    // An entry whose stream runs off its end: the packed size cut to 2 bytes.
    Bytes bad = ReadFile("good.pak");
    // The file ends with 25-byte directory records and an 8-byte trailer, so stepping back 33
    // bytes lands on the last record, b.raw. Its packed size is little-endian from byte 17; the
    // two low bytes are enough for an entry this small.
    size_t second = bad.size() - 8 - 25;
    uint32_t packed = uint32_t(bad[second + 17]) | uint32_t(bad[second + 18]) << 8;
    // The cut must really shorten the stream, or the corrupt cases below would test nothing.
    ASSERT_GT(packed, 2u);
    bad[second + 17] = 2;
    bad[second + 18] = 0;
    WriteFile("bad.pak", bad);
    // WritePakFile accepts this name, so the refusal has to come from extract.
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
    // Joined to the target folder, out/../evil.raw would land here, beside out.
    EXPECT_FALSE(FileExists("evil.raw"));
    EXPECT_FALSE(FileExists("x.pak"));
}

// What goes to stdout, what to stderr, and the exit code, for the command lines a
// person types first.
TEST_F(PakTool, HelpVersionAndWrongCommandLines)
{
    std::string error;
    ASSERT_TRUE(WritePakFile("good.pak", {{"a.raw", Bytes(1000, 1)}}, &error));
    const std::string usage = "usage: pak create";
    struct Case {
        const char* arguments;
        int code;
        std::string out;  // stdout holds this ("" for nothing at all)
        std::string err;  // stderr holds this ("" for nothing at all)
    } cases[] = {
        {"--help", 0, usage, ""},
        {"-h", 0, usage, ""},
        {"list good.pak --help", 0, "exit codes: 0 done; 1 ", ""},
        {"create new.pak good.pak -h", 0, usage, ""},
        {"--version", 0, "pak ", ""},
        {"", 2, "", usage},
        {"pack x.pak", 2, "", usage},
        {"-x list good.pak", 2, "", "pak: unknown option -x\n" + usage},
        {"list -f good.pak", 2, "", "pak: -f is for create and extract"},
        {"verify good.pak -T list", 2, "", "pak: -T is for create"},
        {"create new.pak -T", 2, "", "pak: -T needs a file list"},
        {"verify good.pak", 0, "good.pak: 1 entry; the directory and every stream are sound\n"
                               "(structure only: the format has no checksum", ""},
        {"list good.pak", 0, "a.raw", ""},
        {"list missing.pak", 1, "", "pak: file not found [missing.pak]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ToolRun run = Pak(c.arguments);
        EXPECT_EQ(run.code, c.code);
        // An empty expectation needs its own comparison, because Has finds an empty string in any
        // text.
        if (c.out.empty()) EXPECT_EQ(run.out, "");
        else EXPECT_TRUE(Has(run.out, c.out)) << run.out;
        if (c.err.empty()) EXPECT_EQ(run.err, "");
        else EXPECT_TRUE(Has(run.err, c.err)) << run.err;
    }
    // Covers both the create line with -h and the one whose -T lacks its list: neither may leave
    // an archive.
    EXPECT_FALSE(FileExists("new.pak"));
    std::string version = Pak("--version").out;
    // regex_match must match the whole text, so a second line or a missing newline fails too.
    EXPECT_TRUE(std::regex_match(version, std::regex("pak [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version;
}

// create and extract leave existing files alone unless given -f, and say which file
// stopped them; extract checks every target before it writes any, and makes the
// folders it needs.
TEST_F(PakTool, ExistingFilesAreReplacedOnlyWithForce)
{
    WriteFile("a.raw", CorpusText(3000));
    WriteFile("b.raw", CorpusNoise(2000));
    WriteFile("old.pak", std::string("not an archive yet"));
    ToolRun refused = Pak("create old.pak a.raw b.raw");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "pak: old.pak exists (give -f to replace it)\n");
    EXPECT_EQ(Text(ReadFile("old.pak")), "not an archive yet");
    ASSERT_EQ(Pak("create -f old.pak a.raw b.raw").code, 0);
    OpenArchive("old.pak");
    EXPECT_EQ(PakEntryCount, 2);

    ToolRun made = Pak("extract old.pak new/deeper/folder");
    ASSERT_EQ(made.code, 0) << made.output;
    EXPECT_TRUE(ReadFile("new/deeper/folder/a.raw") == ReadFile("a.raw"));
    EXPECT_TRUE(ReadFile("new/deeper/folder/b.raw") == ReadFile("b.raw"));

    ASSERT_TRUE(std::filesystem::create_directories("out"));
    // The clash is on the second entry on purpose: were targets checked one by one while writing,
    // out/a.raw would already exist when the tool stopped.
    WriteFile("out/b.raw", std::string("mine"));
    ToolRun stopped = Pak("extract old.pak out");
    EXPECT_EQ(stopped.code, 1);
    EXPECT_EQ(stopped.err, "pak: out/b.raw exists (give -f to replace it)\n");
    EXPECT_FALSE(FileExists("out/a.raw"));
    EXPECT_EQ(Text(ReadFile("out/b.raw")), "mine");
    ASSERT_EQ(Pak("extract -f old.pak out").code, 0);
    EXPECT_TRUE(ReadFile("out/b.raw") == ReadFile("b.raw"));
    EXPECT_TRUE(ReadFile("out/a.raw") == ReadFile("a.raw"));

    WriteFile("plain", std::string("a file where a folder should be"));
    ToolRun notFolder = Pak("extract old.pak plain");
    EXPECT_EQ(notFolder.code, 1);
    EXPECT_TRUE(Has(notFolder.err, "cannot create plain")) << notFolder.err;
}

// -T adds the files of a list, one a line, after those on the command line; the
// build packs the disk's archive this way.
TEST_F(PakTool, CreateReadsAFileList)
{
    ASSERT_TRUE(std::filesystem::create_directories("in"));
    WriteFile("in/one.raw", Bytes{1});
    WriteFile("in/two.raw", Bytes{2, 2});
    WriteFile("in/three.raw", Bytes{3, 3, 3});
    // The list has a blank line, which must be skipped, and a CR LF ending, whose CR must not
    // become part of the name.
    WriteFile("files.txt", std::string("in/two.raw\n\nin/three.raw\r\n"));
    ToolRun run = Pak("create x.pak in/one.raw -T files.txt");
    ASSERT_EQ(run.code, 0) << run.output;
    OpenArchive("x.pak");
    ASSERT_EQ(PakEntryCount, 3);
    EXPECT_STREQ(PakDirectory[0].name, "one.raw");
    EXPECT_STREQ(PakDirectory[1].name, "two.raw");
    EXPECT_STREQ(PakDirectory[2].name, "three.raw");
    EXPECT_EQ(Pak("create y.pak -T missing.txt").err, "pak: cannot read missing.txt\n");
    // A list that names no files counts as a usage error, code 2, just like create without files.
    WriteFile("empty.txt", std::string("\n"));
    EXPECT_EQ(Pak("create y.pak -T empty.txt").code, 2);
    EXPECT_FALSE(FileExists("y.pak"));
}

// A file that takes more than a second to pack shows a line of progress, on a
// terminal only. The same run twice at once: stderr on a terminal (through script)
// and stderr into a file.
TEST_F(PakTool, ProgressShowsOnATerminalOnly)
{
#ifdef _WIN32
    GTEST_SKIP() << "a terminal for the tool is made with script(1), on Linux";
#endif
    // 2000000 / 1048576 is 1.907, hence the 1.9 MB expected below.
    WriteFile("slow.raw", CorpusText(2000000));  // prose: the slowest to pack, several seconds
    // script gives the command a pseudo-terminal. The tool's stdout is discarded inside it, so
    // what script copies to tty.txt is the tool's stderr.
    std::string onTerminal = "script -qec '" + PakPath() + " create terminal.pak slow.raw >/dev/null' /dev/null >tty.txt";
    std::string toFile = PakPath() + " create file.pak slow.raw >/dev/null 2>file.txt";
    // The terminal run goes to the background and wait holds the shell until it ends, so both
    // outputs are complete when they are read.
    ASSERT_EQ(system(("(" + onTerminal + ") & " + toFile + "; wait").c_str()), 0);
    std::string seen = Text(ReadFile("tty.txt"));
    EXPECT_TRUE(Has(seen, "\rpak: packing slow.raw: ")) << seen;
    EXPECT_TRUE(Has(seen, "packing slow.raw: 100% (1.9 of 1.9 MB)")) << seen;
    EXPECT_EQ(Text(ReadFile("file.txt")), "");
    // Showing progress must not change the packed bytes.
    EXPECT_TRUE(ReadFile("terminal.pak") == ReadFile("file.pak"));
}

TEST(PakWriter, RefusesWhatTheDirectoryCannotHold)
{
    ScratchFolder folder;
    std::string error;
    EXPECT_FALSE(WritePakFile("x.pak", {{"thirteen.char", {1}}}, &error));
    EXPECT_TRUE(Has(error, "longer than 12 characters: thirteen.char")) << error;
    EXPECT_FALSE(WritePakFile("x.pak", {{"", {1}}}, &error));
    // All entries share one name, which WritePakFile allows, as the 1024 that succeed below show;
    // the refusal is therefore about the count.
    std::vector<PakInput> many(1025, PakInput{"a", {}});
    EXPECT_FALSE(WritePakFile("x.pak", many, &error));
    EXPECT_TRUE(Has(error, "1024")) << error;
    EXPECT_FALSE(WritePakFile("no/such/folder/x.pak", {{"a", {1}}}, &error));
    EXPECT_TRUE(Has(error, "cannot create")) << error;
    EXPECT_FALSE(FileExists("x.pak"));
    // Exactly 12 characters and 1024 entries fit.
    many.resize(1024);
    // The record's name field has 13 bytes, so 12 characters leave room for the terminating zero
    // that EXPECT_STREQ relies on below.
    many[0].name = "twelve.chars";
    EXPECT_TRUE(WritePakFile("x.pak", many, &error)) << error;
    OpenArchive("x.pak");
    EXPECT_EQ(PakEntryCount, 1024);
    EXPECT_STREQ(PakDirectory[0].name, "twelve.chars");
}

}  // namespace
