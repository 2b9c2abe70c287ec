// The whole program against damaged data. Each of the disk's data files is taken out
// of the archive, or placed as a plain file beside it empty, cut in half, as random
// bytes or as a file of the wrong kind or size; and the archive itself is cut short or
// has a bit flipped in its directory or in an entry's stream. Every case must end with
// its message in the box and exit code 1, or play on where the file is still usable:
// start-up completes, the frame loop runs and the row that uses the file is switched
// to and played, and Escape ends the program without a box.
//
// Each case runs the program in a child process: the program's shared state starts
// fresh every time, and a crash, a sanitizer report or a hang ends only the child,
// which the parent reports as that case's failure. The music goes through the real
// audio library on SDL's dummy output, so broken modules and streams meet the
// decoders that would play them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/datafiles.h"
#include "archive/memfile.h"
#include "frontend/frontend.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/frontend/picturefiles.h"
#include "tests/support/childrun.h"
#include "tests/support/loadingclick.h"
#include "tests/support/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The disk's own files, read once from the real archive.
const std::map<std::string, Bytes>& Originals()
{
    static const std::map<std::string, Bytes> files = [] {
        std::map<std::string, Bytes> read;
        char message[600];
        std::string path = DataPath("plenrow.pak");
        if (!TryOpenArchive(path.c_str(), message, sizeof message)) {
            ADD_FAILURE() << message;
            return read;
        }
        for (const DataFile& file : DataFiles) {
            int index = FindPakEntry(file.name);
            MemFile entry{};
            if (index < 0 || !TryOpenPakEntry(index, &entry, message, sizeof message)) {
                ADD_FAILURE() << "cannot read " << file.name << " from " << path;
                continue;
            }
            read[file.name] = Bytes(entry.data, entry.data + entry.size);
            CloseMemFile(&entry);
        }
        // The program opens its own archive; nothing of this one carries over.
        PakEntryCount = 0;
        ArchivePath[0] = 0;
        return read;
    }();
    return files;
}

const Bytes& Original(const std::string& name)
{
    static const Bytes none;
    auto found = Originals().find(name);
    return found == Originals().end() ? none : found->second;
}

// The menu row whose music or caption is this file; row 1 for the files every row uses.
int RowOf(const std::string& name)
{
    for (int r = 0; r < TrackCount; r++)
        if (name == TrackTable[r].musicFile || name == TrackTable[r].captionFile) return r;
    return 1;
}

int RowY(int r) { return 104 + 22 * r + 10; }

// ---------------------------------------------------------------------------
// One run of the program, in a child process

struct Outcome {
    std::string failure;    // the child crashed, hung, or ended otherwise than the program does
    int code = 0;           // the program's exit code
    std::string box;        // the text of the last box; empty when none was shown
    int loopFrames = 0;     // frames of the frame loop presented
    bool played = false;    // the row asked for was the one playing in some frame
};

// Far more frames than start-up (about ten) and the scripted loop take: a run that
// presents this many has hung in a wait.
constexpr int FrameLimit = 400;
// The loop's script: press on the row after frame 2, release after frame 3, Escape
// after this frame.
constexpr int LoopFramesPlayed = 10;

struct FrameLimitReached {};
bool InClickWait, InFrameLoop;
void NoteStep(const char* step)
{
    if (strcmp(step, "clickwait") == 0) InClickWait = true;
    if (strcmp(step, "frameloop") == 0) InFrameLoop = true;
}

Outcome RunProgramHere(int row, const Bytes& library)
{
    Outcome outcome;
    HeadlessReset();
    Headless.resources["BASS_DLL"] = library;
    InClickWait = InFrameLoop = false;
    ShellTraceHook = NoteStep;
    LoadingClick loadingClick;
    Headless.presentHook = [&](int frame) {
        if (frame > FrameLimit) throw FrameLimitReached{};
        if (!InFrameLoop) {
            loadingClick.Step(InClickWait);
            return;
        }
        outcome.loopFrames++;
        if (CurrentTrack == row) outcome.played = true;
        if (outcome.loopFrames == 2) HeadlessMouse(WM_LBUTTONDOWN, MK_LBUTTON, 100, RowY(row));
        if (outcome.loopFrames == 3) HeadlessMouse(WM_LBUTTONUP, 0, 100, RowY(row));
        if (outcome.loopFrames == LoopFramesPlayed) HeadlessPost(WM_KEYDOWN, VK_ESCAPE, 0);
    };
    try {
        ProgramEntry("window");
        outcome.failure = "the program returned instead of exiting";
    } catch (const HeadlessExit& exit) {
        outcome.code = exit.code;
    } catch (const FrameLimitReached&) {
        outcome.failure = "hung: " + std::to_string(FrameLimit) + " frames presented";
    } catch (const std::exception& e) {
        outcome.failure = std::string("exception: ") + e.what();
    }
    if (!Headless.boxes.empty()) outcome.box = Headless.boxes.back().text;
    return outcome;
}

