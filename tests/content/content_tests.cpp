// The disk's pictures as the data builder makes them: kinds and sizes, repeatability,
// the PCX writer, and the layout the program relies on (menu rows, caption, logo).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/datafiles.h"
#include "tests/content/contentsupport.h"
#include "tests/support/testsupport.h"
#include "tools/makedata/pictures/paint.h"

namespace {

const std::vector<OutputFile>& Built()
{
    static std::vector<OutputFile> files = MakeAllPictures();
    return files;
}

Decoded Built(const std::string& name)
{
    const OutputFile* file = FindOutput(Built(), name);
    EXPECT_NE(file, nullptr) << name;
    Decoded picture;
    std::string error;
    // The missing file is already reported above; this return keeps the null pointer from being
    // followed.
    if (!file) return picture;
    bool ok = name.ends_with(".pcx") ? DecodeTestPcx(file->bytes, picture, error)
                                     : DecodeTestJpeg(file->bytes, picture, error);
    EXPECT_TRUE(ok) << name << ": " << error;
    return picture;
}

bool IsPicture(DataKind kind) { return kind == KindPcx || kind == KindJpeg || kind == KindRaw; }

// Gives the menu row whose zone holds screen line y, or -1 for the gaps between zones and the
// lines above and below them. A zone's first line belongs to it; the line at its top plus
// ZoneHeight does not.
int ZoneOfRow(int y)
{
    for (int r = 0; r < TrackCount; r++)
        if (y >= ZoneTop + r * ZoneStep && y < ZoneTop + r * ZoneStep + ZoneHeight) return r;
    return -1;
}

} // namespace

// Walks the table of data files rather than the built list, so a picture that was never made is
// noticed. The count at the end then catches files the table does not know.
TEST(Pictures, EveryFileHasTheKindAndSizeTheDiskReadsItAs)
{
    const std::vector<OutputFile>& files = Built();
    int expected = 0;
    for (const DataFile& entry : DataFiles) {
        // Entries of other kinds must not come out of MakePictures at all.
        if (!IsPicture(entry.kind)) {
            EXPECT_EQ(FindOutput(files, entry.name), nullptr) << entry.name;
            continue;
        }
        expected++;
        const OutputFile* file = FindOutput(files, entry.name);
        ASSERT_NE(file, nullptr) << entry.name;
        // Raw data has no header to give a width or height, so its length is held against the
        // pixel count, one byte a pixel.
        if (entry.kind == KindRaw) {
            EXPECT_GE(file->bytes.size(), entry.minPixels) << entry.name;
            continue;
        }
        Decoded picture = Built(entry.name);
        // A zero width or height in the table means that side is not fixed, so it is not compared.
        if (entry.width) {
            EXPECT_EQ(picture.width, entry.width) << entry.name;
        }
        if (entry.height) {
            EXPECT_EQ(picture.height, entry.height) << entry.name;
        }
        // An entry with no minimum of its own still has to hold at least one pixel.
        EXPECT_GE(uint32_t(picture.width * picture.height), std::max(entry.minPixels, 1u)) << entry.name;
        if (entry.kind == KindJpeg) {
            EXPECT_EQ(picture.components, 3) << entry.name << ": the loader reads three samples a pixel";
            EXPECT_FALSE(picture.progressive) << entry.name;
        } else {
            // What reaches this branch is PCX, and the writer refuses odd widths, as a test below
            // shows.
            EXPECT_EQ(picture.width % 2, 0) << entry.name;
        }
    }
    // Each expected name was found above, so a larger number here means an extra or a doubled
    // file.
    EXPECT_EQ(int(files.size()), expected);
    // Pins the number of pictures in the table itself; adding or dropping a picture entry means
    // changing this figure too.
    EXPECT_EQ(expected, 18);
}

TEST(Pictures, TwoRunsGiveTheSameBytes)
{
    std::vector<OutputFile> first = MakeAllPictures(), second = MakeAllPictures();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); i++) {
        EXPECT_EQ(first[i].name, second[i].name);
        EXPECT_TRUE(first[i].bytes == second[i].bytes) << first[i].name;
    }
}

