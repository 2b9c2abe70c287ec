#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

// prefix goes before the tool's path on the command line (a shell's on Linux).
ToolRun Pak(const std::string& arguments, const std::string& prefix = "")
{
    std::string command = prefix + PakPath() + " " + arguments + " >pak.out 2>pak.err";
    int status = std::system(command.c_str());
    std::string out = Lines(ReadFile("pak.out")), err = Lines(ReadFile("pak.err"));
#ifdef _WIN32
    int code = status;  // the program's own exit code
#else
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return ToolRun{code, out, err, out + err};
}

#ifndef _WIN32
// The tool with arguments of any bytes, each quoted for the shell.
ToolRun PakArguments(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        line += " '";
        for (char c : argument) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return Pak(line);
}

// Ends a tool that would wait for ever (as opening a FIFO for writing does).
const char TimeLimit[] = "timeout 20 ";
#else
const char TimeLimit[] = "";
#endif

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
    WriteFile("averylongname.txt", std::string("no archive at all"));
    WriteFile("a.raw", std::string("abc"));
    ASSERT_TRUE(std::filesystem::create_directories("sub"));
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
        {"create x.pak missing.raw", "cannot read missing.raw: No such file or directory"},
        {"create x.pak a.raw sub", "cannot read sub: it is a folder"},
        {"create x.pak -T sub", "cannot read sub: it is a folder"},
        {"create x.pak a.raw sub/A.RAW", "two files named A.RAW"},
        {"list missing.pak", "file not found [missing.pak]"},
        {"list a.raw", "a.raw is not a valid PAK file: it holds 3 bytes, too few to end in an entry count"},
        {"list averylongname.txt", "averylongname.txt is not a valid PAK file: it does not end in the signature"},
        {"verify sub", "sub is not a valid PAK file: it is a folder"},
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
#ifndef _WIN32
    // refused unopened: opening a FIFO to read waits for a writer
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    for (const char* arguments : {"create x.pak fifo", "create x.pak -T fifo"}) {
        SCOPED_TRACE(arguments);
        ToolRun run = Pak(arguments, TimeLimit);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "pak: cannot read fifo: it is a FIFO\n");
    }
#endif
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
    WriteFile("out/b.raw", std::string("mine"));
    // the folder named as the shell completes it, with its slash
    ToolRun stopped = Pak("extract old.pak out/");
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

// With -f, extract replaces whatever stands at an entry's name by the entry's file:
// a link there is replaced itself, never followed, so nothing outside the folder is
// written, nor made through a link that leads nowhere. A folder there is not replaced,
// and stops the extraction before anything is written.
TEST_F(PakTool, ExtractWithForceReplacesWhatStandsAtANameAndNeverFollowsIt)
{
    const Bytes entry = CorpusText(3000);
    std::string error;
    ASSERT_TRUE(WritePakFile("a.pak", {{"first.raw", Bytes(100, 7)}, {"name.raw", entry}}, &error)) << error;
    const std::string victim = "not to be overwritten\n";
    struct Case {
        const char* what;
        std::function<void()> plant;  // makes out/ with something at out/name.raw
    } cases[] = {
        {"a plain file", [] { WriteFile("out/name.raw", std::string("old")); }},
#ifndef _WIN32  // (links and FIFOs made with POSIX calls: Wine makes no links)
        {"a link to a file outside the folder", [] { std::filesystem::create_symlink("../victim", "out/name.raw"); }},
        {"a link that leads nowhere", [] { std::filesystem::create_symlink("../elsewhere/made", "out/name.raw"); }},
        {"a link to a folder outside", [] { std::filesystem::create_directory_symlink("../elsewhere", "out/name.raw"); }},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("out/name.raw", 0600), 0); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("out");
        std::filesystem::remove_all("elsewhere");
        ASSERT_TRUE(std::filesystem::create_directory("out"));
        ASSERT_TRUE(std::filesystem::create_directory("elsewhere"));
        WriteFile("victim", victim);
        c.plant();

        ToolRun run = Pak("extract -f a.pak out", TimeLimit);
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(Text(ReadFile("victim")), victim);
        EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
        EXPECT_FALSE(std::filesystem::is_symlink("out/name.raw"));
        EXPECT_TRUE(std::filesystem::is_regular_file("out/name.raw"));
        EXPECT_TRUE(ReadFile("out/name.raw") == entry);
        EXPECT_TRUE(ReadFile("out/first.raw") == Bytes(100, 7));
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator("out")) names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"first.raw", "name.raw"}));
    }

    std::filesystem::remove_all("out");
    ASSERT_TRUE(std::filesystem::create_directories("out/name.raw"));
    ToolRun folderThere = Pak("extract -f a.pak out");
    EXPECT_EQ(folderThere.code, 1);
    EXPECT_EQ(folderThere.err, "pak: cannot write out/name.raw: it is a folder\n");
    EXPECT_FALSE(FileExists("out/first.raw"));
}