// Runs the program in the working directory as it is, in a child process; the
// outcome comes back as one line of numbers and the box's text.
Outcome RunProgram(int row)
{
    static const Bytes library = ReadFile(AUDIOLIB_FILE);
    std::string temp = std::filesystem::current_path().string() + "/tmp";
    mkdir(temp.c_str(), 0700);

    ChildOptions options;
    options.alarmSeconds = 120;  // a hang that presents no frames
    ChildRun run = RunInChild(
        [&] {
            // the library's private file goes into the case's folder, removed with it
            setenv("TMPDIR", temp.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            Outcome seen = RunProgramHere(row, library);
            return std::to_string(seen.code) + " " + std::to_string(seen.loopFrames) + " " +
                   (seen.played ? "1" : "0") + " " + std::to_string(seen.failure.size()) + "\n" + seen.failure +
                   seen.box;
        },
        options);
    Outcome outcome;
    if (!run.failure.empty()) {
        outcome.failure = run.failure;
        return outcome;
    }
    const std::string& text = run.report;
    size_t failureSize = 0;
    int played = 0;
    size_t newline = text.find('\n');
    if (newline == std::string::npos ||
        sscanf(text.c_str(), "%d %d %d %zu", &outcome.code, &outcome.loopFrames, &played, &failureSize) != 4) {
        outcome.failure = "the child reported nothing";
        return outcome;
    }
    outcome.played = played != 0;
    outcome.failure = text.substr(newline + 1, failureSize);
    outcome.box = text.substr(newline + 1 + failureSize);
    return outcome;
}

// ---------------------------------------------------------------------------
// What a case expects

// Either the program plays on, or its box begins with this text (the whole message
// where it is fixed, its fixed start where a decoder supplies the rest).
struct Expect {
    bool playsOn;
    std::string box;
};
const Expect PlaysOn{true, ""};
Expect Fatal(const std::string& box) { return Expect{false, box}; }

void Check(const std::string& what, int row, const Expect& expect)
{
    SCOPED_TRACE(what);
    Outcome seen = RunProgram(row);
    ASSERT_EQ(seen.failure, "");
    EXPECT_EQ(seen.code, 1);
    if (expect.playsOn) {
        EXPECT_EQ(seen.box, "");
        EXPECT_GE(seen.loopFrames, LoopFramesPlayed);
        EXPECT_TRUE(seen.played) << "row " << row << " never played";
    } else {
        ASSERT_NE(seen.box, "") << "no box; " << seen.loopFrames << " loop frames";
        EXPECT_EQ(seen.box.substr(0, expect.box.size()), expect.box) << "the whole box: " << seen.box;
        // a complete line, and the message is the box's only text
        EXPECT_EQ(seen.box.back(), '\n');
        EXPECT_EQ(seen.box.find('\n'), seen.box.size() - 1) << seen.box;
    }
}

// A working folder with a copy of the archive (a link to it: the program only reads).
struct CaseFolder : ScratchFolder {
    explicit CaseFolder(const Bytes* archive = nullptr)
    {
        if (archive)
            WriteFile("plenrow.pak", *archive);
        else
            std::filesystem::create_symlink(DataPath("plenrow.pak"), "plenrow.pak");
    }
};

bool IsPicture(const DataFile& file) { return file.kind == KindPcx || file.kind == KindJpeg; }
bool IsModule(const DataFile& file) { return file.kind == KindModuleIt || file.kind == KindModuleXm; }

std::string Named(const char* format, const char* name)
{
    char text[200];
    snprintf(text, sizeof text, format, name);
    return text;
}

// What a file the program cannot use at all ends with: the loader's message.
Expect Unusable(const DataFile& file)
{
    switch (file.kind) {
    case KindPcx: return Fatal(Named("error: %s is not a usable PCX picture: ", file.name));
    case KindJpeg: return Fatal(Named("error: %s is not a usable JPEG picture: ", file.name));
    case KindModuleIt:
    case KindModuleXm: return Fatal(Named("error: file not found: %s\n", file.name));
    case KindMp3: return Fatal("error: stream error! [");
    case KindRaw: break;
    }
    return PlaysOn;  // raw data is any bytes
}

// ---------------------------------------------------------------------------
// The archive's layout, for taking an entry out: the packed streams, then one record
// per entry (name[13], offset, packed size, size, little-endian), then the 16-bit
// entry count and the signature.
constexpr size_t TrailerSize = 8;
constexpr size_t RecordSize = 25;

struct ArchiveLayout {
    Bytes bytes;
    size_t count = 0;
    size_t directory = 0;  // offset of the first record
    size_t Record(size_t i) const { return directory + i * RecordSize; }
    uint32_t Field(size_t i, size_t at) const
    {
        const uint8_t* p = bytes.data() + Record(i) + at;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // the record of name, or count when there is none
    size_t Find(const std::string& name) const
    {
        for (size_t i = 0; i < count; i++)
            if (strcasecmp(reinterpret_cast<const char*>(bytes.data() + Record(i)), name.c_str()) == 0) return i;
        return count;
    }
};

ArchiveLayout RealArchive()
{
    ArchiveLayout layout;
    layout.bytes = ReadFile(DataPath("plenrow.pak"));
    const Bytes& b = layout.bytes;
    if (b.size() < TrailerSize) return layout;
    layout.count = size_t(b[b.size() - 8]) | size_t(b[b.size() - 7]) << 8;
    layout.directory = b.size() - TrailerSize - layout.count * RecordSize;
    return layout;
}

// The archive without the entry of name. The streams stay where they are, so the
// directory starts where it did and every other entry's offset still holds.
Bytes WithoutEntry(const std::string& name)
{
    ArchiveLayout layout = RealArchive();
    size_t i = layout.Find(name);
    Bytes out = layout.bytes;
    if (i == layout.count) return out;
    out.erase(out.begin() + long(layout.Record(i)), out.begin() + long(layout.Record(i) + RecordSize));
    size_t count = layout.count - 1;
    out[out.size() - 8] = uint8_t(count);
    out[out.size() - 7] = uint8_t(count >> 8);
    return out;
}

Bytes RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// ---------------------------------------------------------------------------
// Every data file, damaged one way at a time

std::string EmptyMessage(const DataFile& file)
{
    if (file.kind == KindPcx)
        return Named("error: %s is not a usable PCX picture: shorter than its 128-byte header\n", file.name);
    if (file.kind == KindRaw) return Named("error: %s holds 0 bytes; it needs at least 74752\n", file.name);
    return Unusable(file).box;
}

// Cut in half, a picture's packed data ends early; a module or a stream still plays
// what is there, and so does the logo's JPEG decoder with the rest filled in.
Expect HalfExpect(const DataFile& file)
{
    switch (file.kind) {
    case KindPcx:
        return Fatal(Named("error: %s is not a usable PCX picture: the packed data ends before the last scan line\n",
                           file.name));
    case KindJpeg: return PlaysOn;
    case KindRaw: return Fatal(Named("error: %s holds 37376 bytes; it needs at least 74752\n", file.name));
    case KindModuleIt:
    case KindModuleXm:
    case KindMp3: return PlaysOn;
    }
    return PlaysOn;
}

// Files of another kind, or pictures of other dimensions, under each name.
struct WrongFile {
    std::string what;
    std::function<void(const DataFile&)> write;
    std::function<Expect(const DataFile&)> expect;
    std::function<bool(const DataFile&)> applies;
};

std::string SizeMessage(const DataFile& file, int w, int h)
{
    char text[200];
    snprintf(text, sizeof text, "error: %s is %d x %d pixels; it must be %d x %d\n", file.name, w, h, file.width,
             file.height);
    return text;
}

const WrongFile WrongFiles[] = {
    {"a JPEG under a PCX name", [](const DataFile& f) { WriteFile(f.name, Original("tex2.jpg")); },
     [](const DataFile& f) { return Fatal(Named("error: %s is not a usable PCX picture: ", f.name)); },
     [](const DataFile& f) { return f.kind == KindPcx; }},
    {"a PCX under a JPEG name", [](const DataFile& f) { WriteFile(f.name, Original("cap01.pcx")); },
     [](const DataFile& f) { return Fatal(Named("error: %s is not a usable JPEG picture: ", f.name)); },
     [](const DataFile& f) { return f.kind == KindJpeg; }},
    // a picture one pixel wider than it may be; a caption may have any size
    {"a picture one pixel too wide",
     [](const DataFile& f) {
         int w = f.width ? f.width + 1 : 513, h = f.height ? f.height : 385;
         if (f.kind == KindPcx) WritePcx(f.name, w, h);
         else WriteJpeg(f.name, w, h);
     },
     [](const DataFile& f) {
         if (!f.width) return PlaysOn;
         return Fatal(SizeMessage(f, f.width + 1, f.height));
     },
     [](const DataFile& f) { return IsPicture(f); }},
    {"a picture of one pixel",
     [](const DataFile& f) {
         if (f.kind == KindPcx) WritePcx(f.name, 1, 1);
         else WriteJpeg(f.name, 1, 1);
     },
     [](const DataFile& f) {
         if (f.width) return Fatal(SizeMessage(f, 1, 1));
         if (f.minPixels)
             return Fatal(Named("error: %s is 1 x 1 pixels (1); it needs at least 256 pixels\n", f.name));
         return PlaysOn;
     },
     [](const DataFile& f) { return IsPicture(f); }},
    {"a raw file one byte short", [](const DataFile& f) { WriteRaw(f.name, f.minPixels - 1); },
     [](const DataFile& f) { return Fatal(Named("error: %s holds 74751 bytes; it needs at least 74752\n", f.name)); },
     [](const DataFile& f) { return f.kind == KindRaw; }},
    {"a module as raw data", [](const DataFile& f) { WriteFile(f.name, Original("tune07.it")); },
     [](const DataFile&) { return PlaysOn; }, [](const DataFile& f) { return f.kind == KindRaw; }},
    {"the MP3 under a module name", [](const DataFile& f) { WriteFile(f.name, Original("tune09.mp3")); },
     [](const DataFile& f) { return Fatal(Named("error: file not found: %s\n", f.name)); }, IsModule},
    {"a module of the other kind",
     [](const DataFile& f) { WriteFile(f.name, Original(f.kind == KindModuleIt ? "tune05.xm" : "tune01.it")); },
     [](const DataFile&) { return PlaysOn; }, IsModule},
    {"a picture under a module name", [](const DataFile& f) { WriteFile(f.name, Original("loading.pcx")); },
     [](const DataFile& f) { return Fatal(Named("error: file not found: %s\n", f.name)); }, IsModule},
    {"a module where the MP3 is", [](const DataFile& f) { WriteFile(f.name, Original("tune01.it")); },
     [](const DataFile&) { return Fatal("error: stream error! ["); },
     [](const DataFile& f) { return f.kind == KindMp3; }},
    {"the MP3 behind a tag of 5000 bytes",
     [](const DataFile& f) {
         Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x27, 0x08};  // 5000 as 7-bit groups
         tagged.resize(10 + 5000);
         const Bytes& mp3 = Original(f.name);
         tagged.insert(tagged.end(), mp3.begin(), mp3.end());
         WriteFile(f.name, tagged);
     },
     [](const DataFile&) { return PlaysOn; }, [](const DataFile& f) { return f.kind == KindMp3; }},
    {"the MP3 behind 700 bytes of junk",
     [](const DataFile& f) {
         Bytes junk(700, 0x11);
         const Bytes& mp3 = Original(f.name);
         junk.insert(junk.end(), mp3.begin(), mp3.end());
         WriteFile(f.name, junk);
     },
     [](const DataFile&) { return PlaysOn; }, [](const DataFile& f) { return f.kind == KindMp3; }},
    {"a picture where the MP3 is", [](const DataFile& f) { WriteFile(f.name, Original("bg2.jpg")); },
     [](const DataFile&) { return Fatal("error: stream error! ["); },
     [](const DataFile& f) { return f.kind == KindMp3; }},
};

// Each data file in turn: taken out of the archive, then as a plain file empty, cut
// in half, random bytes of its size, and every wrong kind or size that applies to it.
struct Damaged : ::testing::TestWithParam<int> {};

TEST_P(Damaged, EndsWithItsMessageOrPlaysOn)
{
    const DataFile& file = DataFiles[GetParam()];
    const Bytes& whole = Original(file.name);
    ASSERT_FALSE(whole.empty());
    int row = RowOf(file.name);
    {
        Bytes archive = WithoutEntry(file.name);
        ASSERT_EQ(archive.size(), RealArchive().bytes.size() - RecordSize);
        CaseFolder folder(&archive);
        Check("missing from the archive", row, Fatal(Named("error: file not found [%s]\n", file.name)));
    }
    {
        CaseFolder folder;
        WriteFile(file.name, Bytes{});
        Check("empty", row, Fatal(EmptyMessage(file)));
    }
    {
        CaseFolder folder;
        WriteFile(file.name, Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
        Check("cut in half", row, HalfExpect(file));
    }
    {
        CaseFolder folder;
        WriteFile(file.name, RandomBytes(whole.size(), uint32_t(GetParam()) + 1));
        Check("random bytes", row, Unusable(file));
    }
    for (const WrongFile& wrong : WrongFiles) {
        if (!wrong.applies(file)) continue;
        CaseFolder folder;
        wrong.write(file);
        Check(wrong.what, row, wrong.expect(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Damaged, ::testing::Range(0, DataFileCount), [](const auto& test) {
    std::string name = DataFiles[test.param].name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// ---------------------------------------------------------------------------
// The archive itself

const char NotValid[] = "error: plenrow.pak is not a valid PAK file\n";

TEST(Archive, TruncatedEndsAsNotValid)
{
    ArchiveLayout real = RealArchive();
    for (size_t keep : {size_t(0), size_t(7), real.bytes.size() / 2, real.directory + 3, real.bytes.size() - 1}) {
        Bytes cut(real.bytes.begin(), real.bytes.begin() + long(keep));
        CaseFolder folder(&cut);
        Check("archive cut to " + std::to_string(keep) + " bytes", 1, Fatal(NotValid));
    }
}

// One bit flipped in the directory record of an entry, or in the trailer.
TEST(Archive, BitFlippedInTheDirectory)
{
    ArchiveLayout real = RealArchive();
    size_t logo = real.Find("plenrow.jpg"), tune = real.Find("tune03.it");
    ASSERT_LT(logo, real.count);
    ASSERT_LT(tune, real.count);
    ASSERT_EQ(real.count % 2, 1u);
    // A picture whose packed size is even, so that flipping its lowest bit asks for one
    // byte more (which picture that is depends on the data).
    size_t even = real.count;
    for (const char* name : {"plenrow.jpg", "tex2.jpg", "bg2.jpg", "streep.pcx", "loading.pcx", "curmap.pcx"}) {
        size_t i = real.Find(name);
        if (i < real.count && real.Field(i, 17) % 2 == 0) {
            even = i;
            break;
        }
    }
    ASSERT_LT(even, real.count) << "no picture with an even packed size";
    struct Flip {
        const char* what;
        size_t at;    // byte of the archive
        uint8_t bit;  // mask
        int row;
        Expect expect;
    } flips[] = {
        {"a letter of a name changes case", real.Record(logo) + 1, 0x20, 1, PlaysOn},
        {"a name changes", real.Record(tune) + 2, 0x01, 2, Fatal("error: file not found [tune03.it]\n")},
        {"a name's terminator becomes a letter", real.Record(logo) + 11, 0x40, 1,
         Fatal("error: file not found [plenrow.jpg]\n")},
        {"offset, lowest bit", real.Record(tune) + 13, 0x01, 2,
         Fatal("error: entry tune03.it of plenrow.pak is corrupt: ")},
        {"offset, highest bit", real.Record(logo) + 16, 0x80, 1, Fatal(NotValid)},
        // one byte more to read: the stream still ends at its marker before it
        {"packed size, lowest bit", real.Record(even) + 17, 0x01, 1, PlaysOn},
        {"packed size, highest bit", real.Record(tune) + 20, 0x80, 2, Fatal(NotValid)},
        {"size, lowest bit", real.Record(tune) + 21, 0x01, 2,
         Fatal("error: entry tune03.it of plenrow.pak is corrupt: ")},
        {"size, a high bit", real.Record(logo) + 24, 0x10, 1,
         Fatal("error: entry plenrow.jpg of plenrow.pak is corrupt: ")},
        // one entry fewer: the directory seems to start at the second record
        {"entry count, lowest bit", real.bytes.size() - 8, 0x01, 1, Fatal("error: file not found [loading.pcx]\n")},
        {"entry count, high byte", real.bytes.size() - 7, 0x04, 1, Fatal(NotValid)},
        {"signature", real.bytes.size() - 3, 0x01, 1, Fatal(NotValid)},
    };
    for (const Flip& flip : flips) {
        Bytes bytes = real.bytes;
        bytes[flip.at] ^= flip.bit;
        CaseFolder folder(&bytes);
        Check(std::string("directory: ") + flip.what, flip.row, flip.expect);
    }
}

// A bit flipped in the middle of each entry's packed stream: the depacker notices, or
// the file it gives is still one the program can use.
TEST(Archive, BitFlippedInEachEntrysStream)
{
    ArchiveLayout real = RealArchive();
    for (const DataFile& file : DataFiles) {
        size_t i = real.Find(file.name);
        ASSERT_LT(i, real.count) << file.name;
        uint32_t offset = real.Field(i, 13), packedSize = real.Field(i, 17);
        Bytes bytes = real.bytes;
        bytes[real.directory - offset + packedSize / 2] ^= 0x08;
        CaseFolder folder(&bytes);
        SCOPED_TRACE(file.name);
        Outcome seen = RunProgram(RowOf(file.name));
        ASSERT_EQ(seen.failure, "");
        EXPECT_EQ(seen.code, 1);
        if (seen.box.empty()) {
            EXPECT_GE(seen.loopFrames, LoopFramesPlayed);
            EXPECT_TRUE(seen.played);
        } else {
            EXPECT_NE(seen.box.find(file.name), std::string::npos) << seen.box;
        }
    }
}

// ---------------------------------------------------------------------------
// Things in the working folder that are not plain files, under the names the program
// reads. None may make it wait: a FIFO blocks whoever opens it until someone opens its
// other end, and a device or socket is no file of the disk's. Under a data file's name
// the archive's entry is used instead, as for a folder of that name; as the archive
// itself, it is not a valid PAK file.

struct SpecialFile {
    const char* what;
    std::function<void(const char* name)> make;
};

// A socket bound to name, left in place when the socket closes.
void MakeSocket(const char* name)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

const SpecialFile SpecialFiles[] = {
    {"a FIFO", [](const char* name) { ASSERT_EQ(mkfifo(name, 0600), 0); }},
    {"a socket", MakeSocket},
    {"a link to a device", [](const char* name) { std::filesystem::create_symlink("/dev/zero", name); }},
    {"a link to a FIFO",
     [](const char* name) {
         ASSERT_EQ(mkfifo("fifo", 0600), 0);
         std::filesystem::create_symlink("fifo", name);
     }},
};

TEST(SpecialFiles, UnderADataFileNameTheArchivesEntryIsUsed)
{
    // read at start-up, after the click, and when their rows are switched to
    for (const char* name : {"loading.pcx", "bg2.jpg", "tune03.it", "tune09.mp3"}) {
        for (const SpecialFile& special : SpecialFiles) {
            CaseFolder folder;
            special.make(name);
            Check(std::string(special.what) + " as " + name, RowOf(name), PlaysOn);
        }
    }
}

TEST(SpecialFiles, AsTheArchiveItIsNotAValidPakFile)
{
    for (const SpecialFile& special : SpecialFiles) {
        ScratchFolder folder;
        special.make("plenrow.pak");
        Check(std::string(special.what) + " as the archive", 1, Fatal(NotValid));
    }
}

}  // namespace
