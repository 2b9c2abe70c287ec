// text.cpp: text set with FreeType from the system's DejaVu fonts.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

#include "tools/makedata/pictures/paint.h"

namespace {

// PLENROW_FONT_DIR, when set, names another folder holding the same files.
const char* const FontFolder = "/usr/share/fonts/truetype/dejavu/";
const char* const FontFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansCondensed.ttf",
                                 "DejaVuSansCondensed-Bold.ttf", "DejaVuSans-Oblique.ttf"};
constexpr int FontCount = sizeof(FontFiles) / sizeof(FontFiles[0]);

FT_Library Library = nullptr;
FT_Face Faces[FontCount] = {};

FT_Face OpenFace(FontFace face, int pixelSize)
{
    if (!Library && FT_Init_FreeType(&Library) != 0) PictureFailure("cannot start FreeType");
    if (!Faces[face]) {
        const char* folder = getenv("PLENROW_FONT_DIR");
        std::string path = std::string(folder && *folder ? folder : FontFolder) + "/" + FontFiles[face];
        if (FT_New_Face(Library, path.c_str(), 0, &Faces[face]) != 0)
            PictureFailure("cannot open the font %s (install the packages fonts-dejavu-core and fonts-dejavu-extra)",
                           path.c_str());
    }
    if (FT_Set_Pixel_Sizes(Faces[face], 0, FT_UInt(pixelSize)) != 0)
        PictureFailure("font %s has no size %d", FontFiles[face], pixelSize);
    return Faces[face];
}

// The code points of UTF-8 text; a malformed byte stands for itself.
std::vector<uint32_t> CodePoints(const std::string& text)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < text.size();) {
        uint8_t b = uint8_t(text[i]);
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        if (i + size_t(extra) >= text.size()) extra = 0;
        uint32_t point = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; k++) point = (point << 6) | (uint8_t(text[i + size_t(k)]) & 0x3F);
        points.push_back(point);
        i += size_t(extra) + 1;
    }
    return points;
}

// Lays out text and hands each rendered glyph's coverage to plot(x, y, coverage 0..1).
// Returns the pen advance.
template <typename Plot>
int SetText(FontFace faceName, int pixelSize, int x, int y, const std::string& text, bool render,
            Plot plot)
{
    FT_Face face = OpenFace(faceName, pixelSize);
    FT_UInt previous = 0;
    long pen = long(x) * 64; // 26.6 fixed point
    for (uint32_t point : CodePoints(text)) {
        FT_UInt glyph = FT_Get_Char_Index(face, point);
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0) pen += kern.x;
        }
        if (FT_Load_Glyph(face, glyph, render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0)
            PictureFailure("cannot load glyph %u of %s", point, FontFiles[faceName]);
        FT_GlyphSlot slot = face->glyph;
        if (render) {
            const FT_Bitmap& bitmap = slot->bitmap;
            int left = int((pen + 32) >> 6) + slot->bitmap_left;
            int top = y - slot->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; row++)
                for (unsigned col = 0; col < bitmap.width; col++) {
                    uint8_t cover = bitmap.buffer[long(row) * bitmap.pitch + long(col)];
                    if (cover) plot(left + int(col), top + int(row), float(cover) / 255.0f);
                }
        }
        pen += slot->advance.x;
        previous = glyph;
    }
    return int((pen + 32) >> 6) - x;
}

} // namespace

int TextWidth(FontFace face, int pixelSize, const std::string& text)
{
    return SetText(face, pixelSize, 0, 0, text, false, [](int, int, float) {});
}

void DrawText(Picture& picture, FontFace face, int pixelSize, int x, int y, const std::string& text,
              Colour colour, float opacity)
{
    SetText(face, pixelSize, x, y, text, true, [&](int px, int py, float cover) {
        BlendPixel(picture, px, py, colour, cover * opacity);
    });
}

void DrawTextMask(Mask& mask, FontFace face, int pixelSize, int x, int y, const std::string& text)
{
    SetText(face, pixelSize, x, y, text, true, [&](int px, int py, float cover) {
        if (px < 0 || py < 0 || px >= mask.width || py >= mask.height) return;
        float& v = mask.value[size_t(py) * size_t(mask.width) + size_t(px)];
        v = v + cover - v * cover; // overlapping glyphs unite, never exceed 1
    });
}

std::vector<std::string> WrapText(FontFace face, int pixelSize, const std::string& text, int maxWidth)
{
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(face, pixelSize, longer) > maxWidth) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