// In PCX a byte with its top two bits set is a run count, its low six bits giving the length. A
// pixel byte from 0xC0 up must therefore be written behind a count of one, and a run longer than
// 63 must be split.
TEST(PcxWriter, RoundTripsRunsAndBytesThatLookLikeRunCounts)
{
    struct Case {
        const char* what;
        int width, height;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        uint32_t (*pixel)(int x, int y);
    };
    // In the second case the first colour covers 63 + y pixels, so the three rows hold runs of 63,
    // 64 and 65: the longest count that fits, then two that need splitting.
    const Case cases[] = {
        {"noise", 66, 5, [](int x, int y) { return (uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u)) & 0xFFFFFF; }},
        {"run lengths around 63", 200, 3, [](int x, int y) { return x < 63 + y ? 0x102030u : 0x405060u; }},
        {"count-like bytes", 8, 2,
         [](int x, int y) {
             // 0xBF is the largest byte that can stand alone and 0xC0 the smallest that cannot.
             // The index moves on by one in the second row, so the same values meet different
             // neighbours.
             const uint32_t v[] = {0xC0C0C0, 0xC1C1C1, 0xFFFFFF, 0xBFBFBF, 0xC0FF00, 0x00C1C0, 0x3F3F3F, 0xC0C0C0};
             return v[(x + y) & 7];
         }},
        {"one column pair", 2, 1, [](int x, int) { return x ? 0xFF0000u : 0x0000FFu; }},
        {"long flat lines", 512, 2, [](int, int y) { return y ? 0xFFFFFFu : 0u; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rgb;
        std::vector<uint32_t> want;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                uint32_t p = c.pixel(x, y);
                want.push_back(p);
                // The writer takes bytes in the order red, green, blue, while the expected pixel
                // keeps red in its highest used byte.
                rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
            }
        std::vector<uint8_t> file = EncodePcx(c.width, c.height, rgb);
        Decoded got;
        std::string error;
        ASSERT_TRUE(DecodeTestPcx(file, got, error)) << c.what << ": " << error;
        EXPECT_EQ(got.width, c.width) << c.what;
        EXPECT_EQ(got.height, c.height) << c.what;
        EXPECT_TRUE(got.pixels == want) << c.what;
        // No count byte is 0xC0: some readers take it as a run of none, ours as a plain byte.
        for (size_t at = 128; at < file.size(); at++) {
            // The scan starts after the 128-byte header and checks only bytes in the place of a
            // count or a lone pixel.
            EXPECT_NE(file[at], 0xC0) << c.what << " at " << at;
            // A byte above 0xC0 is a count and the next is its pixel value, which may rightly be
            // 0xC0. For C1 C0, a single pixel of 0xC0, the count passes and the value is stepped
            // over.
            if (file[at] > 0xC0) at++;
        }
    }
}

// An outside reader guards against a mistake that the writer and the test decoder might share. The
// convert command has to be installed for this test to pass.
TEST(PcxWriter, ImageMagickReadsOurPicturesAlike)
{
    ScratchFolder scratch;
    for (const char* name : {"cap05.pcx", "streep.pcx"}) {
        const OutputFile* file = FindOutput(Built(), name);
        ASSERT_NE(file, nullptr);
        WriteFile(name, file->bytes);
        // The rgb: output is bare samples with no header, three bytes a pixel at this depth, so it
        // can be compared with our pixels by position.
        std::string command = std::string("convert ") + name + " -depth 8 rgb:out.rgb";
        ASSERT_EQ(system(command.c_str()), 0) << command;
        std::vector<uint8_t> theirs = ReadFile("out.rgb");
        Decoded ours = Built(name);
        ASSERT_EQ(theirs.size(), ours.pixels.size() * 3) << name;
        // Counts pixels with any wrong channel, giving one figure in place of a failure for each
        // pixel.
        size_t differ = 0;
        for (size_t i = 0; i < ours.pixels.size(); i++)
            differ += theirs[i * 3] != Red(ours.pixels[i]) || theirs[i * 3 + 1] != Green(ours.pixels[i]) ||
                      theirs[i * 3 + 2] != Blue(ours.pixels[i]);
        EXPECT_EQ(differ, 0u) << name;
    }
}

// EXPECT_EXIT runs the call in a child process, so the writer may end the program there; the last
// argument is matched against what the child wrote to stderr.
TEST(PcxWriter, RefusesOddWidthsAndShortPixelData)
{
    // Nine bytes are right for 3 by 1, which leaves the odd width as the one thing to refuse.
    EXPECT_EXIT(EncodePcx(3, 1, std::vector<uint8_t>(9)), testing::ExitedWithCode(1), "even");
    // The width is even here, but 4 by 2 needs 24 bytes.
    EXPECT_EXIT(EncodePcx(4, 2, std::vector<uint8_t>(10)), testing::ExitedWithCode(1), "given 10 bytes");
}

