// logo.cpp: the title logo's grey levels.
#include <algorithm>
#include <cmath>

#include "tools/makedata/pictures/paint.h"

namespace {

// Two-pass chamfer distance (weights 3 and 4, so a step costs 1 pixel straight and
// 4/3 diagonally) from every pixel to the nearest pixel where inside differs from
// want; pixels that already differ get 0. Result in pixels.
std::vector<float> ChamferDistance(const std::vector<uint8_t>& inside, int width, int height, uint8_t want)
{
    const int far = 1 << 28;
    std::vector<int> d(inside.size());
    for (size_t i = 0; i < d.size(); i++) d[i] = inside[i] == want ? far : 0;
    auto at = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= width || y >= height) return want ? 0 : far;
        return d[size_t(y) * size_t(width) + size_t(x)];
    };
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int& v = d[size_t(y) * size_t(width) + size_t(x)];
            v = std::min({v, at(x - 1, y) + 3, at(x - 1, y - 1) + 4, at(x, y - 1) + 3, at(x + 1, y - 1) + 4});
        }
    for (int y = height - 1; y >= 0; y--)
        for (int x = width - 1; x >= 0; x--) {
            int& v = d[size_t(y) * size_t(width) + size_t(x)];
            v = std::min({v, at(x + 1, y) + 3, at(x + 1, y + 1) + 4, at(x, y + 1) + 3, at(x - 1, y + 1) + 4});
        }
    std::vector<float> out(d.size());
    for (size_t i = 0; i < d.size(); i++) out[i] = float(d[i]) / 3.0f;
    return out;
}

} // namespace

Mask PaintLogoShades()
{
    // Painted four times larger in each direction, then averaged down: smooth edges
    // and bevels without a separate antialiasing pass.
    const int scale = 4;
    const int w = LogoWidth * scale;
    const int h = LogoHeight * scale;
    // Inter Black, a little spaced: lettering for the band, outside the text's type scale.
    const char* word = "PLENROW";
    const float capHeight = 0.727f; // of the em, Inter
    auto style = [](int size) { return TypeStyle{WeightBlack, size, 0.045f * float(size)}; };
    int size = 96 * scale;
    while (size > 8 && (TextWidth(style(size), word) > w - 24 * scale ||
                        float(size) * capHeight > float(h - 12 * scale)))
        size--;
    int textWidth = TextWidth(style(size), word);
    Mask cover;
    cover.width = w;
    cover.height = h;
    cover.value.assign(size_t(w) * size_t(h), 0.0f);
    int baseline = (h + int(float(size) * capHeight)) / 2;
    DrawTextMask(cover, style(size), (w - textWidth) / 2, baseline, word);

    std::vector<uint8_t> inside(cover.value.size());
    for (size_t i = 0; i < inside.size(); i++) inside[i] = cover.value[i] >= 0.5f;
    std::vector<float> in = ChamferDistance(inside, w, h, 1);
    std::vector<float> out = ChamferDistance(inside, w, h, 0);

    // Height field: a bevel rising over bevelWidth pixels (of the final size) from the
    // letter's edge to its flat face, lit from the upper left.
    const float bevelWidth = 3.5f;
    std::vector<float> height(in.size());
    for (size_t i = 0; i < height.size(); i++) {
        float t = std::min(in[i] / float(scale) / bevelWidth, 1.0f);
        height[i] = bevelWidth * (1.0f - (1.0f - t) * (1.0f - t));
    }
    const float lx = -0.55f, ly = -0.7f, lz = 0.6f;
    const float light = std::sqrt(lx * lx + ly * ly + lz * lz);
    const float flat = lz / light;
    int capTop = baseline - int(float(size) * capHeight);

    std::vector<float> fine(in.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t i = size_t(y) * size_t(w) + size_t(x);
            if (!inside[i]) {
                // A faint halo around the letters: it takes the row's colour, dimmed.
                float d = out[i] / float(scale);
                fine[i] = 34.0f * std::exp(-d / 2.2f);
                continue;
            }
            auto hAt = [&](int px, int py) {
                px = std::clamp(px, 0, w - 1);
                py = std::clamp(py, 0, h - 1);
                return height[size_t(py) * size_t(w) + size_t(px)];
            };
            // Slopes per final pixel: the height is in final pixels, the step is 2 fine ones.
            float dx = (hAt(x + 1, y) - hAt(x - 1, y)) * float(scale) / 2.0f;
            float dy = (hAt(x, y + 1) - hAt(x, y - 1)) * float(scale) / 2.0f;
            float nl = std::sqrt(dx * dx + dy * dy + 1.0f);
            float lambert = (-dx * lx - dy * ly + lz) / (nl * light);
            // The flat face runs from a lighter top to a darker foot, a little above 128:
            // the strip's colour shows with some white in it, so that even its darkest
            // colours (indigo, violet) read against the black band at 4.5:1 or more.
            float v = std::clamp(float(y - capTop) / float(baseline - capTop), 0.0f, 1.0f);
            float base = 154.0f - 24.0f * v;
            float shade;
            if (lambert >= flat)
                shade = base + (255.0f - base) *
                                   std::pow(std::min((lambert - flat) / (0.75f * (1.0f - flat)), 1.0f), 0.7f);
            else
                shade = base * std::max(lambert, 0.0f) / flat;
            fine[i] = std::max(shade, 18.0f);
        }

    Mask shades;
    shades.width = LogoWidth;
    shades.height = LogoHeight;
    shades.value.assign(size_t(LogoWidth) * size_t(LogoHeight), 0.0f);
    for (int y = 0; y < LogoHeight; y++)
        for (int x = 0; x < LogoWidth; x++) {
            float sum = 0.0f;
            for (int sy = 0; sy < scale; sy++)
                for (int sx = 0; sx < scale; sx++)
                    sum += fine[size_t(y * scale + sy) * size_t(w) + size_t(x * scale + sx)];
            shades.value[size_t(y) * size_t(LogoWidth) + size_t(x)] = sum / float(scale * scale);
        }
    return shades;
}
