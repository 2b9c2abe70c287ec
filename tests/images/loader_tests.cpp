// The picture loaders: name rules, the PCX decoder and its refusals, JPEG through
// libjpeg, raw files, the log line, and pictures written by ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "images/images.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/support/testsupport.h"

namespace {

// Builds a PCX file in memory: a 128-byte header followed by the packed bytes exactly as given, so
// a test can pass data that is too short or malformed. The window corners are inclusive, so the
// width is xmax - xmin + 1: 0 to 21 gives 22 pixels, and 5 to 4 gives none.
std::vector<uint8_t> PcxFile(int xmin, int ymin, int xmax, int ymax, const std::vector<uint8_t>& packed)
{
    std::vector<uint8_t> file(128, 0);
    file[0] = 0x0A;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    // Stores the low byte first. Negative corners go in as two's complement: -3 becomes FD FF.
    auto put16 = [&](int at, int v) {
        file[at] = uint8_t(v & 255);
        file[at + 1] = uint8_t((v >> 8) & 255);
    };
    put16(4, xmin);
    put16(6, ymin);
    put16(8, xmax);
    put16(10, ymax);
    file[65] = 3;
    // The bytes per plane line equal the width exactly, with no padding for odd widths, so one
    // scan line unpacks to 3 * width bytes. The packed data in the tests is counted on that basis.
    put16(66, xmax - xmin + 1);
    for (uint8_t b : packed) file.push_back(b);
    return file;
}

// Gives an empty string when no box was shown, so a comparison with an expected message fails
// instead of reading from an empty list.
std::string LastBox()
{
    return Headless.boxes.empty() ? std::string() : Headless.boxes.back().text;
}

// Runs the load and expects the fatal path; returns the message box text.
template <typename Load>
std::string FatalText(Load load)
{
    // Stays 0 if the load returns or exits with 0, so the check below fails in both cases. The
    // fatal path has to arrive as a HeadlessExit carrying code 1; another exception type is not
    // caught here and goes on to the test framework.
    int code = 0;
    try {
        load();
        ADD_FAILURE() << "the load returned";
    } catch (const HeadlessExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 1);
    return LastBox();
}

// Reads the whole log from the current folder. The tests that call this run InitShell("log") first
// and then search the text for a line, including its \r\n ending.
std::string LogText()
{
    std::vector<uint8_t> bytes = ReadFile("log.txt");
    return std::string(bytes.begin(), bytes.end());
}

// A JPEG written by libjpeg from interleaved samples (3 per pixel, or 1 for grey).
std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples,
                                bool progressive = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard handler ends the process on a fatal libjpeg error, so this helper needs no
    // error return, but it must be given only parameters that libjpeg accepts.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With a null buffer libjpeg allocates the output itself and enlarges it as needed. The final
    // pointer and size are stored by jpeg_finish_compress, so they are read only after that call,
    // and the buffer is then released with free.
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    // Four components are taken as CMYK, which the refusal test uses. The colour space must be set
    // before jpeg_set_defaults, which derives the file's own colour space from it; quality and
    // progression come after, because the defaults would overwrite them.
    info.in_color_space = components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg advances next_scanline with each row written, so the loop has no counter of its
        // own. The cast is needed because JSAMPROW is not const; the samples are only read.
        JSAMPROW row = const_cast<JSAMPLE*>(&samples[size_t(info.next_scanline) * width * components]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + outSize);
    free(out);
    return bytes;
}

