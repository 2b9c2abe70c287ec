// palette.cpp: the disk's one palette and the colour strip that runs through it.
#include <algorithm>

#include "tools/makedata/pictures/paint.h"

namespace {

// Cool blues through a pale cream to the amber of the menu and on through coral and
// rose to violet: the hues of the navy ground and its amber accent, with no green,
// so whatever the strip and the texture show belongs to the same screen.
const Colour Keys[KeyCount] = {
    {62, 132, 255},  // azure
    {150, 212, 255}, // ice
    {255, 232, 196}, // cream
    {250, 176, 74},  // amber
    {246, 112, 88},  // coral
    {214, 72, 138},  // rose
    {138, 84, 232},  // violet
    {72, 82, 224},   // indigo
};

} // namespace

Colour PaletteColour(PaletteKey key) { return Keys[key]; }

Colour StripColour(int entry)
{
    // A closed Catmull-Rom spline through the keys: smooth everywhere, and entry 255
    // flows into entry 0 like any other neighbour.
    float position = float(entry & 255) * float(KeyCount) / 256.0f;
    int k = int(position);
    float t = position - float(k);
    const Colour& p0 = Keys[(k + KeyCount - 1) % KeyCount];
    const Colour& p1 = Keys[k % KeyCount];
    const Colour& p2 = Keys[(k + 1) % KeyCount];
    const Colour& p3 = Keys[(k + 2) % KeyCount];
    auto spline = [t](float a, float b, float c, float d) {
        float v = 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t * t +
                          (3.0f * b - a - 3.0f * c + d) * t * t * t);
        return std::clamp(v, 0.0f, 255.0f);
    };
    return {spline(p0.r, p1.r, p2.r, p3.r), spline(p0.g, p1.g, p2.g, p3.g),
            spline(p0.b, p1.b, p2.b, p3.b)};
}

Picture PaintStrip()
{
    Picture strip = NewPicture(256, 2, {0, 0, 0});
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 256; x++) BlendPixel(strip, x, y, StripColour(x), 1.0f);
    return strip;
}
