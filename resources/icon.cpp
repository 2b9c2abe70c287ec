/*
 * Computes each pixel from its distance to the centre, with no stored picture. IconPixel calls
 * IconArt once at the native size of 32 and averages sixteen calls at other sizes.
 */
#include "resources/icon.h"

#include <cmath>

// The art on its 32-unit grid, centre at (15.5, 15.5).
static uint32_t IconArt(float px, float py)
{
    float dx = px - 15.5f, dy = py - 15.5f;
    float r = std::sqrt(dx * dx + dy * dy);
    if (r < 1.6f) return 0xFFF0F0F0;
    if (r < 6.0f) return (dx + dy < 0) ? 0xFFE8702A : 0xFFC9501C;
    if (r < 15.5f) {
        // Rings two thirds of a unit wide: r = 6 gives 9, odd, a groove; r = 7 gives 10, even.
        int groove = int(r * 1.5f) & 1;
        uint32_t level = groove ? 0x30 : 0x20;
        if (dx < 0 && dy < 0 && r > 9.0f && r < 12.0f) level += 0x50;  // a highlight
        return 0xFF000000u | (level << 16) | (level << 8) | (level + 0x08);
    }
    return 0;
}

uint32_t IconPixel(int x, int y, int size)
{
    if (size == 32) return IconArt(float(x), float(y));
    // average 4 x 4 samples in premultiplied form, so the edge fades out cleanly
    float unit = 32.0f / float(size);
    uint32_t a = 0, r = 0, g = 0, b = 0;
    for (int sy = 0; sy < 4; sy++) {
        for (int sx = 0; sx < 4; sx++) {
            // Grid pixels have their centres at whole coordinates, hence the final - 0.5.
            uint32_t p = IconArt((float(x) + (float(sx) + 0.5f) / 4.0f) * unit - 0.5f,
                                 (float(y) + (float(sy) + 0.5f) / 4.0f) * unit - 0.5f);
            uint32_t pa = p >> 24;
            a += pa;
            r += ((p >> 16) & 0xFF) * pa / 255;
            g += ((p >> 8) & 0xFF) * pa / 255;
            b += (p & 0xFF) * pa / 255;
        }
    }
    if (a == 0) return 0;
    uint32_t alpha = a / 16;
    // Divides the alpha back out; a colour sum never exceeds a, so each result fits its byte.
    return alpha << 24 | (r * 255 / a) << 16 | (g * 255 / a) << 8 | (b * 255 / a);
}