// libjpeg's own decoding of a whole file, as 0x00RRGGBB pixels (grey as grey RGB).
std::vector<uint32_t> DecodeWithLibjpeg(const std::vector<uint8_t>& file, int* width, int* height)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // Errors here end the process, so the tests pass only files that libjpeg can decode. A file
    // that is merely cut short produces a warning and still yields a full-size picture.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    *width = int(info.output_width);
    *height = int(info.output_height);
    // Valid only after jpeg_start_decompress, which settles the output format. It is 3 for colour
    // and 1 for grey, and in the grey case the single sample is used for red, green and blue
    // below.
    int components = info.output_components;
    std::vector<uint8_t> line(size_t(*width) * components);
    std::vector<uint32_t> pixels;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&info, &row, 1);
        for (int x = 0; x < *width; x++) {
            const uint8_t* s = &line[size_t(x) * components];
            uint8_t r = s[0], g = components == 3 ? s[1] : s[0], b = components == 3 ? s[2] : s[0];
            pixels.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// A repeatable slope that differs between channels, so swapped channels or shifted rows show up.
// At x 1, y 2, channel 1 the sample is 4 + 12 + 50 = 66. Larger sums wrap at 256: x 63, y 47,
// channel 2 gives 775, stored as 7, which puts hard edges in the picture as well.
std::vector<uint8_t> TestSamples(int width, int height, int components)
{
    std::vector<uint8_t> samples(size_t(width) * height * components);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < components; c++)
                samples[(size_t(y) * width + x) * components + c] = uint8_t(x * 4 + y * 3 * (c + 1) + c * 50);
    return samples;
}

// Relies on the shell's exit status, which is nonzero when the program is not found; the output is
// discarded to keep the test log readable.
bool HaveConvert()
{
    return std::system("convert -version >/dev/null 2>&1") == 0;
}

// Returns void because ASSERT_EQ requires it. A failed assertion leaves only this helper; the
// calling test continues with its next statement.
void RunCommand(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

// ------------------------------------------------------------------ LoadImage names

TEST(LoadImage, NamesLoadByExtensionInAnyCase)
{
    ScratchFolder folder;
    std::vector<uint8_t> pcx = PcxFile(0, 0, 0, 0, {0x12, 0x34, 0x56});
    std::vector<uint8_t> jpeg = EncodeJpeg(8, 8, 3, TestSamples(8, 8, 3));
    struct Case {
        const char* name;
        bool isJpeg;
    } cases[] = {
        {"a.pcx", false}, {"b.PCX", false}, {"c.Pcx", false}, {"d.jpg", true},
        {"e.JPG", true},  {"f.jPg", true},  {".pcx", false},
    };
    for (const Case& c : cases) {
        // The same two contents are written under every name, so only the extension decides which
        // decoder runs. A bare ".pcx" counts as a valid name.
        WriteFile(c.name, c.isJpeg ? jpeg : pcx);
        uint32_t* pixels = LoadImage(c.name);
        ASSERT_NE(pixels, nullptr) << c.name;
        if (c.isJpeg) {
            EXPECT_EQ(LastImageWidth, 8) << c.name;
            EXPECT_EQ(LastImageHeight, 8) << c.name;
        } else {
            EXPECT_EQ(LastImageWidth, 1) << c.name;
            EXPECT_EQ(pixels[0], 0x123456u) << c.name;
        }
        free(pixels);
    }
}

TEST(LoadImage, RefusesBadNames)
{
    ScratchFolder folder;
    // This file exists, so its refusal below comes from its extension and not from a missing file.
    WriteFile("alpha.raw", std::vector<uint8_t>(16, 1));
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"x.jpeg", "error: Incorrect filename! :)\n"},
        {"jpg", "error: Incorrect filename! :)\n"},
        {"", "error: Incorrect filename! :)\n"},
        {"a_pcx", "error: Incorrect filename! :)\n"},
        {"alpha.raw", "error: alpha.raw has an incorrect extension!\n"},
        {"pic.png", "error: pic.png has an incorrect extension!\n"},
        {"x.jp", "error: Incorrect filename! :)\n"},
        {"a.bmp.pcx.raw", "error: a.bmp.pcx.raw has an incorrect extension!\n"},
    };
    // The names fall into two groups. Without a dot exactly four characters from the end, as in
    // "x.jpeg", "x.jp" or the empty name, the filename itself is refused; with the dot in place
    // but another extension, the message quotes the name. Only the last extension counts:
    // "a.bmp.pcx.raw" is refused as raw. The whole text is compared, including the newline.
    for (const Case& c : cases) {
        HeadlessReset();
        EXPECT_EQ(FatalText([&] { LoadImage(c.name); }), c.message) << c.name;
    }
}

