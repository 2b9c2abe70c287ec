// playerart.cpp: the art the program carries for the player: the cells of the state it
// shows on screen (frontend/indicatorart.h) and the disk's cover for the desktop's player
// controls.
#include <algorithm>
#include <cmath>
#include <functional>

#include "frontend/indicatorart.h"
#include "tools/makedata/makedata.h"
#include "tools/makedata/pictures/paint.h"

namespace {

// What the indicator adds onto the dark ground: near white, for far more than 7:1.
const Colour IndicatorInk = {236, 240, 255};

// Coverage of a shape given by inside(x, y) over the cell's pixels, from 4 x 4 samples
// a pixel.
typedef std::function<bool(float x, float y)> Shape;
std::vector<float> Cover(int width, int height, const Shape& inside)
{
    std::vector<float> cover(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int hits = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++) hits += inside(float(x) + (float(sx) + 0.5f) / 4, float(y) + (float(sy) + 0.5f) / 4);
            cover[size_t(y) * size_t(width) + size_t(x)] = float(hits) / 16.0f;
        }
    return cover;
}

bool Box(float x, float y, float x0, float y0, float x1, float y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

// Within half the thickness of the segment from (ax, ay) to (bx, by).
bool Stroke(float x, float y, float ax, float ay, float bx, float by, float thickness)
{
    float dx = bx - ax, dy = by - ay;
    float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    float px = ax + t * dx - x, py = ay + t * dy - y;
    return px * px + py * py <= thickness * thickness / 4;
}

bool Triangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy)
{
    auto side = [&](float px, float py, float qx, float qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
    float a = side(ax, ay, bx, by), b = side(bx, by, cx, cy), c = side(cx, cy, ax, ay);
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

// A ring round (7.5, 8.5) from angle `from` to `to` (degrees, y down: clockwise), with
// an arrowhead at its end pointing the way it runs.
bool Arrowed(float x, float y, float from, float to)
{
    const float cx = 7.5f, cy = 8.5f, radius = 4.6f, thickness = 1.7f;
    float dx = x - cx, dy = y - cy;
    float r = std::sqrt(dx * dx + dy * dy);
    float angle = std::atan2(dy, dx) * 180.0f / 3.14159265f;
    if (angle < 0) angle += 360;
    if (std::fabs(r - radius) <= thickness / 2 && angle >= from && angle <= to) return true;
    float end = to * 3.14159265f / 180.0f;
    float ex = cx + radius * std::cos(end), ey = cy + radius * std::sin(end);
    float tx = -std::sin(end), ty = std::cos(end);  // the way the ring runs on
    float nx = std::cos(end), ny = std::sin(end);
    return Triangle(x, y, ex + 3.6f * tx, ey + 3.6f * ty, ex + 2.8f * nx, ey + 2.8f * ny, ex - 2.8f * nx, ey - 2.8f * ny);
}

bool SpeakerBody(float x, float y)
{
    return Box(x, y, 2, 6, 5, 10) || Triangle(x, y, 4.5f, 6, 9, 2.5f, 9, 13.5f) || Triangle(x, y, 4.5f, 6, 9, 13.5f, 4.5f, 10);
}

std::vector<float> CellCover(int cell)
{
    const IndicatorCellShape& shape = IndicatorCells[cell];
    Shape inside;
    switch (cell) {
    case CellPause: inside = [](float x, float y) { return Box(x, y, 4, 3, 7, 13) || Box(x, y, 9, 3, 12, 13); }; break;
    case CellStop: inside = [](float x, float y) { return Box(x, y, 4, 4, 12, 12); }; break;
    case CellSpeaker:
        inside = [](float x, float y) {
            float dx = x - 8, dy = y - 8, r = std::sqrt(dx * dx + dy * dy);
            bool wave = dx > 0 && std::fabs(dy) < dx * 1.3f && (std::fabs(r - 3.6f) < 0.7f || std::fabs(r - 6.4f) < 0.7f);
            return SpeakerBody(x, y) || (wave && x > 9.6f);
        };
        break;
    case CellMuted:
        inside = [](float x, float y) {
            return SpeakerBody(x, y) || Stroke(x, y, 10.5f, 5.5f, 15, 10.5f, 1.5f) || Stroke(x, y, 10.5f, 10.5f, 15, 5.5f, 1.5f);
        };
        break;
    case CellLoopPlaylist: inside = [](float x, float y) { return Arrowed(x, y, 70, 290); }; break;
    case CellLoopNone:
        inside = [](float x, float y) {
            return Box(x, y, 1.5f, 7.1f, 10, 8.9f) || Triangle(x, y, 9, 4, 9, 12, 13, 8) || Box(x, y, 13.4f, 3, 15, 13);
        };
        break;
    case CellLoopTrack:
        inside = [](float x, float y) { return Arrowed(x, y, 70, 290) || Box(x, y, 6.8f, 6.5f, 8.4f, 10.8f); };
        break;
    case CellBarFrame:
        inside = [](float x, float y) { return Box(x, y, 0, 0, 42, 10) && !Box(x, y, 1, 1, 41, 9); };
        break;
    default:  // a step of the bar's fill, one pixel short of its neighbour so that steps show
        inside = [](float x, float y) { return Box(x, y, 0, 0, 1.5f, 6); };
        break;
    }
    return Cover(shape.width, shape.height, inside);
}

void PutPixel(std::vector<uint8_t>& bytes, size_t at, Colour colour, float cover)
{
    // blue, green, red, 0: the program's pixel as it lies in memory
    bytes[at * 4 + 0] = uint8_t(std::lround(colour.b * cover));
    bytes[at * 4 + 1] = uint8_t(std::lround(colour.g * cover));
    bytes[at * 4 + 2] = uint8_t(std::lround(colour.r * cover));
    bytes[at * 4 + 3] = 0;
}

}  // namespace

static std::vector<uint8_t> PaintIndicatorArt()
{
    std::vector<uint8_t> bytes(IndicatorArtPixels * 4);
    for (int cell = 0; cell < IndicatorCellCount; cell++) {
        std::vector<float> cover = CellCover(cell);
        size_t offset = IndicatorCellOffset(cell);
        for (size_t i = 0; i < cover.size(); i++) PutPixel(bytes, offset + i, IndicatorInk, cover[i]);
    }
    return bytes;
}

static Picture PaintCover()
{
    const int size = 512;
    Picture cover = NewPicture(size, size, Ground);
    // The ground darkening downward, the grid's glow rising from the lower half.
    Picture texture = PaintTexture();
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            float fall = float(y) / float(size);
            Colour ground = Mix(Ground, {4, 5, 14}, fall);
            float glow = SmoothStep(0.45f, 1.0f, fall) * 0.85f;
            const float* t = &texture.rgb[(size_t(y / 2 % TextureSize) * TextureSize + size_t(x / 2 % TextureSize)) * 3];
            Colour grid = {t[0], t[1], t[2]};
            BlendPixel(cover, x, y, {ground.r + grid.r * glow, ground.g + grid.g * glow, ground.b + grid.b * glow}, 1.0f);
        }
    // The title logo, each row in the colour strip's colour as on the screen.
    Mask logo = PaintLogoShades();
    const int logoX = (size - logo.width) / 2, logoY = 200;
    for (int y = 0; y < logo.height; y++) {
        Colour row = StripColour(y + 256 * 3 / 8);
        for (int x = 0; x < logo.width; x++) {
            float level = logo.value[size_t(y) * size_t(logo.width) + size_t(x)] / 255.0f;
            BlendPixel(cover, logoX + x, logoY + y, Mix(row, {255, 255, 255}, level * level * 0.5f), level);
        }
    }
    const std::string maker = "A MUSIC DISK BY VOSKAR";
    DrawText(cover, LabelStyle, (size - TextWidth(LabelStyle, maker)) / 2, logoY - 24, maker, Ink);
    const std::string pieces = "ELEVEN PIECES";
    DrawText(cover, LabelStyle, (size - TextWidth(LabelStyle, pieces)) / 2, logoY + logo.height + 30, pieces, Ink);
    return cover;
}

void MakePlayerArt(std::vector<OutputFile>& out)
{
    out.push_back({"indicator.raw", PaintIndicatorArt()});
    Picture cover = PaintCover();
    out.push_back({"cover.jpg", EncodeJpeg(cover.width, cover.height, PictureBytes(cover), 92)});
}