#ifndef _WIN32  // a limit on the size of the files a process writes, through prlimit(1)
// A disk that fills up while extract writes (here a limit on the size of any file the
// tool writes), or an end of the tool part way (the same limit with its signal, which
// ends the process at the write that crosses it), leaves every file either whole or
// as it was before, and no piece of one behind.
TEST_F(PakTool, AFullDiskOrAnEndPartWayLeavesNoPieceOfAFile)
{
    const Bytes small = CorpusText(1000), big = CorpusNoise(40000), last = CorpusText(500);
    std::string error;
    ASSERT_TRUE(WritePakFile("a.pak", {{"small.raw", small}, {"big.raw", big}, {"last.raw", last}}, &error)) << error;
    struct Case {
        const char* what;
        const char* prefix;  // put before the tool's command
        int code;
        const char* err;
    } cases[] = {
        {"the write fails", "trap '' XFSZ; exec prlimit --fsize=8192 ", 1, "pak: cannot write out/big.raw: "},
        {"the tool ends part way", "exec prlimit --fsize=8192 ", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool force : {false, true}) {
            SCOPED_TRACE(force ? "-f, the files there before" : "into an empty folder");
            std::filesystem::remove_all("out");
            ASSERT_TRUE(std::filesystem::create_directory("out"));
            if (force)
                for (const char* name : {"small.raw", "big.raw", "last.raw"}) WriteFile(std::string("out/") + name, std::string("before"));

            ToolRun run = Pak(std::string("extract ") + (force ? "-f " : "") + "a.pak out", c.prefix);
            EXPECT_EQ(run.code, c.code) << run.output;
            EXPECT_TRUE(Has(run.err, c.err)) << run.err;
            EXPECT_TRUE(ReadFile("out/small.raw") == small);
            std::vector<std::string> names;
            for (const auto& item : std::filesystem::directory_iterator("out")) names.push_back(item.path().filename().string());
            std::sort(names.begin(), names.end());
            if (force) {
                EXPECT_EQ(names, (std::vector<std::string>{"big.raw", "last.raw", "small.raw"}));
                EXPECT_EQ(Text(ReadFile("out/big.raw")), "before");
                EXPECT_EQ(Text(ReadFile("out/last.raw")), "before");
            } else {
                EXPECT_EQ(names, (std::vector<std::string>{"small.raw"}));
            }
        }
    }
}
#endif

#ifndef _WIN32  // prlimit(1), and links made with POSIX calls
// create names the archive only once it is written whole: a full disk or an end part
// way leaves the archive that stood there as it was, and nothing else behind; with -f
// a link at the path is replaced itself, never written through.
TEST_F(PakTool, CreateNamesTheArchiveOnlyOnceWhole)
{
    WriteFile("big.raw", CorpusNoise(40000));
    WriteFile("small.raw", CorpusText(500));
    ASSERT_EQ(Pak("create old.pak small.raw").code, 0);
    const Bytes old = ReadFile("old.pak");
    struct Case {
        const char* what;
        const char* prefix;
        int code;
    } cases[] = {
        {"the write fails", "trap '' XFSZ; exec prlimit --fsize=8192 ", 1},
        {"the tool ends part way", "exec prlimit --fsize=8192 ", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = Pak("create -f old.pak big.raw", c.prefix);
        EXPECT_EQ(run.code, c.code) << run.output;
        EXPECT_TRUE(ReadFile("old.pak") == old);
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(".")) names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"big.raw", "old.pak", "pak.err", "pak.out", "small.raw"}));
    }

    WriteFile("victim", std::string("not an archive\n"));
    std::filesystem::create_symlink("victim", "link.pak");
    ToolRun refused = Pak("create link.pak small.raw");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "pak: link.pak exists (give -f to replace it)\n");
    ASSERT_EQ(Pak("create -f link.pak small.raw").code, 0);
    EXPECT_EQ(Text(ReadFile("victim")), "not an archive\n");
    EXPECT_FALSE(std::filesystem::is_symlink("link.pak"));
    EXPECT_TRUE(ReadFile("link.pak") == old);
}
#endif