// ------------------------------------------------------------------ PCX

TEST(Pcx, DecodesRunsPlanesAndLines)
{
    ScratchFolder folder;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int width, height;
        std::vector<uint32_t> pixels;
    };
    // Width 22: one line of 66 bytes made of C1 7F (one 7F), FF 10 (63 bytes 10),
    // the plain byte C0 and the plain byte 05.
    std::vector<uint32_t> runs(22, 0x101010u);
    // The line unpacks to 1 + 63 + 1 + 1 = 66 bytes, 22 for each plane. Byte 0 is the first red;
    // bytes 64 and 65 are the last two blues, hence pixels 20 and 21. C0 has both run bits set but
    // a count of zero, and is expected as a plain value, not as an empty run.
    runs[0] = 0x7F1010u;
    runs[20] = 0x1010C0u;
    runs[21] = 0x101005u;
    // Each line holds all its reds, then its greens, then its blues. In the window away from the
    // origin, bytes 1 to 6 at width 2 split into 1 2, 3 4 and 5 6, giving 0x010305 and 0x020406. A
    // run may cross planes within a line: C6 AA fills all six bytes of two pixels.
    Case cases[] = {
        {"runs C1 7F, FF 10 and plain C0", PcxFile(0, 0, 21, 0, {0xC1, 0x7F, 0xFF, 0x10, 0xC0, 0x05}), 22, 1, runs},
        {"planes red, green, blue", PcxFile(0, 0, 0, 0, {0x12, 0x34, 0x56}), 1, 1, {0x123456u}},
        {"a run across the planes of one line", PcxFile(0, 0, 1, 0, {0xC6, 0xAA}), 2, 1, {0xAAAAAAu, 0xAAAAAAu}},
        {"lines follow on in the packed data", PcxFile(0, 0, 0, 1, {1, 2, 3, 0xC3, 9}), 1, 2, {0x010203u, 0x090909u}},
        {"a window away from the origin", PcxFile(-3, 7, -2, 7, {1, 2, 3, 4, 5, 6}), 2, 1, {0x010305u, 0x020406u}},
        {"bytes after the last line are ignored", PcxFile(0, 0, 0, 0, {1, 2, 3, 0xC5, 7, 7}), 1, 1, {0x010203u}},
    };
    for (const Case& c : cases) {
        WriteFile("pic.pcx", c.file);
        uint32_t* pixels = LoadPcx("pic.pcx");
        EXPECT_EQ(LastImageWidth, c.width) << c.what;
        EXPECT_EQ(LastImageHeight, c.height) << c.what;
        EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + c.width * c.height), c.pixels) << c.what;
        free(pixels);
    }
}

// The other tests compare pixels as integers; this one fixes their layout in memory. The value
// 0x00123456 is stored as 56 34 12 00 on a little-endian machine.
TEST(Pcx, PixelBytesInMemoryAreBlueGreenRedZero)
{
    ScratchFolder folder;
    WriteFile("pic.pcx", PcxFile(0, 0, 0, 0, {0x12, 0x34, 0x56}));
    uint32_t* pixels = LoadPcx("pic.pcx");
    const uint8_t expected[4] = {0x56, 0x34, 0x12, 0x00};
    EXPECT_EQ(memcmp(pixels, expected, 4), 0);
    free(pixels);
}

