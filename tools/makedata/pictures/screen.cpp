// screen.cpp: the background with its menu, the captions and the loading picture.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/makedata/pictures/paint.h"

namespace {

const Colour Ink = {228, 234, 252};     // menu titles
const Colour Amber = {236, 172, 84};    // row numbers
const Colour Panel = {14, 17, 36};      // the menu panel
const Colour Edge = {38, 48, 88};       // the panel's border
const Colour Hint = {78, 90, 128};      // small print, dimmer than any title

// A small fixed hash for film grain: the same every run.
float Grain(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 1023) / 1023.0f - 0.5f;
}

// The dark ground shared by the background and the loading picture. The loading
// picture is a PCX, packed in runs: it gets the plain gradient, constant along rows.
void PaintGround(Picture& picture, bool textured)
{
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            float t = float(y) / float(picture.height - 1);
            Colour c = Mix({9, 11, 26}, {4, 5, 12}, t);
            if (!textured) {
                BlendPixel(picture, x, y, c, 1.0f);
                continue;
            }
            float dx = (float(x) - 380.0f) / 300.0f, dy = (float(y) - 260.0f) / 260.0f;
            float glow = std::exp(-(dx * dx + dy * dy) * 2.0f);
            c = Mix(c, {14, 12, 34}, glow * 0.6f);
            float g = Grain(x, y) * 1.5f;
            BlendPixel(picture, x, y, {c.r + g, c.g + g, c.b + g}, 1.0f);
        }
}

// A horizontal line whose colour runs along the strip, fading out at both ends.
void PaintAccentLine(Picture& picture, int y, int x0, int x1, float strength)
{
    for (int x = x0; x < x1; x++) {
        float t = float(x - x0) / float(x1 - x0);
        float fade = SmoothStep(0.0f, 0.12f, t) * SmoothStep(1.0f, 0.88f, t) * strength;
        Colour c = StripColour(int(t * 160.0f) + 20);
        BlendPixel(picture, x, y, c, fade * 0.55f);
        BlendPixel(picture, x, y - 1, c, fade * 0.14f);
        BlendPixel(picture, x, y + 1, c, fade * 0.14f);
    }
}

// Fills a rectangle whose left corners are rounded with radius r (antialiased); the
// right side is square, flush with what lies beyond it.
void FillRounded(Picture& picture, int x0, int y0, int x1, int y1, int r, Colour colour, float a)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            float cx = std::clamp(float(x) + 0.5f, float(x0 + r), float(x1));
            float cy = std::clamp(float(y) + 0.5f, float(y0 + r), float(y1 - r));
            float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            float cover = std::clamp(float(r) - d + 0.5f, 0.0f, 1.0f);
            BlendPixel(picture, x, y, colour, cover * a);
        }
}

void PaintMenu(Picture& bg)
{
    // The panel: its right side opens into the backdrop, where the rows point.
    const int top = ZoneTop - 10, bottom = ZoneTop + TrackCount * ZoneStep + 8;
    FillRounded(bg, 8, top, ZoneRight, bottom, 6, Edge, 1.0f);
    FillRounded(bg, 9, top + 1, ZoneRight, bottom - 1, 5, Panel, 1.0f);
    for (int r = 0; r < TrackCount; r++) {
        const int y0 = ZoneTop + r * ZoneStep;
        Colour tint = StripColour(r * 23);
        // The bar covers exactly the row's zone: what looks like the row is what the
        // cursor map selects.
        for (int x = ZoneLeft; x < ZoneRight; x++) {
            float t = float(x - ZoneLeft) / float(ZoneRight - ZoneLeft);
            Colour c = Mix({30, 38, 76}, {17, 21, 44}, std::pow(t, 0.7f));
            for (int y = y0; y < y0 + ZoneHeight; y++) {
                float shade = y == y0 ? 1.35f : y == y0 + ZoneHeight - 1 ? 0.75f : 1.0f;
                BlendPixel(bg, x, y, {c.r * shade, c.g * shade, c.b * shade}, 1.0f);
            }
        }
        FillRect(bg, ZoneLeft, y0, ZoneLeft + 3, y0 + ZoneHeight, Mix(tint, Panel, 0.35f), 1.0f);
        char number[4];
        snprintf(number, sizeof(number), "%02d", r + 1);
        DrawText(bg, FontCondensedBold, 11, ZoneLeft + 8, y0 + 14, number, Amber);
        DrawText(bg, FontSans, 13, ZoneLeft + 29, y0 + 14, Tracks[r].title, Ink);
    }
    DrawText(bg, FontSansOblique, 10, ZoneLeft, bottom + 18, "click a title to play it", Hint);
}

} // namespace

