// canvas.cpp: the float canvas the pictures are painted on.
#include <algorithm>
#include <cmath>

#include "tools/makedata/pictures/paint.h"

// Pictures are painted as three interleaved floats per pixel, row by row, with blending that
// neither rounds nor limits the values; PictureBytes turns the finished canvas into bytes.
Picture NewPicture(int width, int height, Colour fill)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
        picture.rgb[i] = fill.r;
        picture.rgb[i + 1] = fill.g;
        picture.rgb[i + 2] = fill.b;
    }
    return picture;
}

void BlendPixel(Picture& picture, int x, int y, Colour colour, float a)
{
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height || a <= 0.0f) return;
    if (a > 1.0f) a = 1.0f;
    float* p = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
    p[0] += (colour.r - p[0]) * a;
    p[1] += (colour.g - p[1]) * a;
    p[2] += (colour.b - p[2]) * a;
}

void FillRect(Picture& picture, int x0, int y0, int x1, int y1, Colour colour, float a)
{
    // The right and bottom edges are exclusive, so a rectangle wholly outside the canvas leaves
    // the loops empty.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, picture.width);
    y1 = std::min(y1, picture.height);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) BlendPixel(picture, x, y, colour, a);
}

std::vector<uint8_t> PictureBytes(const Picture& picture)
{
    std::vector<uint8_t> bytes(picture.rgb.size());
    for (size_t i = 0; i < bytes.size(); i++) {
        float v = std::round(picture.rgb[i]);
        // Clamping must come before the cast, as converting an out-of-range float to uint8_t is
        // undefined.
        bytes[i] = uint8_t(std::clamp(v, 0.0f, 255.0f));
    }
    return bytes;
}

Colour Mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The edges must differ, or the division is by zero; edge0 above edge1 gives a falling ramp. A
// quarter of the way yields 0.15625.
float SmoothStep(float edge0, float edge1, float x)
{
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