TEST(Pcx, DecodePcxTakesAMemFile)
{
    // red 11 11, green 22 33, blue C1 (a run of one) and 44.
    std::vector<uint8_t> bytes = PcxFile(0, 0, 1, 0, {0xC2, 0x11, 0x22, 0x33, 0xC1, 0xC1, 0x44});
    MemFile file{};
    file.data = static_cast<uint8_t*>(malloc(bytes.size()));
    memcpy(file.data, bytes.data(), bytes.size());
    file.size = uint32_t(bytes.size());
    file.isOpen = 1;
    uint32_t* pixels = DecodePcx(file);
    EXPECT_EQ(LastImageWidth, 2);
    // The blue value C1 has to be packed as a run of one, C1 C1, because a lone C1 would be taken
    // as a run count for the byte after it.
    EXPECT_EQ(pixels[0], 0x1122C1u);
    EXPECT_EQ(pixels[1], 0x113344u);
    free(pixels);
}

TEST(Pcx, FullScreenWindowAndItsLogLine)
{
    ScratchFolder folder;
    InitShell("log");
    // Each line: red plain (x & 0x7F), green as runs of 63 and 8 of the value 0x40,
    // blue plain (y & 0x7F).
    std::vector<uint8_t> packed;
    // The green runs add up to 8 * 63 + 8 = 512 bytes. Masking with 0x7F keeps the red and blue
    // values below C0, so they can stand unpacked without being read as run counts.
    for (int y = 0; y < 384; y++) {
        for (int x = 0; x < 512; x++) packed.push_back(uint8_t(x & 0x7F));
        for (int i = 0; i < 8; i++) packed.insert(packed.end(), {0xFF, 0x40});
        packed.insert(packed.end(), {0xC8, 0x40});
        for (int x = 0; x < 512; x++) packed.push_back(uint8_t(y & 0x7F));
    }
    WriteFile("loading.pcx", PcxFile(0, 0, 511, 383, packed));
    uint32_t* pixels = LoadImage("loading.pcx");
    EXPECT_EQ(LastImageWidth, 512);
    EXPECT_EQ(LastImageHeight, 384);
    // Columns 127 and 128 lie on either side of the point where red wraps from 7F to 0; the rest
    // are corners and an inner row, enough to show a line that has slipped.
    for (int y : {0, 1, 200, 383})
        for (int x : {0, 127, 128, 511})
            EXPECT_EQ(pixels[y * 512 + x], uint32_t(x & 0x7F) << 16 | 0x4000u | uint32_t(y & 0x7F)) << x << "," << y;
    free(pixels);
    std::string log = LogText();
    EXPECT_NE(log.find("loaded image with size 512x384\r\n"), std::string::npos) << log;
}

TEST(Pcx, ZeroSizeWindowSetsBothSizesLogsNothingAndFails)
{
    ScratchFolder folder;
    InitShell("log");
    // The window from 5 to 4 is 0 wide and the one from 0 to 9 is 10 high. Both sizes are set
    // before the load fails, so the height reads 10 and not 0.
    WriteFile("empty.pcx", PcxFile(5, 0, 4, 9, {1, 2, 3}));
    std::string text = FatalText([] { LoadPcx("empty.pcx"); });
    EXPECT_NE(text.find("empty.pcx"), std::string::npos) << text;
    EXPECT_EQ(LastImageWidth, 0);
    EXPECT_EQ(LastImageHeight, 10);
    EXPECT_EQ(LogText().find("loaded image"), std::string::npos);
}