TEST(Pictures, AMissingOrWrongFontEndsTheBuildNamingThePackage)
{
    ScratchFolder scratch;
    // Every file in place, but the one named as the regular weight holds the black one.
    std::filesystem::create_directory("wrong");
    for (FontWeight weight : {WeightMedium, WeightSemiBold, WeightBlack}) {
        std::string path = FontFilePath(weight);
        std::filesystem::copy_file(path, "wrong/" + std::filesystem::path(path).filename().string());
    }
    std::filesystem::copy_file(FontFilePath(WeightBlack), "wrong/Inter-Regular.otf");
    struct Case {
        std::string folder, message;
    };
    const Case cases[] = {
        {"/nonexistent-font-folder", "cannot find the font file Inter-.*install the Debian package fonts-inter"},
        {std::filesystem::absolute("wrong").string(),
         "wrong/Inter-Regular.otf is Inter Black, not Inter Regular .install the Debian package fonts-inter"},
    };
    for (const Case& c : cases) {
        setenv("PLENROW_FONT_DIR", c.folder.c_str(), 1);
        EXPECT_EXIT(MakeAllPictures(), testing::ExitedWithCode(1), c.message) << c.folder;
    }
    unsetenv("PLENROW_FONT_DIR");
}

TEST(Background, MenuTitlesLieInsideTheirZonesAndNothingBrightOutside)
{
    Decoded bg = Built("bg2.jpg");
    ASSERT_EQ(bg.width, ScreenWidth);
    const int textLevel = 150; // titles are near white; the panel and its hairlines stay far below, small print below
    for (int r = 0; r < TrackCount; r++) {
        int y0 = ZoneTop + r * ZoneStep;
        int left = ScreenWidth, right = -1;
        for (int y = y0; y < y0 + ZoneHeight; y++)
            for (int x = ZoneLeft; x < ZoneRight; x++)
                if (Brightness(bg.At(x, y)) > textLevel) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "row " << r << " shows no title";
        // The bright run spans this row's own title, so rows cannot be swapped.
        int expectedRight = MenuTitleX + TextWidth(MenuStyle, Tracks[r].title);
        EXPECT_NEAR(right, expectedRight, 2) << "row " << r << " " << Tracks[r].title;
        EXPECT_LT(left, MenuTitleX) << "row " << r;
    }
    // No row looks chosen: left of its number every row shows the panel's own fill, the
    // same for all eleven (no bar, no mark); the hairlines between them lie in the gaps
    // between the zones.
    int darkest = 255, lightest = 0;
    for (int r = 0; r < TrackCount; r++) {
        const int y0 = ZoneTop + r * ZoneStep;
        for (int y = y0; y < y0 + ZoneHeight; y++)
            for (int x = ZoneLeft; x < ZoneLeft + 6; x++) {
                darkest = std::min(darkest, Brightness(bg.At(x, y)));
                lightest = std::max(lightest, Brightness(bg.At(x, y)));
            }
        if (r + 1 < TrackCount) {
            int rule = Brightness(bg.At(ZoneLeft + 60, y0 + ZoneHeight + 1));
            EXPECT_GT(rule, Brightness(bg.At(ZoneLeft + 60, y0 + ZoneHeight - 1)) + 4) << "no hairline under row " << r;
            EXPECT_LE(rule, 60) << "row " << r;
        }
    }
    EXPECT_LE(lightest - darkest, 4) << "the rows' left ends differ";
    EXPECT_LE(lightest, 30);
    for (int y = BackdropY; y < ScreenHeight; y++)
        for (int x = 0; x < ZoneRight; x++)
            if (ZoneOfRow(y) < 0 || x < ZoneLeft) {
                ASSERT_LE(Brightness(bg.At(x, y)), 140) << "bright pixel outside the zones at " << x << "," << y;
            }
}

TEST(Background, StaysDarkWhereTheLogoCaptionAndBackdropAreAdded)
{
    Decoded bg = Built("bg2.jpg");
    struct Area {
        const char* what;
        int x0, y0, x1, y1, limit;
    };
    // Each area leaves out its right and lower edge, and the last figure is the brightest level
    // allowed in it. The caption area begins six pixels before the text margin.
    const Area areas[] = {
        {"logo", LogoX, LogoY, LogoX + LogoWidth, LogoY + LogoHeight, 16},
        {"caption", CaptionX + CaptionMargin - 6, CaptionY, ScreenWidth, CaptionY + CaptionHeight, 30},
        {"backdrop", BackdropX, CaptionY + CaptionHeight + 8, ScreenWidth, ScreenHeight, 40},
    };
    for (const Area& a : areas) {
        int brightest = 0;
        for (int y = a.y0; y < a.y1; y++)
            for (int x = a.x0; x < a.x1; x++) brightest = std::max(brightest, Brightness(bg.At(x, y)));
        EXPECT_LE(brightest, a.limit) << a.what;
    }
}

