// backdrop.cpp: the texture of the backdrop grid and the weights it is blended with.
#include <algorithm>
#include <cmath>

#include "tools/makedata/pictures/paint.h"

Picture PaintTexture()
{
    // Every term has a whole number of periods across the 256 texels, so the texture
    // wraps without a seam in both directions.
    const float tau = 6.28318530718f;
    const int cell = 32; // eight glowing cells across the texture
    Picture texture = NewPicture(TextureSize, TextureSize, {0, 0, 0});
    for (int y = 0; y < TextureSize; y++)
        for (int x = 0; x < TextureSize; x++) {
            float u = (float(x) + 0.5f) / float(TextureSize);
            float v = (float(y) + 0.5f) / float(TextureSize);
            float plasma = 0.5f + 0.25f * (std::sin(tau * 2.0f * u + 1.3f * std::sin(tau * v)) +
                                           std::sin(tau * 3.0f * v + 1.1f * std::cos(tau * 2.0f * u)));
            float swirl = 0.5f + 0.5f * std::sin(tau * (u + v) + 2.0f * std::sin(tau * (u - v)));
            Colour hue = StripColour(int(plasma * 255.0f + swirl * 64.0f));
            float fx = std::fmod(float(x) + 0.5f, float(cell));
            float fy = std::fmod(float(y) + 0.5f, float(cell));
            float dx = std::min(fx, float(cell) - fx) - 0.5f;
            float dy = std::min(fy, float(cell) - fy) - 0.5f;
            float d = std::min(dx, dy);
            float line = std::exp(-(d * d) / 1.4f) + 0.35f * std::exp(-(d * d) / 18.0f);
            float node = std::exp(-(dx * dx + dy * dy) / 10.0f);
            // Inside a cell: a dim tile, a little brighter toward its middle.
            float mid = std::sin(tau * fx / float(cell) * 0.5f) * std::sin(tau * fy / float(cell) * 0.5f);
            float tile = 0.16f + 0.14f * plasma + 0.10f * mid;
            Colour c = {hue.r * tile, hue.g * tile, hue.b * tile};
            Colour glow = Mix(hue, {255, 255, 255}, 0.35f);
            c.r += glow.r * line * 0.7f + 255.0f * node * 0.5f;
            c.g += glow.g * line * 0.7f + 255.0f * node * 0.5f;
            c.b += glow.b * line * 0.7f + 255.0f * node * 0.5f;
            BlendPixel(texture, x, y, c, 1.0f);
        }
    return texture;
}

std::vector<uint8_t> PaintAlpha()
{
    // Nothing under the caption (the top 64 rows) and little beside the menu, rising to
    // most of the grid toward the lower right corner.
    std::vector<uint8_t> alpha(size_t(BackdropWidth) * size_t(BackdropHeight));
    for (int y = 0; y < BackdropHeight; y++)
        for (int x = 0; x < BackdropWidth; x++) {
            float fx = SmoothStep(6.0f, 150.0f, float(x));
            float fy = SmoothStep(CaptionY + CaptionHeight - BackdropY + 2.0f, 190.0f, float(y));
            float a = 236.0f * std::pow(fx * fy, 0.8f);
            alpha[size_t(y) * size_t(BackdropWidth) + size_t(x)] = uint8_t(std::lround(a));
        }
    return alpha;
}