TEST(Pcx, MalformedFilesEndWithAMessageNamingTheFile)
{
    ScratchFolder folder;
    // Exactly 128 bytes with no picture data, so dropping the last byte gives the longest file
    // that is still too short for a header.
    std::vector<uint8_t> header = PcxFile(0, 0, 3, 1, {});
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    } cases[] = {
        {"no bytes at all", {}, "shorter than its 128-byte header"},
        {"a header cut at 127 bytes", std::vector<uint8_t>(header.begin(), header.end() - 1),
         "shorter than its 128-byte header"},
        {"a zero width", PcxFile(0, 0, -1, 1, {1}), "holds no pixels"},
        {"a zero height", PcxFile(0, 10, 3, 9, {1}), "holds no pixels"},
        {"a negative width", PcxFile(10, 0, 3, 1, {1}), "negative size"},
        {"a negative height", PcxFile(0, 0, 3, -7, {1}), "negative size"},
        {"the largest window", PcxFile(-32768, -32768, 32767, 32767, {1}), "too large"},
        {"a window far larger than the data", PcxFile(0, 0, 4095, 4095, {0xFF, 1, 0xFF, 1}),
         "ends before the last scan line"},
        {"data for one of two lines", PcxFile(0, 0, 3, 1, std::vector<uint8_t>(14, 1)),
         "ends before the last scan line"},
        {"a run whose value byte is missing", PcxFile(0, 0, 0, 0, {1, 2, 0xC1}), "ends before the last scan line"},
        {"a run past the end of its line", PcxFile(0, 0, 0, 1, {0xC4, 7, 1, 1}), "a run reaches past the end"},
        {"a run past the end of the last line", PcxFile(0, 0, 1, 0, {1, 2, 3, 4, 0xC3, 5}),
         "a run reaches past the end"},
    };
    // The limits are exact. The largest window is 65536 x 65536, or 2^32 pixels, one more than 32
    // bits can hold. A 4 x 2 picture needs 24 bytes and gets 14, so its first line is complete and
    // its second is not. At width 1 a line is 3 bytes, so the run C4 overshoots by one; it is
    // refused even though another line follows that could take the extra byte.
    for (const Case& c : cases) {
        HeadlessReset();
        WriteFile("bad.pcx", c.file);
        std::string text = FatalText([] { LoadPcx("bad.pcx"); });
        EXPECT_NE(text.find("bad.pcx"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    }
}

// ------------------------------------------------------------------ JPEG

TEST(Jpeg, DecodesAsLibjpegDoes)
{
    ScratchFolder folder;
    for (bool progressive : {false, true}) {
        // Neither 37 nor 21 is a multiple of 8, so the blocks at the right and bottom edges are
        // only partly used and the cropping is tested too.
        std::vector<uint8_t> file = EncodeJpeg(37, 21, 3, TestSamples(37, 21, 3), progressive);
        WriteFile("pic.jpg", file);
        int width = 0, height = 0;
        std::vector<uint32_t> expected = DecodeWithLibjpeg(file, &width, &height);
        uint32_t* pixels = LoadJpeg("pic.jpg");
        EXPECT_EQ(LastImageWidth, 37);
        EXPECT_EQ(LastImageHeight, 21);
        EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + width * height), expected) << progressive;
        free(pixels);
    }
}

// One decompressor serves every picture: after a picture, after a refused file and
// after a picture cut short, the next one decodes as libjpeg decodes it on its own.
TEST(Jpeg, PictureAfterPictureDecodesAsEachAlone)
{
    ScratchFolder folder;
    std::vector<uint8_t> colour = EncodeJpeg(37, 21, 3, TestSamples(37, 21, 3));
    std::vector<uint8_t> progressive = EncodeJpeg(64, 48, 3, TestSamples(64, 48, 3), true);
    std::vector<uint8_t> grey = EncodeJpeg(19, 11, 1, TestSamples(19, 11, 1));
    std::string text = "this is not a picture";
    struct Step {
        const char* what;
        std::vector<uint8_t> file;
        bool refused;
    } steps[] = {
        {"a colour picture", colour, false},
        {"a text file", std::vector<uint8_t>(text.begin(), text.end()), true},
        {"a progressive picture", progressive, false},
        {"a picture cut short", std::vector<uint8_t>(progressive.begin(), progressive.begin() + long(progressive.size() / 2)), false},
        {"a grey picture", grey, false},
        {"a zero-byte file", {}, true},
        {"the colour picture again", colour, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        HeadlessReset();
        WriteFile("step.jpg", step.file);
        // libjpeg writes its warnings to stderr, and the cut picture causes some in both decoders.
        // Only one capture may be open at a time, so the refused branch must also close it before
        // moving on to the next step.
        testing::internal::CaptureStderr();
        if (step.refused) {
            FatalText([] { LoadJpeg("step.jpg"); });
            testing::internal::GetCapturedStderr();
            continue;
        }
        int width = 0, height = 0;
        // For the cut picture the reference decodes the same shortened bytes, so the expected
        // pixels include whatever libjpeg fills in for the lost part.
        std::vector<uint32_t> expected = DecodeWithLibjpeg(step.file, &width, &height);
        uint32_t* pixels = LoadJpeg("step.jpg");
        testing::internal::GetCapturedStderr();
        // These must stop the test on a mismatch, because the comparison below reads width *
        // height pixels from the loader's buffer.
        ASSERT_EQ(LastImageWidth, width);
        ASSERT_EQ(LastImageHeight, height);
        EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + width * height), expected);
        free(pixels);
    }
}