// The program fades every caption with row 64 of its fade table and adds it onto the
// background: a caption byte of 255 adds 128. So no caption can stand further from a
// navy ground than about 6.2:1, whatever its colour; ours are painted white to come
// close to that, and the ground under them is lifted a little toward the best one.
TEST(Captions, ReadAfterTheFadeAtAlmostTheBestContrastTheFadeAllows)
{
    Decoded bg = Built("bg2.jpg");
    // Bands of caption rows, one for each line: its label, title and two note lines.
    struct Band {
        const char* what;
        int y0, y1;
    };
    // The bands meet without gaps and together cover the caption's full height; both note lines
    // share the last one.
    const Band bands[] = {
        {"label", 0, CaptionLabelBaseline + 2},
        {"title", CaptionLabelBaseline + 2, CaptionTitleBaseline + 5},
        {"note", CaptionTitleBaseline + 5, CaptionHeight},
    };
    // Higher than any contrast ratio can be, so the first caption measured replaces it.
    double worst[3] = {99, 99, 99};
    for (int r = 0; r < TrackCount; r++) {
        char name[32];
        // Files are numbered from one and rows from zero: row 0 reads cap01.pcx and row 10 reads
        // cap11.pcx.
        snprintf(name, sizeof(name), "cap%02d.pcx", r + 1);
        Decoded cap = Built(name);
        ASSERT_LE(CaptionX + cap.width, ScreenWidth) << name << " would be cut at the right edge";
        ASSERT_LE(CaptionY + cap.height, BackdropY + 64) << name << " reaches into the backdrop";
        // The screen as the program composes it there, and the ground that the text
        // lies on: the mean of the pixels where the caption adds nothing.
        std::vector<uint32_t> shown(cap.pixels.size());
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (int y = 0; y < cap.height; y++)
            for (int x = 0; x < cap.width; x++) {
                uint32_t p = cap.At(x, y), under = bg.At(CaptionX + x, CaptionY + y);
                int fr = FadeEntry(64, Red(p)), fg = FadeEntry(64, Green(p)), fb = FadeEntry(64, Blue(p));
                if (CaptionX + x < ZoneRight) {
                    // The OR is zero only when all three channels add nothing, so the part of a
                    // caption over the menu must fade to nothing.
                    ASSERT_EQ(fr | fg | fb, 0) << name << " adds onto the menu at " << x << "," << y;
                }
                shown[size_t(y) * size_t(cap.width) + size_t(x)] = AddSaturated(under, fr, fg, fb);
                // Pixels that are pure black from the text margin rightward count as ground; the
                // rest may carry part of a letter.
                if (x >= CaptionMargin && p == 0) {
                    sum[0] += Red(under), sum[1] += Green(under), sum[2] += Blue(under);
                    count++;
                }
            }
        // Keeps the mean below from dividing by zero.
        ASSERT_GT(count, 0);
        uint32_t ground = uint32_t(std::lround(sum[0] / count)) << 16 | uint32_t(std::lround(sum[1] / count)) << 8 |
                          uint32_t(std::lround(sum[2] / count));
        for (int b = 0; b < 3; b++) {
            // The brightest pixel in the band stands for its text, since letter edges are mixed
            // with the ground and would understate the colour.
            uint32_t text = 0;
            for (int y = bands[b].y0; y < bands[b].y1; y++)
                for (int x = CaptionMargin; x < cap.width; x++) {
                    uint32_t p = shown[size_t(y) * size_t(cap.width) + size_t(x)];
                    if (Luminance(p) > Luminance(text)) text = p;
                }
            double ratio = ContrastRatio(text, ground);
            // Set just under the ceiling of about 6.2 that the fade allows, so a duller caption
            // colour soon fails.
            EXPECT_GE(ratio, 6.0) << name << " " << bands[b].what;
            worst[b] = std::min(worst[b], ratio);
        }
    }
    printf("caption contrast after the fade, worst of eleven: label %.2f, title %.2f, notes %.2f\n", worst[0],
           worst[1], worst[2]);
}

