// text.cpp: text set with FreeType in Inter, the disk's one typeface (Debian package
// fonts-inter), at subpixel pen positions.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/makedata/pictures/paint.h"

namespace {

struct FontFile {
    const char* name;  // file name in the package
    const char* style; // the style name the file must declare
};
// Indexed by FontWeight.
const FontFile FontFiles[] = {
    {"Inter-Regular.otf", "Regular"},
    {"Inter-Medium.otf", "Medium"},
    {"Inter-SemiBold.otf", "Semi Bold"},
    {"Inter-Black.otf", "Black"},
};
constexpr int WeightCount = sizeof(FontFiles) / sizeof(FontFiles[0]);
const char* const FontFamily = "Inter";
const char* const FontPackage = "fonts-inter";
// Where Debian puts the package's files; other font folders are searched after it.
const char* const PackageFolder = "/usr/share/fonts/opentype/inter";
const char* const FontRoots[] = {"/usr/share/fonts", "/usr/local/share/fonts"};

FT_Library Library = nullptr;
FT_Face Faces[WeightCount] = {};

// The path of a font file: in PLENROW_FONT_DIR alone when that is set, otherwise the
// package's folder, then anywhere below the system's font folders (the first in
// sorted order, so the choice does not depend on the order a folder lists). Empty
// when there is none.
std::string FindFontFile(const char* name)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const char* override = getenv("PLENROW_FONT_DIR");
    if (override && *override) {
        fs::path path = fs::path(override) / name;
        return fs::is_regular_file(path, error) ? path.string() : std::string();
    }
    fs::path packaged = fs::path(PackageFolder) / name;
    if (fs::is_regular_file(packaged, error)) return packaged.string();
    std::vector<std::string> found;
    for (const char* root : FontRoots) {
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
        for (; !error && it != end; it.increment(error))
            if (it->path().filename() == name && it->is_regular_file(error)) found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

FT_Face OpenFace(FontWeight weight, int pixelSize)
{
    if (!Library && FT_Init_FreeType(&Library) != 0) PictureFailure("cannot start FreeType");
    const FontFile& file = FontFiles[weight];
    if (!Faces[weight]) {
        std::string path = FontFilePath(weight);
        FT_Face face = nullptr;
        if (FT_New_Face(Library, path.c_str(), 0, &face) != 0)
            PictureFailure("cannot open the font %s (reinstall the Debian package %s)", path.c_str(), FontPackage);
        // A file of the right name but another face would change every picture quietly.
        if (!face->family_name || strcmp(face->family_name, FontFamily) != 0 || !face->style_name ||
            strcmp(face->style_name, file.style) != 0 || !FT_IS_SCALABLE(face))
            PictureFailure("%s is %s %s, not %s %s (install the Debian package %s)", path.c_str(),
                           face->family_name ? face->family_name : "?", face->style_name ? face->style_name : "?",
                           FontFamily, file.style, FontPackage);
        Faces[weight] = face;
    }
    if (FT_Set_Pixel_Sizes(Faces[weight], 0, FT_UInt(pixelSize)) != 0)
        PictureFailure("font %s has no size %d", file.name, pixelSize);
    return Faces[weight];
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
// The pen moves by the glyphs' unhinted advances plus the style's tracking and keeps
// its fraction: each outline is shifted by it before it is rendered, so the spacing is
// the designed one rather than whole pixels. Hinting is light (vertical only), which
// keeps baselines and x-heights on the pixel grid. Returns the advance in pixels,
// without the tracking after the last glyph.
template <typename Plot>
int SetText(TypeStyle style, int x, int y, const std::string& text, bool render, Plot plot)
{
    FT_Face face = OpenFace(style.weight, style.pixelSize);
    const long tracking = std::lround(style.tracking * 64.0f); // 26.6
    long pen = long(x) * 64;                                     // 26.6
    std::vector<uint32_t> points = CodePoints(text);
    for (size_t i = 0; i < points.size(); i++) {
        FT_UInt glyph = FT_Get_Char_Index(face, points[i]);
        if (glyph == 0) PictureFailure("%s has no glyph for U+%04X", FontFiles[style.weight].name, points[i]);
        if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0)
            PictureFailure("cannot load glyph U+%04X of %s", points[i], FontFiles[style.weight].name);
        FT_GlyphSlot slot = face->glyph;
        if (render && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            long whole = pen >> 6;
            FT_Outline_Translate(&slot->outline, pen & 63, 0);
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0)
                PictureFailure("cannot render glyph U+%04X of %s", points[i], FontFiles[style.weight].name);
            const FT_Bitmap& bitmap = slot->bitmap;
            int left = int(whole) + slot->bitmap_left;
            int top = y - slot->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; row++)
                for (unsigned col = 0; col < bitmap.width; col++) {
                    uint8_t cover = bitmap.buffer[long(row) * bitmap.pitch + long(col)];
                    if (cover) plot(left + int(col), top + int(row), float(cover) / 255.0f);
                }
        }
        pen += (slot->linearHoriAdvance + 512) >> 10; // 16.16 to 26.6
        if (i + 1 < points.size()) pen += tracking;
    }
    return int((pen + 32) >> 6) - x;
}

} // namespace

std::string FontFilePath(FontWeight weight)
{
    std::string path = FindFontFile(FontFiles[weight].name);
    if (path.empty())
        PictureFailure("cannot find the font file %s (install the Debian package %s)", FontFiles[weight].name,
                       FontPackage);
    return path;
}

int TextWidth(TypeStyle style, const std::string& text)
{
    return SetText(style, 0, 0, text, false, [](int, int, float) {});
}

void DrawText(Picture& picture, TypeStyle style, int x, int y, const std::string& text, Colour colour)
{
    struct Plot {
        int x, y;
        float cover;
    };
    std::vector<Plot> plots;
    SetText(style, x, y, text, true, [&](int px, int py, float cover) {
        BlendPixel(picture, px, py, colour, cover);
        plots.push_back({px, py, cover});
    });
    TextMark mark;
    mark.text = text;
    mark.x0 = mark.y0 = 1 << 30;
    mark.x1 = mark.y1 = -(1 << 30);
    for (const Plot& p : plots) {
        mark.x0 = std::min(mark.x0, p.x), mark.y0 = std::min(mark.y0, p.y);
        mark.x1 = std::max(mark.x1, p.x + 1), mark.y1 = std::max(mark.y1, p.y + 1);
    }
    if (plots.empty()) mark.x0 = mark.y0 = mark.x1 = mark.y1 = 0;
    mark.cover.assign(size_t(mark.x1 - mark.x0) * size_t(mark.y1 - mark.y0), 0.0f);
    for (const Plot& p : plots) {
        float& v = mark.cover[size_t(p.y - mark.y0) * size_t(mark.x1 - mark.x0) + size_t(p.x - mark.x0)];
        v = v + p.cover - v * p.cover;
    }
    picture.texts.push_back(std::move(mark));
}

void DrawTextMask(Mask& mask, TypeStyle style, int x, int y, const std::string& text)
{
    SetText(style, x, y, text, true, [&](int px, int py, float cover) {
        if (px < 0 || py < 0 || px >= mask.width || py >= mask.height) return;
        float& v = mask.value[size_t(py) * size_t(mask.width) + size_t(px)];
        v = v + cover - v * cover; // overlapping glyphs unite, never exceed 1
    });
}

std::vector<std::string> WrapText(TypeStyle style, const std::string& text, int maxWidth)
{
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(style, longer) > maxWidth) {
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
