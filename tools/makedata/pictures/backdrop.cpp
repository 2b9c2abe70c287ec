// backdrop.cpp: the texture of the backdrop grid and the weights it is blended with.
#include <algorithm>
#include <cmath>

#include "tools/makedata/pictures/paint.h"

Picture PaintTexture()
{
    // Every term has a whole number of periods across the 256 texels, so the texture
    // wraps without a seam in both directions.
    const float tau = 6.28318530718f;
    const int cell = 32; // eight cells across the texture
    const Colour amber = PaletteColour(KeyAmber), cream = PaletteColour(KeyCream);
    const Colour indigo = PaletteColour(KeyIndigo), violet = PaletteColour(KeyViolet);
    Picture texture = NewPicture(TextureSize, TextureSize, {0, 0, 0});
    for (int y = 0; y < TextureSize; y++)
        for (int x = 0; x < TextureSize; x++) {
            float u = (float(x) + 0.5f) / float(TextureSize);
            float v = (float(y) + 0.5f) / float(TextureSize);
            // A slow wave across the grid, 0 to 1: it moves the lines along the strip
            // from indigo through azure to ice, and the tiles from violet to indigo.
            float wave = 0.5f + 0.25f * (std::sin(tau * u + 1.3f * std::sin(tau * v)) +
                                         std::sin(tau * 2.0f * v + 1.1f * std::cos(tau * u)));
            Colour lineHue = StripColour(StripEntryOf(KeyIndigo) + int(wave * 96.0f));
            float fx = std::fmod(float(x) + 0.5f, float(cell));
            float fy = std::fmod(float(y) + 0.5f, float(cell));
            float dx = std::min(fx, float(cell) - fx) - 0.5f;
            float dy = std::min(fy, float(cell) - fy) - 0.5f;
            float d = std::min(dx, dy);
            float line = std::exp(-(d * d) / 1.2f) + 0.3f * std::exp(-(d * d) / 16.0f);
            float node = std::exp(-(dx * dx + dy * dy) / 9.0f);
            float halo = std::exp(-(dx * dx + dy * dy) / 60.0f);
            // Inside a cell: a deep tile, a little brighter toward its middle.
            float mid = std::sin(tau * fx / float(cell) * 0.5f) * std::sin(tau * fy / float(cell) * 0.5f);
            Colour tile = Mix(violet, indigo, SmoothStep(0.2f, 0.8f, wave));
            float tileLevel = 0.12f + 0.10f * mid;
            Colour c = {tile.r * tileLevel, tile.g * tileLevel, tile.b * tileLevel};
            Colour glow = Mix(lineHue, {255, 255, 255}, 0.2f);
            Colour spark = Mix(amber, cream, node);
            float lineLevel = line * 0.75f * (1.0f - node);
            c.r += glow.r * lineLevel + spark.r * (0.35f * halo + 0.8f * node);
            c.g += glow.g * lineLevel + spark.g * (0.35f * halo + 0.8f * node);
            c.b += glow.b * lineLevel + spark.b * (0.35f * halo + 0.8f * node);
            BlendPixel(texture, x, y, c, 1.0f);
        }
    return texture;
}

std::vector<uint8_t> PaintAlpha()
{
    // Nothing under the caption (the top rows) nor over the menu panel's right edge,
    // little beside the panel, rising to most of the grid toward the lower right corner.
    std::vector<uint8_t> alpha(size_t(BackdropWidth) * size_t(BackdropHeight));
    for (int y = 0; y < BackdropHeight; y++)
        for (int x = 0; x < BackdropWidth; x++) {
            float fx = SmoothStep(float(PanelRight - BackdropX + 2), 160.0f, float(x));
            float fy = SmoothStep(CaptionY + CaptionHeight - BackdropY + 2.0f, 190.0f, float(y));
            float a = 236.0f * std::pow(fx * fy, 0.8f);
            alpha[size_t(y) * size_t(BackdropWidth) + size_t(x)] = uint8_t(std::lround(a));
        }
    return alpha;
}