// A grey file decodes to one sample per pixel, and the loader must repeat it in all three
// channels: a sample of 42 hex becomes 0x424242.
TEST(Jpeg, GreyPicturesComeOutAsGreyRgb)
{
    ScratchFolder folder;
    std::vector<uint8_t> file = EncodeJpeg(19, 11, 1, TestSamples(19, 11, 1));
    WriteFile("grey.jpg", file);
    int width = 0, height = 0;
    std::vector<uint32_t> expected = DecodeWithLibjpeg(file, &width, &height);
    uint32_t* pixels = LoadJpeg("grey.jpg");
    EXPECT_EQ(LastImageWidth, 19);
    EXPECT_EQ(LastImageHeight, 11);
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + width * height), expected);
    free(pixels);
}

TEST(Jpeg, TruncatedFileDecodesToFullSizeWithTheWarning)
{
    ScratchFolder folder;
    std::vector<uint8_t> whole = EncodeJpeg(64, 48, 3, TestSamples(64, 48, 3));
    int width = 0, height = 0;
    std::vector<uint32_t> expected = DecodeWithLibjpeg(whole, &width, &height);
    // Two thirds of the file keeps the header and the start of the scan. The loader treats the
    // missing end as a warning: no message box, and a picture of the full size. Only the first 8
    // rows are compared with the whole file's decoding.
    WriteFile("cut.jpg", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() * 2 / 3)));
    testing::internal::CaptureStderr();
    uint32_t* pixels = LoadJpeg("cut.jpg");
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("Premature end of JPEG file"), std::string::npos) << warnings;
    EXPECT_TRUE(Headless.boxes.empty());
    EXPECT_EQ(LastImageWidth, 64);
    EXPECT_EQ(LastImageHeight, 48);
    // The first band of rows was wholly in the data that came.
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 64 * 8), std::vector<uint32_t>(expected.begin(), expected.begin() + 64 * 8));
    free(pixels);
}

TEST(Jpeg, ErrorAfterThePictureExistsHandsItBack)
{
    ScratchFolder folder;
    std::vector<uint8_t> good = EncodeJpeg(32, 24, 3, TestSamples(32, 24, 3));
    int width = 0, height = 0;
    std::vector<uint32_t> expected = DecodeWithLibjpeg(good, &width, &height);
    // A second frame header between the scan and the end marker: libjpeg fails on it
    // only when it reads on to the end, after the last line.
    size_t sof = 2;
    while (!(good[sof] == 0xFF && good[sof + 1] == 0xC0)) sof += 2 + (good[sof + 2] << 8 | good[sof + 3]);
    // A segment's length field is big-endian and counts its own two bytes but not the marker,
    // hence the added 2. The search above steps over segments in the same way, starting after the
    // two-byte start marker.
    size_t sofLength = 2 + (good[sof + 2] << 8 | good[sof + 3]);
    // Drops the end marker FF D9, so the copied frame header can go in before it; the marker is
    // then put back.
    std::vector<uint8_t> bad(good.begin(), good.end() - 2);
    bad.insert(bad.end(), good.begin() + long(sof), good.begin() + long(sof + sofLength));
    bad.insert(bad.end(), {0xFF, 0xD9});
    WriteFile("late.jpg", bad);
    testing::internal::CaptureStderr();
    uint32_t* pixels = LoadJpeg("late.jpg");
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("SOF"), std::string::npos) << messages;
    // The picture is already complete when the error comes, so the message goes to stderr only,
    // and the caller gets every pixel instead of the fatal path.
    EXPECT_TRUE(Headless.boxes.empty());
    EXPECT_EQ(LastImageWidth, 32);
    EXPECT_EQ(LastImageHeight, 24);
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 32 * 24), expected);
    free(pixels);
}