TEST(Background, MenuTitlesReadAtSevenToOneOnTheirRows)
{
    Decoded bg = Built("bg2.jpg");
    double worst = 99, worstNumber = 99;
    for (int r = 0; r < TrackCount; r++) {
        const int y0 = ZoneTop + r * ZoneStep;
        // The row's own fill, brightest where it is lightest: between its mark and number.
        uint32_t fill = 0;
        // Leaves out the zone's first and last line and takes the lightest pixel found, because a
        // lighter fill gives light text less contrast.
        for (int y = y0 + 1; y < y0 + ZoneHeight - 1; y++)
            for (int x = ZoneLeft + 4; x < ZoneLeft + 8; x++)
                if (Luminance(bg.At(x, y)) > Luminance(fill)) fill = bg.At(x, y);
        uint32_t title = 0, number = 0;
        for (int y = y0; y < y0 + ZoneHeight; y++) {
            for (int x = MenuTitleX; x < ZoneRight; x++)
                if (Luminance(bg.At(x, y)) > Luminance(title)) title = bg.At(x, y);
            // Stops two pixels before the title so that its soft left edge is not taken for part
            // of the number.
            for (int x = ZoneLeft + 8; x < MenuTitleX - 2; x++)
                if (Luminance(bg.At(x, y)) > Luminance(number)) number = bg.At(x, y);
        }
        EXPECT_GE(ContrastRatio(title, fill), 7.0) << "row " << r;
        EXPECT_GE(ContrastRatio(number, fill), 4.5) << "row " << r;
        worst = std::min(worst, ContrastRatio(title, fill));
        worstNumber = std::min(worstNumber, ContrastRatio(number, fill));
    }
    printf("menu contrast, worst of eleven rows: titles %.2f, numbers %.2f\n", worst, worstNumber);
}

// JPEG blocks show in the dark ground first: its grain, lost at lower qualities,
// comes back as blotches one block wide. At the quality used the decoded pictures keep
// what was painted within about half a level on average.
TEST(Jpeg, PicturesComeBackAsTheyWerePainted)
{
    // The logo is painted as one shade a pixel; copying it into all three channels lets it be
    // compared like the other two pictures.
    Mask shades = PaintLogoShades();
    Picture logo = NewPicture(LogoWidth, LogoHeight, {0, 0, 0});
    for (size_t i = 0; i < shades.value.size(); i++)
        logo.rgb[i * 3] = logo.rgb[i * 3 + 1] = logo.rgb[i * 3 + 2] = shades.value[i];
    struct Case {
        const char* name;
        Picture painted;
        double meanLimit;
    };
    const Case cases[] = {
        {"bg2.jpg", PaintBackground(), 0.65},
        {"tex2.jpg", PaintTexture(), 0.9},
        {"plenrow.jpg", logo, 0.9},
    };
    for (const Case& c : cases) {
        Decoded decoded = Built(c.name);
        std::vector<uint8_t> painted = PictureBytes(c.painted);
        // Must hold before the loop, which reads the painted bytes by the decoded picture's pixel
        // index.
        ASSERT_EQ(painted.size(), decoded.pixels.size() * 3) << c.name;
        double sum = 0;
        int worst = 0;
        for (size_t i = 0; i < decoded.pixels.size(); i++) {
            uint32_t p = decoded.pixels[i];
            for (int k = 0; k < 3; k++) {
                int got = k == 0 ? Red(p) : k == 1 ? Green(p) : Blue(p);
                int error = std::abs(got - painted[i * 3 + size_t(k)]);
                sum += error;
                worst = std::max(worst, error);
            }
        }
        // Averaged over samples, three a pixel. The mean shows a wide loss of grain, while the
        // largest error shows a fault at one edge that the mean would hide.
        double mean = sum / double(painted.size());
        printf("%s: mean error %.3f, largest %d\n", c.name, mean, worst);
        EXPECT_LE(mean, c.meanLimit) << c.name;
        EXPECT_LE(worst, 12) << c.name << ": ringing at the sharpest edges";
    }
}

TEST(Logo, UsesTheWholeGreyRangeWithMuchNearTheStripColour)
{
    Decoded logo = Built("plenrow.jpg");
    int black = 0, middle = 0, white = 0, letters = 0;
    for (uint32_t p : logo.pixels) {
        // One channel serves as the grey level; the last loop of this test checks that red agrees
        // with it.
        int g = Blue(p);
        black += g <= 4;
        white += g >= 250;
        if (g >= 60) letters++;
        // The band reaches 28 levels either side of 128 and lies wholly within the letters counted
        // above, so middle is a true share of them.
        middle += g >= 100 && g <= 156;
    }
    EXPECT_GT(black, int(logo.pixels.size()) / 4) << "the ground must stay black";
    EXPECT_GT(white, 100) << "highlights should reach white";
    // A few levels of difference are allowed because JPEG stores colour apart from brightness and
    // rounds both.
    EXPECT_GT(middle, letters / 3) << "the faces should mostly take the strip colour";
    // Grey: the three samples agree, so only the blue byte matters anyway.
    for (uint32_t p : logo.pixels) ASSERT_LE(std::abs(Red(p) - Blue(p)), 6);
}

