// paint.h: the painting kit behind the disk's pictures: a float canvas, text set with
// FreeType, the PCX and JPEG writers, and the painters of each picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Screen places the pictures are made for; the program puts them there.
constexpr int ScreenWidth = 512;
constexpr int ScreenHeight = 384;
constexpr int ZoneLeft = 22;      // first pixel of a menu row's zone
constexpr int ZoneRight = 256;    // one past its last pixel
constexpr int ZoneTop = 104;      // top of row 0
constexpr int ZoneStep = 22;      // row r starts at ZoneTop + r * ZoneStep
constexpr int ZoneHeight = 20;
constexpr int TrackCount = 11;
constexpr int CaptionX = 221;     // captions are added here
constexpr int CaptionY = 91;
constexpr int CaptionWidth = 290; // reaches x 510: the screen's edge less one (even widths)
constexpr int CaptionHeight = 62;
constexpr int PanelLeft = 12;     // the menu's panel, closed on all four sides
constexpr int PanelRight = ZoneRight + 6;
constexpr int CaptionMargin = 56; // caption text starts right of the menu panel (221 + 56 > 262)
constexpr int LogoX = 54;
constexpr int LogoY = 21;
constexpr int LogoWidth = 405;
constexpr int LogoHeight = 59;
constexpr int BackdropX = 256;
constexpr int BackdropY = 92;
constexpr int BackdropWidth = 256;
constexpr int BackdropHeight = 292;
constexpr int TextureSize = 256;

struct TrackInfo {
    const char* musicFile;
    const char* title; // as the menu and the caption show it
    const char* about; // the caption's line about the piece
};
extern const TrackInfo Tracks[TrackCount];

struct Colour {
    float r, g, b; // 0 to 255
};

// A text as DrawText set it: its glyphs' box and how much of each pixel of the box they
// cover, so that the tests can find the text and its ground in the picture made from it.
struct TextMark {
    std::string text;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the box; x1 and y1 one past it
    std::vector<float> cover;           // (x1 - x0) x (y1 - y0), rows top first, 0 to 1
    float Cover(int x, int y) const
    {
        if (x < x0 || y < y0 || x >= x1 || y >= y1) return 0.0f;
        return cover[size_t(y - y0) * size_t(x1 - x0) + size_t(x - x0)];
    }
};

// A picture being painted: rows top first, three floats (red, green, blue) per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;
    std::vector<TextMark> texts; // every text set on it, in order
};

// One channel of coverage or grey level per pixel, rows top first.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> value;
};

Picture NewPicture(int width, int height, Colour fill);
// Mixes colour into pixel (x, y) with weight a (0 to 1); outside the picture nothing happens.
void BlendPixel(Picture& picture, int x, int y, Colour colour, float a);
// Fills x0 <= x < x1, y0 <= y < y1, clipped.
void FillRect(Picture& picture, int x0, int y0, int x1, int y1, Colour colour, float a = 1.0f);
// Interleaved red, green, blue bytes, each channel rounded and clamped to 0..255.
std::vector<uint8_t> PictureBytes(const Picture& picture);
Colour Mix(Colour a, Colour b, float t);
float SmoothStep(float edge0, float edge1, float x);

// The disk's type: one face, Inter, in three sizes. Weight and tracking, not more
// sizes, set the rest of the hierarchy.
enum FontWeight { WeightRegular, WeightMedium, WeightSemiBold, WeightBlack };
struct TypeStyle {
    FontWeight weight;
    int pixelSize;
    float tracking; // extra pixels between letters
};
constexpr int TypeSmall = 11; // labels, row numbers, notes, small print
constexpr int TypeBody = 13;  // menu titles, the loading message
constexpr int TypeLarge = 17; // the caption's title
constexpr TypeStyle LabelStyle = {WeightSemiBold, TypeSmall, 0.9f}; // capitals: "TRACK 01 OF 11"
constexpr TypeStyle NumberStyle = {WeightSemiBold, TypeSmall, 0.0f};
constexpr TypeStyle NoteStyle = {WeightRegular, TypeSmall, 0.0f};
constexpr TypeStyle MenuStyle = {WeightMedium, TypeBody, 0.0f};
constexpr TypeStyle MessageStyle = {WeightMedium, TypeBody, 0.2f};
constexpr TypeStyle TitleStyle = {WeightSemiBold, TypeLarge, 0.0f};

// Where the menu row's number and title start, from the row's left end.
constexpr int MenuNumberCentre = ZoneLeft + 17; // numbers are centred: Inter's figures differ in width
constexpr int MenuTitleX = ZoneLeft + 33;
// Baselines: the menu title's within its row, and the caption's lines.
constexpr int MenuBaseline = 14;
constexpr int CaptionLabelBaseline = 11;
constexpr int CaptionTitleBaseline = 31;
constexpr int CaptionNoteBaseline = 45;
constexpr int CaptionNoteStep = 13;

// The file of Inter in that weight, as the pictures use it; fails naming the package
// when it is not installed.
std::string FontFilePath(FontWeight weight);
// Pixel advance of text, tracking included.
int TextWidth(TypeStyle style, const std::string& text);
// Sets text with its baseline at y, starting at pen position x, in colour.
void DrawText(Picture& picture, TypeStyle style, int x, int y, const std::string& text, Colour colour);
// The coverage of text into a mask, baseline at y, pen starting at x.
void DrawTextMask(Mask& mask, TypeStyle style, int x, int y, const std::string& text);
// Splits text at spaces into lines no wider than maxWidth (a single long word stays whole).
std::vector<std::string> WrapText(TypeStyle style, const std::string& text, int maxWidth);

// The disk's one palette, a night sky turning to dusk and back: eight key colours in
// cycle order. The strip runs through them (it colours the logo's rows), the grid's
// texture and the screen's accents take their colours from them.
enum PaletteKey { KeyAzure, KeyIce, KeyCream, KeyAmber, KeyCoral, KeyRose, KeyViolet, KeyIndigo, KeyCount };
Colour PaletteColour(PaletteKey key);
constexpr int StripEntryOf(PaletteKey key) { return int(key) * 256 / KeyCount; }
// The screen's fixed colours: its ground and the menu's, and the text ink.
const Colour Ground = {9, 11, 26};  // the background at its top, darkening downward
const Colour PanelFill = {15, 18, 38};
const Colour Ink = {194, 202, 230}; // menu titles

// 24-bit PCX of three planes, run-length packed; width must be even.
std::vector<uint8_t> EncodePcx(int width, int height, const std::vector<uint8_t>& rgb);
// Baseline colour JPEG, no chroma subsampling.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality);

// Fails the data build with a message; never returns.
[[noreturn]] void PictureFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The painters.
Picture PaintBackground();
Picture PaintCaption(int row, double seconds); // seconds: the length of the row's piece
Picture PaintLoading();
// A piece's length as its caption gives it: m:ss, to the nearest second.
std::string LengthText(double seconds);
// The maker's line, on the loading picture and above the screen's logo.
extern const char* const MakerLine;
Mask PaintLogoShades();            // 405 x 59 grey levels, 0 to 255
Picture PaintStrip();              // 256 x 2, a cyclic colour strip
Colour StripColour(int entry);     // entry 0..255 (taken modulo 256) of the strip
Picture PaintTexture();            // 256 x 256, seamless
std::vector<uint8_t> PaintAlpha(); // 256 x 292 weights