Picture PaintBackground()
{
    Picture bg = NewPicture(ScreenWidth, ScreenHeight, {0, 0, 0});
    PaintGround(bg, true);
    // The logo band stays nearly black: the logo is added onto it.
    for (int y = 0; y < 88; y++) FillRect(bg, 0, y, ScreenWidth, y + 1, {3, 4, 10}, 0.8f);
    PaintAccentLine(bg, 10, 40, ScreenWidth - 40, 0.7f);
    PaintAccentLine(bg, 88, 8, ScreenWidth - 8, 1.0f);
    // Caption panel: a faint ground and a rule below it, both dark enough for the
    // added caption to read.
    FillRect(bg, ZoneRight, CaptionY, ScreenWidth, CaptionY + CaptionHeight, {10, 12, 28}, 0.7f);
    PaintAccentLine(bg, CaptionY + CaptionHeight + 2, ZoneRight + 6, ScreenWidth - 6, 0.45f);
    PaintMenu(bg);
    return bg;
}

Picture PaintCaption(int row)
{
    // Light on black: black adds nothing. The text starts right of the menu zones,
    // which the caption's left end overlaps.
    Picture caption = NewPicture(CaptionWidth, CaptionHeight, {0, 0, 0});
    const TrackInfo& track = Tracks[row];
    const int x = CaptionMargin;
    char label[40];
    snprintf(label, sizeof(label), "TRACK %02d OF %d", row + 1, TrackCount);
    DrawText(caption, FontCondensedBold, 10, x, 11, label, {255, 190, 100});
    DrawText(caption, FontSansBold, 16, x, 29, track.title, {255, 255, 255});
    std::vector<std::string> lines = WrapText(FontSans, 11, track.about, CaptionWidth - x - 6);
    if (lines.size() > 2) PictureFailure("the note of %s needs %zu lines; two fit", track.musicFile, lines.size());
    for (size_t i = 0; i < lines.size(); i++)
        DrawText(caption, FontSans, 11, x, 44 + 13 * int(i), lines[i], {225, 235, 255});
    return caption;
}

Picture PaintLoading()
{
    Picture picture = NewPicture(ScreenWidth, ScreenHeight, {0, 0, 0});
    PaintGround(picture, false);
    // The title logo as the disk shows it at its first frame: row i in strip colour i.
    Mask shades = PaintLogoShades();
    const int top = 110;
    for (int y = 0; y < LogoHeight; y++) {
        Colour c = StripColour(y);
        for (int x = 0; x < LogoWidth; x++) {
            float g = shades.value[size_t(y) * size_t(LogoWidth) + size_t(x)];
            Colour p = g <= 127.5f ? Colour{c.r * g / 127.0f, c.g * g / 127.0f, c.b * g / 127.0f}
                                   : Mix(c, {255, 255, 255}, (g - 128.0f) / 127.0f);
            Colour under = {picture.rgb[(size_t(top + y) * ScreenWidth + size_t(LogoX + x)) * 3],
                            picture.rgb[(size_t(top + y) * ScreenWidth + size_t(LogoX + x)) * 3 + 1],
                            picture.rgb[(size_t(top + y) * ScreenWidth + size_t(LogoX + x)) * 3 + 2]};
            BlendPixel(picture, LogoX + x, top + y, {under.r + p.r, under.g + p.g, under.b + p.b}, 1.0f);
        }
    }
    PaintAccentLine(picture, top + LogoHeight + 14, 96, ScreenWidth - 96, 1.0f);
    auto centred = [&](FontFace face, int size, int y, const char* text, Colour colour) {
        DrawText(picture, face, size, (ScreenWidth - TextWidth(face, size, text)) / 2, y, text, colour);
    };
    centred(FontSans, 13, top + LogoHeight + 38, "a music disk in eleven tracks", {150, 162, 200});
    centred(FontSans, 20, 262, "loading...", Ink);
    centred(FontSansBold, 15, 292, "click to start", Amber);
    centred(FontSansOblique, 11, 316, "(once loaded, a click anywhere starts the music)", Hint);
    return picture;
}