TEST(Strip, IsSmoothAllTheWayRoundItsCycle)
{
    Decoded strip = Built("streep.pcx");
    ASSERT_GE(strip.pixels.size(), 256u);
    int range[3] = {0, 0, 0};
    for (int i = 0; i < 256; i++) {
        // The mask makes entry 255 compare with entry 0, so the join of the cycle is held to the
        // same limit as the rest.
        uint32_t a = strip.pixels[size_t(i)], b = strip.pixels[size_t((i + 1) & 255)];
        int step = std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
        EXPECT_LE(step, 12) << "between entries " << i << " and " << ((i + 1) & 255);
        range[0] = std::max(range[0], Red(a));
        range[1] = std::max(range[1], Green(a));
        range[2] = std::max(range[2], Blue(a));
    }
    // Each channel has to reach 200 somewhere, not all in the same entry; a flat dark strip would
    // pass the smoothness check alone.
    for (int c = 0; c < 3; c++) EXPECT_GE(range[c], 200) << "channel " << c << " never gets bright";
}

// Compares the jump across each pair of opposite edges with the usual difference between
// neighbours inside the picture, so the limit follows how rough the texture is.
TEST(Texture, WrapsWithoutASeam)
{
    Decoded tex = Built("tex2.jpg");
    auto diff = [](uint32_t a, uint32_t b) {
        return std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b));
    };
    double inner = 0, wrapX = 0, wrapY = 0;
    for (int y = 0; y < TextureSize; y++)
        for (int x = 0; x + 1 < TextureSize; x++) inner += diff(tex.At(x, y), tex.At(x + 1, y));
    // Each row has one pair fewer than it has pixels.
    inner /= double(TextureSize * (TextureSize - 1));
    for (int i = 0; i < TextureSize; i++) {
        wrapX += diff(tex.At(TextureSize - 1, i), tex.At(0, i));
        wrapY += diff(tex.At(i, TextureSize - 1), tex.At(i, 0));
    }
    wrapX /= TextureSize;
    wrapY /= TextureSize;
    // Without this a single flat colour would pass, as its edges match perfectly.
    EXPECT_GT(inner, 1.0) << "the texture should not be flat";
    // With an inner difference of 4, for example, the seam may average up to 8.
    EXPECT_LE(wrapX, inner * 1.5 + 2.0);
    EXPECT_LE(wrapY, inner * 1.5 + 2.0);
}

TEST(AlphaMap, ClearUnderTheCaptionRisingTowardTheLowerRight)
{
    const OutputFile* file = FindOutput(Built(), "alpha.raw");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->bytes.size(), size_t(BackdropWidth * BackdropHeight));
    auto a = [&](int x, int y) { return int(file->bytes[size_t(y) * BackdropWidth + size_t(x)]); };
    // The caption's lower edge turned into backdrop rows: both are given in screen lines, so
    // BackdropY is taken off.
    for (int y = 0; y < CaptionY + CaptionHeight - BackdropY; y++)
        for (int x = 0; x < BackdropWidth; x++) ASSERT_EQ(a(x, y), 0) << x << "," << y;
    for (int y = 0; y < BackdropHeight; y++) {
        EXPECT_LE(a(0, y), 8) << "left edge, row " << y;
        // Equal neighbours are allowed; the map may stay level but never fall from left to right,
        // nor from top to bottom in the loop after this one.
        for (int x = 1; x < BackdropWidth; x++) ASSERT_GE(a(x, y), a(x - 1, y)) << x << "," << y;
    }
    for (int x = 0; x < BackdropWidth; x++)
        for (int y = 1; y < BackdropHeight; y++) ASSERT_GE(a(x, y), a(x, y - 1)) << x << "," << y;
    // As values never fall rightward or downward, this corner is the map's highest, and checking
    // it alone shows that the map gets strong enough.
    EXPECT_GE(a(BackdropWidth - 1, BackdropHeight - 1), 200);
}

TEST(CursorMap, IsZeroEverywhere)
{
    Decoded map = Built("curmap.pcx");
    for (uint32_t p : map.pixels) ASSERT_EQ(p, 0u);
}