TEST(Jpeg, FilesWithoutAPictureEndWithAMessageNamingTheFile)
{
    ScratchFolder folder;
    std::vector<uint8_t> good = EncodeJpeg(16, 16, 3, TestSamples(16, 16, 3));
    std::string text = "this is not a picture";
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    } cases[] = {
        {"a zero-byte file", {}, "Empty input file"},
        {"a text file", std::vector<uint8_t>(text.begin(), text.end()), "Not a JPEG file"},
        {"a file cut inside its header", std::vector<uint8_t>(good.begin(), good.begin() + 30), ""},
        {"a start marker alone", {0xFF, 0xD8}, ""},
        {"a CMYK picture", EncodeJpeg(8, 8, 4, TestSamples(8, 8, 4)), "Unsupported color conversion"},
    };
    // An empty expected message matches any text, so for the two files cut in their headers only
    // the fatal exit, the file name and the zero sizes are checked. The CMYK file has a valid
    // header but cannot be converted to RGB, and it too must leave both sizes at 0.
    for (const Case& c : cases) {
        HeadlessReset();
        WriteFile("bad.jpg", c.file);
        testing::internal::CaptureStderr();
        std::string box = FatalText([] { LoadJpeg("bad.jpg"); });
        std::string stderrText = testing::internal::GetCapturedStderr();
        EXPECT_NE(box.find("bad.jpg"), std::string::npos) << c.what << ": " << box;
        EXPECT_NE(box.find(c.message), std::string::npos) << c.what << ": " << box;
        EXPECT_EQ(LastImageWidth, 0) << c.what;
        EXPECT_EQ(LastImageHeight, 0) << c.what;
    }
}

// ------------------------------------------------------------------ raw

TEST(Raw, ReturnsTheBytesAndLogsTheirCount)
{
    ScratchFolder folder;
    InitShell("log");
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7 + 3);
    WriteFile("alpha.raw", bytes);
    uint8_t* loaded = LoadRaw("alpha.raw");
    // A raw file has no dimensions, so it is reported as 1 wide and as high as its byte count.
    EXPECT_EQ(LastImageWidth, 1);
    EXPECT_EQ(LastImageHeight, 1000);
    EXPECT_EQ(std::vector<uint8_t>(loaded, loaded + 1000), bytes);
    free(loaded);
    EXPECT_NE(LogText().find("loaded image with size 1x1000\r\n"), std::string::npos);

    // An empty file is not an error: the pointer is still non-null and must be freed, the height
    // is 0, and no size line is logged.
    WriteFile("empty.raw", std::vector<uint8_t>());
    loaded = LoadRaw("empty.raw");
    EXPECT_NE(loaded, nullptr);
    EXPECT_EQ(LastImageWidth, 1);
    EXPECT_EQ(LastImageHeight, 0);
    EXPECT_EQ(LogText().find("1x0"), std::string::npos);
    free(loaded);
}

// Unlike an empty file, a missing one takes the fatal path, with its name in the message.
TEST(Raw, MissingFileIsFatal)
{
    ScratchFolder folder;
    std::string text = FatalText([] { LoadRaw("nothere.raw"); });
    EXPECT_NE(text.find("nothere.raw"), std::string::npos) << text;
}

