// screen.cpp: the background with its menu, the captions and the loading picture.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/makedata/pictures/paint.h"

namespace {

const Colour Rim = {44, 54, 98};       // the panel's edge at its top
const Colour RimLow = {26, 31, 62};    // and at its foot
const Colour Rule = {30, 36, 70};      // the hairlines between menu rows
const Colour Numbers = {146, 156, 196}; // the rows' numbers, a step below their titles
const Colour Hint = {128, 138, 178};   // small print: dimmer than any title, still 4.5:1 on the ground as shown
const Colour Maker = {150, 158, 196};  // the maker's line
const Colour CaptionGround = {22, 26, 50};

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
            Colour c = Mix(Ground, {4, 5, 12}, t);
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

// A horizontal line whose colour runs along the strip from azure to rose, fading out
// at both ends.
void PaintAccentLine(Picture& picture, int y, int x0, int x1, float strength)
{
    for (int x = x0; x < x1; x++) {
        float t = float(x - x0) / float(x1 - x0);
        float fade = SmoothStep(0.0f, 0.12f, t) * SmoothStep(1.0f, 0.88f, t) * strength;
        Colour c = StripColour(int(t * float(StripEntryOf(KeyRose))));
        BlendPixel(picture, x, y, c, fade * 0.55f);
        BlendPixel(picture, x, y - 1, c, fade * 0.14f);
        BlendPixel(picture, x, y + 1, c, fade * 0.14f);
    }
}

// How much of pixel (x, y) lies inside the rectangle x0..x1, y0..y1 with corners
// rounded to radius r: 0 to 1, antialiased.
float RoundedCover(int x, int y, float x0, float y0, float x1, float y1, float r)
{
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    float cx = std::clamp(px, x0 + r, x1 - r);
    float cy = std::clamp(py, y0 + r, y1 - r);
    float d = std::hypot(px - cx, py - cy);
    float inside = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
    return std::min({inside, std::clamp(px - x0 + 0.5f, 0.0f, 1.0f), std::clamp(x1 - px + 0.5f, 0.0f, 1.0f),
                     std::clamp(py - y0 + 0.5f, 0.0f, 1.0f), std::clamp(y1 - py + 0.5f, 0.0f, 1.0f)});
}

// A closed panel: a one-pixel rim, lighter at the top as if lit from above, around a
// fill, all four corners rounded; and a soft shadow below it.
void PaintPanel(Picture& picture, int x0, int y0, int x1, int y1, Colour fill)
{
    const float r = 7.0f;
    for (int y = y0 - 6; y < y1 + 8; y++)
        for (int x = x0 - 6; x < x1 + 6; x++) {
            float shadow = RoundedCover(x, y - 3, float(x0) - 3.0f, float(y0) - 3.0f, float(x1) + 3.0f,
                                        float(y1) + 3.0f, r + 3.0f);
            BlendPixel(picture, x, y, {1, 1, 4}, 0.35f * shadow);
        }
    for (int y = y0; y < y1; y++) {
        Colour rim = Mix(Rim, RimLow, SmoothStep(float(y0), float(y0 + 40), float(y)));
        for (int x = x0; x < x1; x++) {
            BlendPixel(picture, x, y, rim, RoundedCover(x, y, float(x0), float(y0), float(x1), float(y1), r));
            BlendPixel(picture, x, y, fill,
                       RoundedCover(x, y, float(x0 + 1), float(y0 + 1), float(x1 - 1), float(y1 - 1), r - 1.0f));
        }
    }
}

void PaintMenu(Picture& bg)
{
    const int top = ZoneTop - 10, bottom = ZoneTop + TrackCount * ZoneStep + 8;
    PaintPanel(bg, PanelLeft, top, PanelRight, bottom, PanelFill);
    for (int r = 0; r < TrackCount; r++) {
        const int y0 = ZoneTop + r * ZoneStep;
        // Every row alike on the panel's own fill, so that none looks chosen (the caption
        // tells which plays); hairlines in the gaps between the zones show where one row
        // ends, fading out toward the zones' ends.
        if (r + 1 < TrackCount)
            for (int x = ZoneLeft; x < ZoneRight; x++) {
                float t = float(x - ZoneLeft) / float(ZoneRight - ZoneLeft);
                BlendPixel(bg, x, y0 + ZoneHeight + 1, Rule, SmoothStep(0.0f, 0.08f, t) * SmoothStep(1.0f, 0.9f, t));
            }
        char number[4];
        snprintf(number, sizeof(number), "%02d", r + 1);
        DrawText(bg, NumberStyle, MenuNumberCentre - TextWidth(NumberStyle, number) / 2, y0 + MenuBaseline, number,
                 Numbers);
        DrawText(bg, MenuStyle, MenuTitleX, y0 + MenuBaseline, Tracks[r].title, Ink);
    }
    DrawText(bg, NoteStyle, ZoneLeft, bottom + 19, "click a title to play it", Hint);
}

// The maker's line, small capitals centred at baseline y.
void PaintMakerLine(Picture& picture, int y)
{
    DrawText(picture, LabelStyle, (picture.width - TextWidth(LabelStyle, MakerLine)) / 2, y, MakerLine, Maker);
}

// The ground the captions are added onto: a little lifted, so that their text, which
// the program fades to half brightness, stands as far from it as it can. It fades out
// into the ground at its right and lower edges.
void PaintCaptionGround(Picture& bg)
{
    const int x0 = PanelRight + 2, y1 = CaptionY + CaptionHeight;
    for (int y = CaptionY - 2; y < y1 + 10; y++)
        for (int x = x0; x < ScreenWidth; x++) {
            float a = SmoothStep(float(x0), float(x0 + 6), float(x)) *
                      SmoothStep(float(ScreenWidth), float(ScreenWidth - 8), float(x)) *
                      SmoothStep(float(CaptionY - 2), float(CaptionY + 1), float(y)) *
                      SmoothStep(float(y1 + 10), float(y1), float(y));
            BlendPixel(bg, x, y, CaptionGround, a);
        }
    // The amber mark of the playing track, as the menu rows carry it, from the top of
    // the caption's capitals to its last line.
    const int markX = CaptionX + CaptionMargin - 10;
    FillRect(bg, markX, CaptionY + 3, markX + 3, CaptionY + CaptionHeight - 3, PaletteColour(KeyAmber), 1.0f);
}

} // namespace