// Entry names come from the archive, which anyone may have made: a name holding a
// control character (a terminal's escape sequence, a line break, a bell; a C1 control
// as a byte or in UTF-8) is never made a file name, list shows every byte that is not
// printable ASCII as \xHH, and verify finds fault with every entry extract refuses.
TEST_F(PakTool, NamesWithControlCharactersAreShownEscapedAndNeverWritten)
{
    struct Name {
        std::string raw;
        const char* shown;  // as list and the messages show it
        bool safe;          // extract writes it
    } names[] = {
        {"plain.raw", "plain.raw", true},
        {"m\xc3\xbcsic.xm", "m\\xc3\\xbcsic.xm", true},  // UTF-8 for u with diaeresis
        {"\x1b]2;owned\x07", "\\x1b]2;owned\\x07", false},
        {"esc\x1b[2J.it", "esc\\x1b[2J.it", false},
        {"new\nline.xm", "new\\x0aline.xm", false},
        {"bell\x07.raw", "bell\\x07.raw", false},
        {"tab\t.raw", "tab\\x09.raw", false},
        {"del\x7f.raw", "del\\x7f.raw", false},
        {"csi\x9b" "2J.raw", "csi\\x9b2J.raw", false},        // C1 control as a byte
        {"csi\xc2\x9b" "2J.it", "csi\\xc2\\x9b2J.it", false},  // C1 control in UTF-8
        {"back\\sl.raw", "back\\\\sl.raw", false},
    };
    std::vector<PakInput> inputs;
    for (size_t i = 0; i < std::size(names); i++) inputs.push_back(PakInput{names[i].raw, Bytes(10 + i, uint8_t(i))});
    std::string error;
    ASSERT_TRUE(WritePakFile("names.pak", inputs, &error)) << error;

    ToolRun listed = Pak("list names.pak");
    EXPECT_EQ(listed.code, 0) << listed.err;
    for (const Name& n : names) EXPECT_TRUE(Has(listed.out, std::string(n.shown) + " ")) << n.shown << "\n" << listed.out;
    for (unsigned char c : listed.out)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "list printed the byte " << int(c);

    ToolRun verified = Pak("verify names.pak");
    EXPECT_EQ(verified.code, 1);
    EXPECT_FALSE(Has(verified.out, "sound")) << verified.out;
    for (const Name& n : names)
        EXPECT_EQ(Has(verified.err, std::string("entry with an unsafe name in names.pak: ") + n.shown + "\n"), !n.safe)
            << n.shown << "\n" << verified.err;

    ToolRun all = Pak("extract names.pak out");
    EXPECT_EQ(all.code, 1);
    EXPECT_EQ(all.err, "pak: entry with an unsafe name in names.pak: \\x1b]2;owned\\x07\n");
    EXPECT_FALSE(std::filesystem::exists("out"));  // refused before anything is written

#ifndef _WIN32  // (a command line of any bytes: through the shell)
    for (const Name& n : names) {
        SCOPED_TRACE(n.shown);
        std::filesystem::remove_all("out");
        std::vector<std::string> arguments = {"extract", "names.pak", "out", n.raw};
        ToolRun one = PakArguments(arguments);
        EXPECT_EQ(one.code, n.safe ? 0 : 1) << one.output;
        if (n.safe) EXPECT_TRUE(FileExists("out/" + n.raw));
        else EXPECT_EQ(one.err, std::string("pak: entry with an unsafe name in names.pak: ") + n.shown + "\n");
    }
#endif
}

// -T adds the files of a list, one a line, after those on the command line; the
// build packs the disk's archive this way.
TEST_F(PakTool, CreateReadsAFileList)
{
    ASSERT_TRUE(std::filesystem::create_directories("in"));
    WriteFile("in/one.raw", Bytes{1});
    WriteFile("in/two.raw", Bytes{2, 2});
    WriteFile("in/three.raw", Bytes{3, 3, 3});
    WriteFile("files.txt", std::string("in/two.raw\n\nin/three.raw\r\n"));
    ToolRun run = Pak("create x.pak in/one.raw -T files.txt");
    ASSERT_EQ(run.code, 0) << run.output;
    OpenArchive("x.pak");
    ASSERT_EQ(PakEntryCount, 3);
    EXPECT_STREQ(PakDirectory[0].name, "one.raw");
    EXPECT_STREQ(PakDirectory[1].name, "two.raw");
    EXPECT_STREQ(PakDirectory[2].name, "three.raw");
    EXPECT_EQ(Pak("create y.pak -T missing.txt").err, "pak: cannot read missing.txt: No such file or directory\n");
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
#else
    // Prose, the slowest to pack: 16 MB of it, both runs on one processor, take several
    // seconds.
    WriteFile("slow.raw", CorpusText(16 << 20));
    cpu_set_t cpus;
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &cpus)) cpu++;
    std::string pak = "taskset -c " + std::to_string(cpu) + " " + PakPath();
    std::string onTerminal = "script -qec '" + pak + " create terminal.pak slow.raw >/dev/null' /dev/null >tty.txt";
    std::string toFile = pak + " create file.pak slow.raw >/dev/null 2>file.txt";
    ASSERT_EQ(system(("(" + onTerminal + ") & " + toFile + "; wait").c_str()), 0);
    std::string seen = Text(ReadFile("tty.txt"));
    EXPECT_TRUE(Has(seen, "\rpak: packing slow.raw: ")) << seen;
    EXPECT_TRUE(Has(seen, "packing slow.raw: 100% (16.0 of 16.0 MB)")) << seen;
    EXPECT_EQ(Text(ReadFile("file.txt")), "");
    EXPECT_TRUE(ReadFile("terminal.pak") == ReadFile("file.pak"));
#endif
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
