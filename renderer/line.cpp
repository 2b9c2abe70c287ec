// line.cpp: the antialiased line drawer of wireframe meshes. The line is clipped once,
// in 32-bit float, then stepped along its major axis in 16.16 fixed point; each step
// splits the colour between the two pixels that straddle the exact position, through
// rows 0..127 of the fade table.
#include <cmath>
#include <utility>

#include "images/drawtarget.h"
#include "images/pixels.h"
#include "renderer/renderer.h"

// trunc toward zero, saturated at +-2^40 (far beyond any row or column, and small
// enough that a target's worth of fixed-point steps cannot overflow).
static int64_t TruncWide(float v)
{
    const float limit = 1099511627776.0f;
    if (v != v) return 0;
    if (v >= limit) return int64_t(limit);
    if (v <= -limit) return -int64_t(limit);
    return int64_t(v);
}

// The rows a line may write: the target's, narrowed to a band.
struct LineRows {
    int64_t first, end;
};

// Pixel (x, y) takes weight f of its own bytes and 127 - f of the colour's; the top
// byte is kept. Pixels outside the target or the band are skipped.
static void BlendPixel(uint32_t* pixels, int64_t x, int64_t y, uint32_t f, uint32_t colour, const LineRows& rows)
{
    if (x < 0 || x >= TargetWidth || y < rows.first || y >= rows.end) return;
    uint32_t& p = pixels[RowOffsets[y] + x];
    const uint8_t* own = FadeTable + f * 256;
    const uint8_t* col = FadeTable + (127 - f) * 256;
    const uint32_t b = own[p & 255] + col[colour & 255];
    const uint32_t g = own[(p >> 8) & 255] + col[(colour >> 8) & 255];
    const uint32_t r = own[(p >> 16) & 255] + col[(colour >> 16) & 255];
    p = (p & 0xFF000000u) | r << 16 | g << 8 | b;
}

void DrawBlendedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t* pixels)
{
    DrawBlendedLineInRows(x0, y0, x1, y1, colour, pixels, 0, TargetHeight);
}

void DrawBlendedLineInRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t* pixels,
                           int32_t firstRow, int32_t endRow)
{
    const int32_t w = TargetWidth, h = TargetHeight;
    // The line is clipped and stepped over the whole target; the band only filters
    // the pixels it writes.
    const LineRows rows{firstRow > 0 ? firstRow : 0, endRow < h ? endRow : h};
    if (x0 < 1 && x1 < 1) return;
    if (y0 < 1 && y1 < 1) return;
    if (x0 > w - 1 && x1 > w - 1) return;
    if (y0 > h - 1 && y1 > h - 1) return;
    if (x0 == x1 && y0 == y1) {
        // inside: the tests above leave 1..w-1, 1..h-1
        if (y0 >= rows.first && y0 < rows.end) pixels[RowOffsets[y0] + x0] = colour;
        return;
    }

    float fx0 = float(x0), fy0 = float(y0), fx1 = float(x1), fy1 = float(y1);
    const float dx = fx1 - fx0, dy = fy1 - fy0;
    const float right = float(w - 1), bottom = float(h - 1);

    if (fabsf(dx) > fabsf(dy)) {
        // x-major: one column per step, clipped to columns 1..w-1 and rows 1..h-1
        if (fx1 < fx0) {
            std::swap(fx0, fx1);
            std::swap(fy0, fy1);
        }
        float xs = fx0, ys = fy0, xe = fx1, k;
        if (dy == 0.0f) {
            k = 0.0f;
            if (xs < 1.0f) xs = 1.0f;
            if (xe > right) xe = right;
        } else {
            k = dy / dx;
            if (fy0 < 1.0f) {
                xs = fx0 + (1.0f - fy0) / k;
                ys = 1.0f;
            }
            if (fy1 < 1.0f) xe = fx1 + (1.0f - fy1) / k;
            if (xs < 1.0f) {
                ys = ys + k * (1.0f - xs);
                xs = 1.0f;
            }
            if (ys > bottom) {
                xs = xs - (ys - bottom) / k;
                ys = bottom;
            }
            if (fy1 > bottom) xe = xe - (fy1 - bottom) / k;
            if (xs < 1.0f) xs = 1.0f;
            if (xe > right) xe = right;
        }
        int64_t y = TruncWide(ys * 65536.0f);  // 16.16
        const int64_t step = TruncWide(k * 65536.0f);
        int64_t x = TruncWide(xs);
        if (float(x) > xe) return;
        while (float(x) <= xe) {
            const int64_t row = y >> 16;
            const uint32_t f = uint32_t(y >> 9) & 127;  // top seven bits of the row fraction
            BlendPixel(pixels, x, row, f, colour, rows);
            BlendPixel(pixels, x, row + 1, 127 - f, colour, rows);
            y += step;
            x += 1;
        }
    } else {
        // y-major (45 degrees included): one row per step, clipped to columns 0..w-1
        // and rows 0..h-1
        if (fy1 < fy0) {
            std::swap(fx0, fx1);
            std::swap(fy0, fy1);
        }
        float xs = fx0, ys = fy0, ye = fy1, k;
        if (dx == 0.0f) {
            k = 0.0f;
            if (ys < 0.0f) ys = 0.0f;
            if (ye > bottom) ye = bottom;
        } else {
            k = dx / dy;
            if (fx0 < 0.0f) {
                ys = fy0 - fx0 / k;
                xs = 0.0f;
            }
            if (ys < 0.0f) {
                xs = xs - k * ys;
                ys = 0.0f;
            }
            if (fx1 < 0.0f) ye = fy1 - fx1 / k;
            if (xs > right) {
                ys = ys - (xs - right) / k;
                xs = right;
            }
            if (fx1 > right) ye = ye - (fx1 - right) / k;
            if (ys < 0.0f) ys = 0.0f;
            if (ye > bottom) ye = bottom;
        }
        int64_t x = TruncWide(xs * 65536.0f);  // 16.16
        const int64_t step = TruncWide(k * 65536.0f);
        int64_t y = TruncWide(ys);
        if (float(y) > ye) return;
        while (float(y) <= ye) {
            const int64_t col = x >> 16;
            const uint32_t f = uint32_t(x >> 9) & 127;  // top seven bits of the column fraction
            BlendPixel(pixels, col, y, f, colour, rows);
            BlendPixel(pixels, col + 1, y, 127 - f, colour, rows);
            x += step;
            y += 1;
        }
    }
}