const char* const MakerLine = "A MUSIC DISK BY VOSKAR";

std::string LengthText(double seconds)
{
    long whole = std::lround(seconds);
    char text[32];
    snprintf(text, sizeof(text), "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

Picture PaintBackground()
{
    Picture bg = NewPicture(ScreenWidth, ScreenHeight, {0, 0, 0});
    PaintGround(bg, true);
    // The logo band stays nearly black: the logo is added onto it; the maker's line
    // stands above the logo.
    for (int y = 0; y < 88; y++) FillRect(bg, 0, y, ScreenWidth, y + 1, {3, 4, 10}, 0.8f);
    PaintMakerLine(bg, LogoY - 7);
    PaintAccentLine(bg, 88, 8, ScreenWidth - 8, 1.0f);
    PaintCaptionGround(bg);
    PaintMenu(bg);
    return bg;
}

Picture PaintCaption(int row, double seconds)
{
    // Light on black: black adds nothing. The program fades the caption to about half
    // brightness before adding it, so all of its text is painted white: anything less
    // reads fainter than the menu. The text starts right of the menu panel, which the
    // caption's left end overlaps.
    const Colour white = {255, 255, 255};
    Picture caption = NewPicture(CaptionWidth, CaptionHeight, {0, 0, 0});
    const TrackInfo& track = Tracks[row];
    const int x = CaptionMargin;
    char label[40];
    snprintf(label, sizeof(label), "TRACK %02d OF %d", row + 1, TrackCount);
    DrawText(caption, LabelStyle, x, CaptionLabelBaseline, label, white);
    // The piece's length, at the right end of the label's line.
    const std::string length = LengthText(seconds);
    DrawText(caption, LabelStyle, CaptionWidth - 6 - TextWidth(LabelStyle, length), CaptionLabelBaseline, length,
             white);
    DrawText(caption, TitleStyle, x, CaptionTitleBaseline, track.title, white);
    std::vector<std::string> lines = WrapText(NoteStyle, track.about, CaptionWidth - x - 6);
    if (lines.size() > 2) PictureFailure("the note of %s needs %zu lines; two fit", track.musicFile, lines.size());
    for (size_t i = 0; i < lines.size(); i++)
        DrawText(caption, NoteStyle, x, CaptionNoteBaseline + CaptionNoteStep * int(i), lines[i], white);
    return caption;
}

Picture PaintLoading()
{
    Picture picture = NewPicture(ScreenWidth, ScreenHeight, {0, 0, 0});
    PaintGround(picture, false);
    // The title logo as the disk shows it at its first frame: row i in strip colour i.
    Mask shades = PaintLogoShades();
    const int top = 120;
    for (int y = 0; y < LogoHeight; y++) {
        Colour c = StripColour(y);
        for (int x = 0; x < LogoWidth; x++) {
            float g = shades.value[size_t(y) * size_t(LogoWidth) + size_t(x)];
            Colour p = g <= 127.5f ? Colour{c.r * g / 127.0f, c.g * g / 127.0f, c.b * g / 127.0f}
                                   : Mix(c, {255, 255, 255}, (g - 128.0f) / 127.0f);
            const float* under = &picture.rgb[(size_t(top + y) * ScreenWidth + size_t(LogoX + x)) * 3];
            BlendPixel(picture, LogoX + x, top + y, {under[0] + p.r, under[1] + p.g, under[2] + p.b}, 1.0f);
        }
    }
    PaintAccentLine(picture, top + LogoHeight + 16, 96, ScreenWidth - 96, 1.0f);
    // One message, true while the disk loads and while it waits for the click: a click
    // before it is ready is kept and starts it as soon as it is.
    const char* message = "Click anywhere to start";
    DrawText(picture, MessageStyle, (ScreenWidth - TextWidth(MessageStyle, message)) / 2, top + LogoHeight + 48,
             message, Ink);
    PaintMakerLine(picture, ScreenHeight - 28);
    return picture;
}