// The build turns tracks.txt into the table of tracks; read here on its own, the file
// gives the same rows, each with its menu row's music file.
TEST(Tracks, ListAgreesWithTheSharedTrackFile)
{
    std::ifstream in(SourcePath("tools/makedata/tracks.txt"));
    ASSERT_TRUE(in) << "tools/makedata/tracks.txt";
    // Strips spaces at both ends, not tabs. For " ab " the ends found are 1 and 2, giving two
    // characters; a field of nothing but spaces becomes empty.
    auto trim = [](std::string s) {
        size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    std::string line;
    int row = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string file, title, about;
        std::getline(fields, file, '|');
        std::getline(fields, title, '|');
        // Read without a separator, so the last field keeps the rest of the line, including any
        // further bars.
        std::getline(fields, about);
        // Has to come before Tracks is indexed, as a surplus line in the file would read past the
        // table.
        ASSERT_LT(row, TrackCount) << line;
        EXPECT_EQ(trim(file), Tracks[row].musicFile) << "row " << row;
        EXPECT_EQ(trim(title), Tracks[row].title) << "row " << row;
        EXPECT_EQ(trim(about), Tracks[row].about) << "row " << row;
        // Ties the menu row to the data file holding its music, so the two tables cannot drift
        // apart in order.
        EXPECT_EQ(trim(file), TrackDataFile(row, false)->name) << "row " << row;
        row++;
    }
    // Catches a file with fewer tracks than the table; the loop alone would pass on an empty one.
    EXPECT_EQ(row, TrackCount);
}

