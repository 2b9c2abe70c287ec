/*
 * Checks the archive writer and the MemFile reader against each other and against archives
 * assembled by hand, so that a mistake shared by writer and reader still shows. A typical test
 * writes plenrow.pak, calls OpenArchive to fill the global PakDirectory and PakEntryCount, then
 * opens entries by name or index and compares their bytes. Fatal errors arrive as a HeadlessExit
 * exception, which FatalText turns into the message box's text. The second half damages a valid
 * archive in one place at a time and checks the box, stderr and the log together. OpenArchive has
 * to come before any lookup in the archive, and the Headless state must be reset before boxes are
 * counted.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/memfile.h"
#include "archive/packer.h"
#include "archive/pakwriter.h"
#include "platform/headless/headless.h"
#include "process/process.h"
#include "tests/archive/corpus.h"
#include "tests/support/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One entry of a hand-made archive: its stream as stored, and the size it claims.
struct RawEntry {
    // Up to 12 characters leave room for the terminating zero in the 13-byte name field.
    std::string name;
    Bytes stream;
    // Written to the directory as given and not checked against the stream, so a test can claim a
    // size that the stream does not unpack to.
    uint32_t size;
};

// Appends v with its lowest byte first, whatever the byte order of the machine: 1025 becomes 01 04
// 00 00.
void PutLe32(Bytes& out, uint32_t v)
{
    for (int k = 0; k < 4; k++) out.push_back(uint8_t(v >> (8 * k)));
}

// The streams back to back, the directory, N and the signature.
Bytes BuildArchive(const std::vector<RawEntry>& entries, const char* signature = "qoxlib")
{
    Bytes image;
    // Where each stream begins in the image. The directory's position is known only after all
    // streams are in place, so the starts are kept until the records are written.
    std::vector<size_t> starts;
    for (const RawEntry& e : entries) {
        starts.push_back(image.size());
        image.insert(image.end(), e.stream.begin(), e.stream.end());
    }
    size_t directory = image.size();
    for (size_t k = 0; k < entries.size(); k++) {
        char name[13] = {};
        // Copies at most 13 bytes into a zeroed field. A shorter name gets its terminator from the
        // zeros; one of 13 or more characters would be cut and have none.
        memcpy(name, entries[k].name.data(), entries[k].name.size() < 13 ? entries[k].name.size() : 13);
        image.insert(image.end(), name, name + 13);
        // The offset is counted backwards from the start of the directory. With streams of 5 and 7
        // bytes the directory starts at 12, and the records hold 12 and 7. Each record takes 13 +
        // 3 * 4 = 25 bytes.
        PutLe32(image, uint32_t(directory - starts[k]));
        PutLe32(image, uint32_t(entries[k].stream.size()));
        PutLe32(image, entries[k].size);
    }
    // The count takes two bytes, low byte first, and with the six signature letters makes a
    // trailer of 8 bytes. The corrupt cases below rely on that length.
    image.push_back(uint8_t(entries.size()));
    image.push_back(uint8_t(entries.size() >> 8));
    for (const char* p = signature; *p; p++) image.push_back(uint8_t(*p));
    return image;
}

// A well-formed entry: the stream comes from Pack and the claimed size is the true unpacked
// length.
RawEntry Packed(const std::string& name, const Bytes& data)
{
    return RawEntry{name, Pack(data.data(), data.size()), uint32_t(data.size())};
}

Bytes Text(const char* s)
{
    return Bytes(s, s + strlen(s));
}

// Copies the whole buffer regardless of the read position. Null data gives an empty result, so an
// empty entry compares equal whether or not it has a buffer.
Bytes Contents(const MemFile& f)
{
    return f.data ? Bytes(f.data, f.data + f.size) : Bytes();
}

// Runs body, which must end the program; gives the message box's text.
template <typename Body>
std::string FatalText(Body body)
{
    // Only HeadlessExit is caught. Code after the fatal call inside body does not run, and a body
    // that returns normally is recorded as a failure.
    try {
        body();
    } catch (const HeadlessExit& e) {
        EXPECT_EQ(e.code, 1);
        // The last box is the one taken, so boxes left from an earlier run would be mistaken for
        // this one if no new box appeared.
        return Headless.boxes.empty() ? std::string("(no box)") : Headless.boxes.back().text;
    }
    ADD_FAILURE() << "the program did not end";
    return "";
}

class MemFileTest : public ::testing::Test {
protected:
    // Clears what the headless platform recorded, such as the boxes, before each test. Tests that
    // loop over several fatal cases must call it again themselves.
    void SetUp() override { HeadlessReset(); }
    ScratchFolder folder;
};

// The writer against the layout as written out by hand above: streams in order, the
// records, N and the signature.
TEST_F(MemFileTest, TheWriterLaysOutArchivesByteForByte)
{
    // The second entry joins two limits: a 12-character name, the longest that still fits with its
    // terminator, and no data at all.
    const std::vector<PakInput> inputs = {
        {"a.raw", CorpusText(3000)}, {"twelve.chars", {}}, {"TUNE01.IT", CorpusModule()}};
    std::vector<RawEntry> raw;
    for (const PakInput& input : inputs) raw.push_back(Packed(input.name, input.data));
    std::string error;
    ASSERT_TRUE(WritePakFile("plenrow.pak", inputs, &error)) << error;
    EXPECT_TRUE(ReadFile("plenrow.pak") == BuildArchive(raw));
    EXPECT_TRUE(WritePakFile("none.pak", {}, &error)) << error;
    // An archive without entries is just the trailer: two zero count bytes and the signature, 8
    // bytes in all.
    EXPECT_TRUE(ReadFile("none.pak") == BuildArchive({}));
}

// Without replace an existing file is refused and kept; with it, replaced. Progress
// names each entry as it is packed.
TEST_F(MemFileTest, TheWriterReplacesOnlyWhenAsked)
{
    WriteFile("plenrow.pak", std::string("keep me"));
    std::string error;
    PakWriteOptions keep;
    keep.replace = false;
    // The refusal must come back as false with a reason, not as a fatal exit, and must leave the
    // old bytes untouched.
    EXPECT_FALSE(WritePakFile("plenrow.pak", {{"a.raw", {1, 2, 3}}}, &error, keep));
    EXPECT_EQ(error, "plenrow.pak exists");
    EXPECT_TRUE(ReadFile("plenrow.pak") == Text("keep me"));

    std::vector<std::pair<size_t, size_t>> calls;
    // Only progress is set here, so the overwrite below also pins that replacing is the default.
    PakWriteOptions replace;
    // Records every call in order. The comparison is exact, so a writer that reported extra steps
    // within the 5000-byte entry would fail it.
    replace.progress = [&](size_t index, size_t done) { calls.push_back({index, done}); };
    ASSERT_TRUE(WritePakFile("plenrow.pak", {{"a.raw", {1, 2, 3}}, {"b.raw", Bytes(5000, 7)}}, &error, replace))
        << error;
    OpenArchive("plenrow.pak");
    EXPECT_EQ(PakEntryCount, 2);
    // Each entry's calls run from its start to its whole size.
    const std::vector<std::pair<size_t, size_t>> expected = {{0, 0}, {0, 3}, {1, 0}, {1, 5000}};
    EXPECT_EQ(calls, expected);
}

TEST_F(MemFileTest, WrittenArchivesReadBackByteForByte)
{
    std::vector<PakInput> inputs = {
        {"bg2.jpg", CorpusNoise(30000)},     {"curmap.pcx", CorpusGradient()}, {"tune01.it", CorpusModule()},
        {"empty.raw", {}},                   {"one.raw", {0x5A}},              {"readme.txt", CorpusText(5000)},
        {"abcdefgh.xyz", Bytes(70000, 0)},
        // entries expanded over their own packed bytes: one whose output runs ahead of
        // its input by more than the reader's first room, one that packs to more bytes
        {"ahead.raw", CorpusJoin(Bytes(300000, 0), CorpusNoise(200000))},
        {"tune09.mp3", CorpusNoise(300000, 5)},
    };
    std::string error;
    ASSERT_TRUE(WritePakFile("plenrow.pak", inputs, &error)) << error;
    OpenArchive("plenrow.pak");
    // An assertion rather than an expectation, because the loop indexes PakDirectory by the same k
    // and relies on the directory keeping the order of the inputs.
    ASSERT_EQ(PakEntryCount, int(inputs.size()));
    for (size_t k = 0; k < inputs.size(); k++) {
        SCOPED_TRACE(inputs[k].name);
        EXPECT_EQ(PakDirectory[k].size, inputs[k].data.size());
        MemFile f = OpenMemFile(inputs[k].name.c_str());
        EXPECT_EQ(f.isOpen, 1);
        EXPECT_EQ(f.position, 0u);
        EXPECT_EQ(f.size, inputs[k].data.size());
        EXPECT_TRUE(Contents(f) == inputs[k].data);
        CloseMemFile(&f);
    }
}

TEST_F(MemFileTest, LookupIgnoresCaseAndTheLaterDuplicateWins)
{
    // The two names differ only in case, so they are duplicates for the lookup although their
    // bytes differ. The unrelated entry between them makes the winning index 2 rather than 1.
    WriteFile("plenrow.pak", BuildArchive({Packed("bg2.jpg", Text("first")), Packed("other", Text("x")),
                                           Packed("BG2.jpg", Text("second"))}));
    OpenArchive("plenrow.pak");
    for (const char* name : {"bg2.jpg", "BG2.JPG", "Bg2.JpG"}) {
        SCOPED_TRACE(name);
        MemFile f = OpenMemFile(name);
        EXPECT_TRUE(Contents(f) == Text("second"));
        CloseMemFile(&f);
    }
    EXPECT_EQ(FindPakEntry("bg2.JPG"), 2);
    // One character short and one too many: the whole name has to match, not just a common
    // beginning. A miss gives -1 here, while OpenMemFile and GetPakEntry end the program.
    EXPECT_EQ(FindPakEntry("bg2.jp"), -1);
    EXPECT_EQ(FindPakEntry("bg2.jpgx"), -1);
    // The earlier entry is still there by index.
    MemFile first = OpenPakEntry(0);
    EXPECT_TRUE(Contents(first) == Text("first"));
    CloseMemFile(&first);
}

TEST_F(MemFileTest, PlainFileWinsOverTheArchive)
{
    WriteFile("plenrow.pak", BuildArchive({Packed("bg2.jpg", Text("from the archive"))}));
    OpenArchive("plenrow.pak");
    // Written after OpenArchive, so the plain file can be found only if OpenMemFile looks in the
    // folder at the time of the call.
    WriteFile("bg2.jpg", Text("plain"));
    MemFile f = OpenMemFile("bg2.jpg");
    EXPECT_TRUE(Contents(f) == Text("plain"));
    CloseMemFile(&f);
    // The entry by index ignores the plain file.
    MemFile g = OpenPakEntry(0);
    EXPECT_TRUE(Contents(g) == Text("from the archive"));
    CloseMemFile(&g);
}

TEST_F(MemFileTest, FolderOfTheSameNameIsNoPlainFile)
{
    WriteFile("plenrow.pak", BuildArchive({Packed("tex2.jpg", Text("from the archive"))}));
    OpenArchive("plenrow.pak");
    // With a folder at that name, a mere test for existence would pick it over the entry. The
    // lookup has to fall through to the archive.
    ASSERT_TRUE(std::filesystem::create_directory("tex2.jpg"));
    MemFile f = OpenMemFile("tex2.jpg");
    EXPECT_TRUE(Contents(f) == Text("from the archive"));
    CloseMemFile(&f);
}

TEST_F(MemFileTest, SignatureLettersInAnyCaseAreAccepted)
{
    for (const char* signature : {"qoxlib", "QOXLIB", "QoXlIb"}) {
        SCOPED_TRACE(signature);
        WriteFile("plenrow.pak", BuildArchive({Packed("a.raw", Text("abc"))}, signature));
        // Each round opens a new archive over the one before, so OpenArchive must work repeatedly
        // within one process.
        OpenArchive("plenrow.pak");
        EXPECT_EQ(PakEntryCount, 1);
    }
}

TEST_F(MemFileTest, EmptyDirectoryOpensAndEveryLookupFails)
{
    WriteFile("plenrow.pak", BuildArchive({}));
    OpenArchive("plenrow.pak");
    EXPECT_EQ(PakEntryCount, 0);
    EXPECT_EQ(FatalText([] { OpenMemFile("bg2.jpg"); }), "error: file not found [bg2.jpg]\n");
}

TEST_F(MemFileTest, MissingNamesAndMissingArchive)
{
    // Has to run before the archive is written, since it needs the name to be absent.
    EXPECT_EQ(FatalText([] { OpenArchive("plenrow.pak"); }), "error: file not found [plenrow.pak]\n");
    WriteFile("plenrow.pak", BuildArchive({Packed("a.raw", Text("abc"))}));
    OpenArchive("plenrow.pak");
    EXPECT_EQ(FatalText([] { OpenMemFile("b.raw"); }), "error: file not found [b.raw]\n");
    EXPECT_EQ(FatalText([] { GetPakEntry("b.raw"); }), "error: file not found [b.raw]\n");
}

TEST_F(MemFileTest, ArchiveGoneAfterOpeningIsFatal)
{
    WriteFile("plenrow.pak", BuildArchive({Packed("a.raw", Text("abc"))}));
    OpenArchive("plenrow.pak");
    // The directory is already in memory, but the packed bytes are read from the file when an
    // entry is opened. The message therefore names the archive and not a.raw.
    ASSERT_EQ(remove("plenrow.pak"), 0);
    EXPECT_EQ(FatalText([] { OpenMemFile("a.raw"); }), "error: file not found [plenrow.pak]\n");
}

TEST_F(MemFileTest, ReadsAreCutAtTheEnd)
{
    WriteFile("ten.raw", Bytes(10, 7));
    MemFile f = OpenMemFile("ten.raw");
    uint8_t buffer[16];
    // Ten bytes read in eights give 8, 2 and then 0. Reaching the end is a short count, not a
    // fatal error.
    EXPECT_EQ(ReadMemFile(&f, buffer, 8), 8u);
    EXPECT_EQ(ReadMemFile(&f, buffer, 8), 2u);
    EXPECT_EQ(ReadMemFile(&f, buffer, 8), 0u);
    EXPECT_EQ(f.position, 10u);
    // A count that would wrap position + count round 32 bits is cut the same way.
    f.position = 8;
    // In 32 bits 8 + 0xFFFFFFFF wraps to 7, which looks as if it were inside the 10 bytes.
    // Comparing the count with the 2 bytes left avoids that, and the buffer of 16 would not
    // survive a wrong answer.
    EXPECT_EQ(ReadMemFile(&f, buffer, 0xFFFFFFFFu), 2u);
    CloseMemFile(&f);
    EXPECT_EQ(f.isOpen, 0);
    EXPECT_EQ(f.data, nullptr);
    // Closing clears the data and the open flag but leaves the position where it was.
    EXPECT_EQ(f.position, 10u);
    CloseMemFile(&f);  // a second close is harmless
    EXPECT_EQ(FatalText([&] { ReadMemFile(&f, buffer, 1); }), "error: file not opened!\n");
    // A zeroed MemFile counts as not open, the same as a closed one.
    MemFile never{};
    EXPECT_EQ(FatalText([&] { ReadMemFile(&never, buffer, 1); }), "error: file not opened!\n");
}

TEST_F(MemFileTest, OverlongArchivePathIsRefused)
{
    std::string path(300, 'a');
    std::string text = FatalText([&] { OpenArchive(path.c_str()); });
    // Only part of the text is compared, so the rest of the message is free to change.
    EXPECT_NE(text.find("archive path too long"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Corrupt archives: every one ends the program with its message and code 1.

struct CorruptCase {
    const char* what;
    // The complete file image written as plenrow.pak for the case.
    Bytes archive;
    const char* open;     // the name OpenMemFile asks for after OpenArchive, or nullptr
    const char* message;  // the whole box text
    std::string reason;   // why it is not a valid PAK file, said before the box ("" for none)
};

// Counts from the end, starting at 1 for the last byte: 1 to 6 are the signature backwards and 8
// is the low byte of the count. Both helpers here take a copy, so the good archive stays intact,
// and neither checks its range.
Bytes WithByte(Bytes b, size_t fromEnd, uint8_t value)
{
    b[b.size() - fromEnd] = value;
    return b;
}

Bytes WithLe32(Bytes b, size_t position, uint32_t value)
{
    for (int k = 0; k < 4; k++) b[position + size_t(k)] = uint8_t(value >> (8 * k));
    return b;
}

// Builds the table from one good archive of two entries, changing one thing per case. Messages
// number entries from 1, so "entry 1" is PakDirectory[0].
std::vector<CorruptCase> CorruptCases()
{
    const char* invalid = "error: plenrow.pak is not a valid PAK file\n";
    Bytes good = BuildArchive({Packed("a.raw", Text("abcabcabcabc")), Packed("b.raw", Text("hello"))});
    // Takes off the 8-byte trailer and two records of 25 bytes. Within the first record the offset
    // is then at directory + 13 and the packed size at directory + 17.
    size_t directory = good.size() - 8 - 50;
    Bytes header1025 = BuildArchive({});
    header1025[0] = 0x01;
    header1025[1] = 0x04;  // N = 1025
    Bytes huge = header1025;
    // 1025 records of 25 bytes put the directory exactly at position 0, so the check for room
    // passes and only the limit of 1024 can refuse it. The filler names have no terminators, so
    // the count must be judged before the names.
    huge.insert(huge.begin(), 1025 * 25, 0x41);  // room enough, count still too large
    Bytes noTerminator = good;
    memset(&noTerminator[directory], 'x', 13);
    Bytes abc = Text("abc");
    // The bad entry comes first with a sound one after it, so a test can show that damage to one
    // stream leaves its neighbour readable.
    auto corruptEntry = [&](Bytes stream, uint32_t size) {
        return BuildArchive({RawEntry{"bad.raw", stream, size}, Packed("good.raw", abc)});
    };
    auto entryMessage = [](const char* why) {
        return std::string("error: entry bad.raw of plenrow.pak is corrupt: ") + why + "\n";
    };
    static std::vector<std::string> keep;  // the messages outlive the table
    // Must be filled before the table, which stores c_str() pointers into it. Another call assigns
    // these strings again, so a table from an earlier call must not be used after that.
    keep = {entryMessage("stream reads past its packed bytes"), entryMessage("stream writes past the entry's size"),
            entryMessage("stream copies from before the start of the output"),
            entryMessage("stream repeats an offset before any long match"),
            entryMessage("stream ends before the entry's size")};
    const std::string size = std::to_string(good.size());
    const std::string signature = "it does not end in the signature qoxlib";
    const std::string outside = "the packed bytes of entry 1 lie outside the file";
    // Some numbers behind the cases: 40 bytes less the trailer leave 32, too few for two records
    // of 25. An offset of directory + 1 points one byte before the file. Cutting 3 bytes off the
    // front moves the directory down by 3 while entry 1 still counts back the old distance. An
    // empty stream is refused even for size 0, as an empty entry still needs the stream Pack
    // makes. BAD.RAW is asked for in capitals, yet the message gives the name as stored.
    return {
        {"empty file", {}, nullptr, invalid, "it holds 0 bytes, too few to end in an entry count and the signature"},
        {"shorter than the trailer", Text("oxlib"), nullptr, invalid,
         "it holds 5 bytes, too few to end in an entry count and the signature"},
        {"trailer cut by one byte", Bytes(good.begin(), good.end() - 1), nullptr, invalid, signature},
        {"bad signature", WithByte(good, 1, 'c'), nullptr, invalid, signature},
        {"signature with a zero byte", WithByte(good, 3, 0), nullptr, invalid, signature},
        {"directory cut from the front", Bytes(good.end() - 40, good.end()), nullptr, invalid,
         "its directory of 2 entries would begin before the file (40 bytes) does"},
        {"count too large for the file", WithByte(good, 8, 9), nullptr, invalid,
         "its directory of 9 entries would begin before the file (" + size + " bytes) does"},
        {"count beyond the table", huge, nullptr, invalid, "it has 1025 entries, more than the 1024 a directory holds"},
        {"name without terminator", noTerminator, nullptr, invalid, "the name of entry 1 does not end within 13 bytes"},
        {"offset before the file's start", WithLe32(good, directory + 13, uint32_t(directory) + 1), nullptr, invalid,
         outside},
        {"offset far before the start", WithLe32(good, directory + 13, 0xFFFFFFFFu), nullptr, invalid, outside},
        {"packed size past the directory", WithLe32(good, directory + 17, 0x7FFFFFFF), nullptr, invalid, outside},
        {"streams cut from the front", Bytes(good.begin() + 3, good.end()), nullptr, invalid, outside},
        {"stream runs off", corruptEntry({0x00, 0x41}, 2), "bad.raw", keep[0].c_str(), ""},
        {"stream overflows", corruptEntry(Pack(abc.data(), 3), 2), "bad.raw", keep[1].c_str(), ""},
        {"stream copies before the start", corruptEntry({0x48, 0x41, 0x05}, 8), "bad.raw", keep[2].c_str(), ""},
        {"stream repeats first", corruptEntry({0x20, 0x41, 0x60, 0x00}, 3), "bad.raw", keep[3].c_str(), ""},
        {"stream ends early", corruptEntry(Pack(abc.data(), 3), 4), "bad.raw", keep[4].c_str(), ""},
        {"empty stream", corruptEntry({}, 0), "bad.raw", keep[0].c_str(), ""},
        {"size claimed far larger", corruptEntry(Pack(abc.data(), 3), 100000000), "BAD.RAW", keep[4].c_str(), ""},
    };
}

// What the program said on stderr and in the log (the log switch on) while body ran to
// its fatal end, apart from the box.
template <typename Body> std::string SaidBesideTheBox(Body body, std::string* box)
{
    // StartLog depends on this global switch, so it is set first and cleared again after body, to
    // keep the log off for later tests.
    strcpy(UpperCommandLine, "LOG");
    std::remove("log.txt");  // a new one: the log an earlier case started stays held by this process
    StartLog();
    ::testing::internal::CaptureStderr();
    *box = FatalText(body);
    std::string said = ::testing::internal::GetCapturedStderr();
    UpperCommandLine[0] = 0;
    // The box is echoed on stderr after what was said; the log holds the same lines
    // (CR LF) after its banner.
    std::string echoed = *box + "\n";
    // The box text ends in a newline and its echo adds another, so both are matched at the end of
    // stderr and cut off. What is left is only what was said before the box.
    if (said.size() >= echoed.size() && said.compare(said.size() - echoed.size(), echoed.size(), echoed) == 0)
        said.resize(said.size() - echoed.size());
    else
        ADD_FAILURE() << "the box is not the last said: " << said;
    std::string log;
    for (char c : said) log += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Bytes logged = ReadFile("log.txt");
    // The log is compared whole: banner, the lines said, then the box. Here the box keeps only its
    // own newline, without the extra one that stderr gets.
    std::string expected = std::string(65, '+') + "\r\n+++ orb/win v1.4\r\n" + std::string(65, '+') + "\r\n" + log;
    for (char c : *box) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(std::string(logged.begin(), logged.end()), expected);
    return said;
}

TEST_F(MemFileTest, CorruptArchivesEndWithAClearMessage)
{
    for (const CorruptCase& c : CorruptCases()) {
        SCOPED_TRACE(c.what);
        // Drops the boxes of the case before, without which the count of one box below would fail
        // from the second case on.
        HeadlessReset();
        WriteFile("plenrow.pak", c.archive);
        std::string text;
        std::string said = SaidBesideTheBox(
            [&] {
                OpenArchive("plenrow.pak");
                // Without a name to open, OpenArchive itself must be fatal; if it returned,
                // FatalText would report that the program did not end.
                if (c.open) {
                    // The good entry beside the bad one still reads.
                    MemFile good = OpenMemFile("good.raw");
                    EXPECT_TRUE(Contents(good) == Text("abc"));
                    CloseMemFile(&good);
                    OpenMemFile(c.open);
                }
            },
            &text);
        EXPECT_EQ(text, c.message);
        // A damaged entry puts everything in the box and says nothing beside it, whereas an
        // invalid archive gives its reason only outside the box.
        EXPECT_EQ(said, c.reason.empty() ? "" : "plenrow.pak is not a valid PAK file: " + c.reason + "\n");
        EXPECT_EQ(Headless.boxes.size(), 1u);
    }
}

// What stands at the archive's name and is no file: the message as ever, and what it is
// said beside it.
TEST_F(MemFileTest, WhatIsNoPlainFileIsNoValidArchiveAndSaidSo)
{
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [] { std::filesystem::create_directory("plenrow.pak"); }},
#ifndef _WIN32
        {"a FIFO", [] { ASSERT_EQ(mkfifo("plenrow.pak", 0600), 0); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away what the previous case made, be it a folder or a FIFO, since creating the
        // next one needs the name to be free.
        std::filesystem::remove_all("plenrow.pak");
        HeadlessReset();
        c.make();
        std::string box;
        // Opening a FIFO for reading normally waits for a writer, and there is none here. The kind
        // of file has to be found out without such a wait, or the test would hang.
        EXPECT_EQ(SaidBesideTheBox([] { OpenArchive("plenrow.pak"); }, &box),
                  std::string("plenrow.pak is not a valid PAK file: it is ") + c.what + "\n");
        EXPECT_EQ(box, "error: plenrow.pak is not a valid PAK file\n");
    }
}

TEST_F(MemFileTest, ArchiveThatShrankAfterOpeningIsRefused)
{
    Bytes good = BuildArchive({Packed("a.raw", CorpusNoise(3000)), Packed("b.raw", Text("hello"))});
    WriteFile("plenrow.pak", good);
    OpenArchive("plenrow.pak");
    // Positions are counted from the length the file has now: cut its front off.
    WriteFile("plenrow.pak", Bytes(good.begin() + 2000, good.end()));
    std::string box;
    EXPECT_EQ(SaidBesideTheBox([] { OpenMemFile("a.raw"); }, &box),
              "plenrow.pak is not a valid PAK file: it has changed since it was opened: entry 1 lies outside it\n");
    EXPECT_EQ(box, "error: plenrow.pak is not a valid PAK file\n");
}

}  // namespace