// ------------------------------------------------------------------ pictures by ImageMagick

TEST(ImageMagick, PcxDecodesExactlyAsImageMagickReadsIt)
{
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ScratchFolder folder;
    struct Case {
        const char* source;
        int width, height;
    } cases[] = {
        {"plasma:fractal", 96, 64},
        {"gradient:red-blue", 130, 7},
        {"xc:#123456", 2, 2},
    };
    for (const Case& c : cases) {
        std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        // The fixed seed makes the plasma picture repeatable. TrueColor asks for full RGB, even
        // for the single-colour picture, which could otherwise be stored with a palette. The # in
        // "xc:#123456" needs no quotes, because the shell starts a comment only at the beginning
        // of a word.
        RunCommand("convert -seed 5 -size " + size + " " + c.source + " -alpha off -type TrueColor pic.pcx");
        RunCommand("convert pic.pcx -depth 8 rgb:pic.rgb");
        std::vector<uint8_t> rgb = ReadFile("pic.rgb");
        // The rgb: format is bare samples without a header, so the size is exact: 96 x 64 gives
        // 18432 bytes. The check also guards the indexing below.
        ASSERT_EQ(rgb.size(), size_t(c.width) * c.height * 3) << c.source;
        uint32_t* pixels = LoadImage("pic.pcx");
        ASSERT_EQ(LastImageWidth, c.width) << c.source;
        ASSERT_EQ(LastImageHeight, c.height) << c.source;
        int differ = 0;
        for (int i = 0; i < c.width * c.height; i++) {
            uint32_t expected = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
            // Counts mismatches so that a wrong decode gives one failure per picture and not one
            // for each pixel.
            differ += pixels[i] != expected;
        }
        EXPECT_EQ(differ, 0) << c.source;
        free(pixels);
    }
}

TEST(ImageMagick, JpegDecodesAsLibjpegAndImageMagickReadIt)
{
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ScratchFolder folder;
    RunCommand("convert -seed 9 -size 200x120 plasma:fractal source.ppm");
    struct Case {
        const char* options;
    } cases[] = {{"-quality 85"}, {"-quality 75 -interlace JPEG"}, {"-quality 90 -colorspace Gray"},
                 {"-quality 95 -sampling-factor 1x1"}};
    for (const Case& c : cases) {
        RunCommand(std::string("convert source.ppm ") + c.options + " pic.jpg");
        // Converting back to sRGB TrueColor makes the grey picture come out with three samples per
        // pixel like the others, so one size check and one loop serve all the cases.
        RunCommand("convert pic.jpg -colorspace sRGB -type TrueColor -depth 8 rgb:pic.rgb");
        std::vector<uint8_t> rgb = ReadFile("pic.rgb");
        int width = 0, height = 0;
        std::vector<uint32_t> direct = DecodeWithLibjpeg(ReadFile("pic.jpg"), &width, &height);
        uint32_t* pixels = LoadImage("pic.jpg");
        ASSERT_EQ(LastImageWidth, 200) << c.options;
        ASSERT_EQ(LastImageHeight, 120) << c.options;
        ASSERT_EQ(rgb.size(), size_t(200 * 120 * 3)) << c.options;
        // Against libjpeg the match must be exact. Against ImageMagick, each channel may differ by
        // up to 2 below.
        EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 200 * 120), direct) << c.options;
        int worst = 0;
        for (int i = 0; i < 200 * 120; i++)
            for (int k = 0; k < 3; k++) {
                // Picks red, green and blue in turn with shifts of 16, 8 and 0: for 0x123456 and k
                // = 1 the result is 0x34, matching the order of the samples in the rgb file.
                int ours = int((pixels[i] >> (16 - 8 * k)) & 255);
                worst = std::max(worst, std::abs(ours - int(rgb[3 * i + k])));
            }
        EXPECT_LE(worst, 2) << c.options;
        free(pixels);
    }
}