namespace {

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A text as shown: the median luminance of the pixels its glyphs cover most (at least
// 80 % of the most any pixel is covered) against the median of its ground, the pixels
// of a box three pixels wider all round that no text of the picture touches. (x, y): where
// the picture that holds the marks lies in the shown one.
double ShownContrast(const Decoded& shown, const std::vector<TextMark>& marks, const TextMark& mark, int x, int y)
{
    float most = 0;
    for (float c : mark.cover) most = std::max(most, c);
    std::vector<double> text, ground;
    for (int py = mark.y0 - 3; py < mark.y1 + 3; py++)
        for (int px = mark.x0 - 3; px < mark.x1 + 3; px++) {
            int sx = px + x, sy = py + y;
            if (sx < 0 || sy < 0 || sx >= shown.width || sy >= shown.height) continue;
            double l = Luminance(shown.At(sx, sy));
            if (mark.Cover(px, py) >= 0.8f * most) text.push_back(l);
            bool touched = false;
            for (const TextMark& other : marks) touched |= other.Cover(px, py) > 0;
            if (!touched) ground.push_back(l);
        }
    double a = Median(text), b = Median(ground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The title logo added onto the screen at x, y, coloured by the strip from entry `phase`
// (row i takes entry phase + i), as the program draws it.
Decoded WithLogo(Decoded screen, int x, int y, int phase)
{
    Decoded strip = Built("streep.pcx"), logo = Built("plenrow.jpg");
    for (int i = 0; i < LogoHeight; i++) {
        uint32_t colour = strip.pixels[size_t((i + phase) & 255)];
        for (int j = 0; j < LogoWidth; j++) {
            int g = Blue(logo.At(j, i));
            uint32_t& d = screen.pixels[size_t(y + i) * size_t(screen.width) + size_t(x + j)];
            d = AddSaturated(d, FadeEntry(g, Red(colour)), FadeEntry(g, Green(colour)), FadeEntry(g, Blue(colour)));
        }
    }
    return screen;
}

// The logo's letters against the band around them: the median of their flat faces
// (grey 100 to 200 in the logo) against the median of the band where the logo adds
// nothing, on the screen at (x, y).
double LogoContrast(const Decoded& shown, int x, int y)
{
    Mask shades = PaintLogoShades();
    std::vector<double> faces, ground;
    for (int i = 0; i < LogoHeight; i++)
        for (int j = 0; j < LogoWidth; j++) {
            float g = shades.value[size_t(i) * LogoWidth + size_t(j)];
            double l = Luminance(shown.At(x + j, y + i));
            if (g >= 100 && g <= 200) faces.push_back(l);
            if (g < 2) ground.push_back(l);
        }
    double a = Median(faces), b = Median(ground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

// Every text of every picture reads at 4.5:1 or more against its ground, as the program
// shows it: the background's menu, its small print and the maker's line; the loading
// picture's message; each caption after the program's fade, added onto the background;
// and the title logo at every colour of its cycle, on the screen and on the loading picture.
TEST(Contrast, EveryTextOfEveryPictureReadsAtFourAndAHalfToOne)
{
    const double least = 4.5;
    Decoded bg = Built("bg2.jpg"), loading = Built("loading.pcx");
    struct Shown {
        std::string what;
        Decoded picture;
        Picture painted;
        int x, y;
    };
    std::vector<Shown> all = {{"bg2.jpg", bg, PaintBackground(), 0, 0}, {"loading.pcx", loading, PaintLoading(), 0, 0}};
    std::vector<double> seconds = TrackSeconds();
    for (int r = 0; r < TrackCount; r++) {
        char name[32];
        snprintf(name, sizeof(name), "cap%02d.pcx", r + 1);
        Decoded cap = Built(name), screen = bg;
        for (int y = 0; y < cap.height; y++)
            for (int x = 0; x < cap.width; x++) {
                uint32_t p = cap.At(x, y);
                uint32_t& d = screen.pixels[size_t(CaptionY + y) * ScreenWidth + size_t(CaptionX + x)];
                d = AddSaturated(d, FadeEntry(64, Red(p)), FadeEntry(64, Green(p)), FadeEntry(64, Blue(p)));
            }
        all.push_back({name, screen, PaintCaption(r, seconds[size_t(r)]), CaptionX, CaptionY});
    }
    int texts = 0;
    double worst = 99;
    std::string worstText;
    for (const Shown& s : all) {
        EXPECT_FALSE(s.painted.texts.empty()) << s.what;
        for (const TextMark& mark : s.painted.texts) {
            double ratio = ShownContrast(s.picture, s.painted.texts, mark, s.x, s.y);
            EXPECT_GE(ratio, least) << s.what << ": \"" << mark.text << "\"";
            if (ratio < worst) worst = ratio, worstText = s.what + ": " + mark.text;
            texts++;
        }
    }
    double worstLogo = 99;
    for (int phase = 0; phase < 256; phase++) {
        double ratio = LogoContrast(WithLogo(bg, LogoX, LogoY, phase), LogoX, LogoY);
        EXPECT_GE(ratio, least) << "the logo at colour " << phase;
        worstLogo = std::min(worstLogo, ratio);
    }
    double onLoading = LogoContrast(loading, LogoX, 120);
    EXPECT_GE(onLoading, least) << "the logo on the loading picture";
    printf("%d texts, the least contrast %.2f (%s); the logo at its least %.2f on the screen, %.2f on the loading "
           "picture\n",
           texts, worst, worstText.c_str(), worstLogo, onLoading);
}

// The loading picture says one thing, true while the disk loads and while it waits:
// where to click, and nothing of loading; the maker is named there and above the logo.
TEST(Pictures, SayOneThingWhileLoadingAndNameTheMaker)
{
    Picture loading = PaintLoading();
    ASSERT_EQ(loading.texts.size(), 2u);
    EXPECT_EQ(loading.texts[0].text, "Click anywhere to start");
    EXPECT_EQ(loading.texts[1].text, MakerLine);
    for (const TextMark& mark : loading.texts) EXPECT_EQ(mark.text.find("oad"), std::string::npos) << mark.text;
    EXPECT_NE(std::string(MakerLine).find("VOSKAR"), std::string::npos);
    int makers = 0;
    for (const TextMark& mark : PaintBackground().texts) {
        if (mark.text != MakerLine) continue;
        makers++;
        EXPECT_LE(mark.y1, LogoY) << "the maker's line runs into the logo";
        EXPECT_GE(mark.y0, 0);
    }
    EXPECT_EQ(makers, 1);
}

// Each caption gives its piece's length as m:ss at the right end of its first line.
TEST(Captions, GiveTheirPiecesLengths)
{
    const struct {
        double seconds;
        const char* text;
    } lengths[] = {{150.0, "2:30"}, {179.6, "3:00"}, {212.49, "3:32"}, {239.5, "4:00"}, {59.4, "0:59"}};
    for (const auto& l : lengths) EXPECT_EQ(LengthText(l.seconds), l.text) << l.seconds;
    std::vector<double> seconds = TrackSeconds();
    ASSERT_EQ(int(seconds.size()), TrackCount);
    for (int r = 0; r < TrackCount; r++) {
        Picture caption = PaintCaption(r, seconds[size_t(r)]);
        ASSERT_GE(caption.texts.size(), 3u);
        const TextMark& length = caption.texts[1];
        EXPECT_EQ(length.text, LengthText(seconds[size_t(r)])) << "row " << r;
        EXPECT_GE(length.x1, CaptionWidth - 8) << "row " << r;
        EXPECT_LT(length.y1, CaptionLabelBaseline + 3) << "row " << r;
        EXPECT_GT(length.x0, caption.texts[0].x1 + 20) << "row " << r << ": the length runs into the label";
    }
}
