// pixels.cpp: the fade table, the whole-target copy, clear and fade, the blit
// clipping, the plain versions of every loop, and the choice of SIMD path, made once.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "images/drawtarget.h"
#include "images/pixels.h"
#include "images/pixels_internal.h"
#include "process/process.h"

// Draws and fades 32-bit pixels in a target whose size is set elsewhere. A blit call passes
// through its Via form with the path in Chosen; ClipBlit turns the rectangle into a span of
// visible pixels, and the path's loop works on that span without further bounds checks. FadePixels
// skips the clipping and covers the whole target. BuildFadeTable has to run before the first fade
// or faded blit, because those loops read FadeTable and the records of where it departs from
// FadeFormula.
uint8_t* FadeTable;

// Per row, the one column where the table and FadeFormula differ, -1 for none, or -2
// when more than one does (the SIMD fades then fall back to the table).
static int FadeExceptions[256];
// Per value, whether FadeFormula gives the table's entry in every row.
static bool FadeColumnExact[256];

// Both halves truncate. Value 200 in row 64 gives 12800 / 127 = 100; in row 192, n is 64 and the
// result is 200 + 3520 / 127 = 227.
uint8_t FadeFormula(int row, int value)
{
    if (row < 128) return uint8_t(row * value / 127);
    int n = row - 128;
    return uint8_t(value + (255 - value) * n / 127);
}

// The result can also be -2, so a caller has to rule that out before using it as a column.
int FadeException(int row) { return FadeExceptions[row & 255]; }

// Grey levels vary along a row of pixels, so each colour byte must match in all 256 fade rows, not
// just one.
bool FadeFollowsFormula(uint32_t colour)
{
    return FadeColumnExact[colour & 255] && FadeColumnExact[(colour >> 8) & 255] &&
           FadeColumnExact[(colour >> 16) & 255];
}

void BuildFadeTable()
{
    FadeTable = static_cast<uint8_t*>(malloc(65536));
    if (!FadeTable) FatalError("out of memory for the fade table");
    for (int r = 0; r < 128; r++)
        for (int v = 0; v < 256; v++) FadeTable[r * 256 + v] = uint8_t(r * v / 127);
    // Double precision in exactly this order: the rounding of n * K makes seven
    // entries one below the integer formula, and the table keeps them.
    const double k = 1.0 / 127.0;
    for (int r = 128; r < 256; r++) {
        double n = r - 128;
        double f = 1.0 - n * k;
        for (int v = 0; v < 256; v++) {
            double product = double(255 - v) * f;
            // The cast truncates, so a product a hair above a whole number lowers the entry by
            // one.
            FadeTable[r * 256 + v] = uint8_t(int(255.0 - product));
        }
    }
    for (int v = 0; v < 256; v++) FadeColumnExact[v] = true;
    for (int r = 0; r < 256; r++) {
        FadeExceptions[r] = -1;
        for (int v = 0; v < 256; v++) {
            if (FadeTable[r * 256 + v] == FadeFormula(r, v)) continue;
            // The first mismatch stores its column, the second turns that into -2, and later ones
            // leave it at -2.
            FadeExceptions[r] = FadeExceptions[r] == -1 ? v : -2;
            FadeColumnExact[v] = false;
        }
    }
}

void CopyPixels(const uint32_t* src, uint32_t* dst)
{
    memcpy(dst, src, size_t(TargetPixelCount) * 4);
}

// All 32 bits of value are written, the top byte included.
void ClearPixels(uint32_t* dst, uint32_t value)
{
    std::fill_n(dst, size_t(TargetPixelCount), value);
}

// With x = -3 and w = 10 on a wide enough target, skipX is 3, x0 is 0 and x1 is 7: seven pixels a
// row, starting at source column 3. On false, span is left unwritten.
bool ClipBlit(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, const uint8_t* alpha,
              uint32_t* dst, BlitSpan* span)
{
    // In 64 bits, so x + w cannot wrap.
    int64_t right = int64_t(x) + w;
    int64_t bottom = int64_t(y) + h;
    if (right < 0 || bottom < 0 || x > TargetWidth || y > TargetHeight) return false;
    int64_t skipX = x < 0 ? -int64_t(x) : 0;
    int64_t skipY = y < 0 ? -int64_t(y) : 0;
    int64_t x0 = std::max<int64_t>(x, 0);
    int64_t y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(right, TargetWidth);
    int64_t y1 = std::min<int64_t>(bottom, TargetHeight);
    // Catches what the quick test above lets through: a rectangle that only touches an edge, or a
    // w or h of zero or less.
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return false;
    // Source and alpha share this offset, since both hold w entries per row.
    ptrdiff_t first = ptrdiff_t(skipY * w + skipX);
    span->src = src ? src + first : nullptr;
    span->alpha = alpha ? alpha + first : nullptr;
    span->dst = dst + ptrdiff_t(y0 * TargetWidth + x0);
    span->run = int32_t(x1 - x0);
    span->rows = int32_t(y1 - y0);
    span->srcStride = w;
    span->dstStride = TargetWidth;
    return true;
}

// Each byte is summed on its own, so 200 + 100 stops at 255 and never carries into the next
// channel. The top byte is added too.
static inline uint32_t AddSaturated(uint32_t d, uint32_t s)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((d >> shift) & 255) + ((s >> shift) & 255);
        result |= std::min<uint32_t>(sum, 255) << shift;
    }
    return result;
}

// The shift divides by 256, not 255: a source byte of 200 at alpha 128 adds 100, and 255 at alpha
// 255 adds 254.
static inline uint32_t AddWeighted(uint32_t d, uint32_t s, uint32_t a)
{
    uint32_t result = d & 0xFF000000u;  // the top byte stays
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sum = ((d >> shift) & 255) + ((((s >> shift) & 255) * a) >> 8);
        result |= std::min<uint32_t>(sum, 255) << shift;
    }
    return result;
}

void BlitAddSpanScalar(const BlitSpan& span)
{
    const uint32_t* src = span.src;
    uint32_t* dst = span.dst;
    for (int32_t row = 0; row < span.rows; row++) {
        for (int32_t i = 0; i < span.run; i++) dst[i] = AddSaturated(dst[i], src[i]);
        src += span.srcStride;
        dst += span.dstStride;
    }
}

void BlitAlphaAddSpanScalar(const BlitSpan& span)
{
    const uint32_t* src = span.src;
    const uint8_t* alpha = span.alpha;
    uint32_t* dst = span.dst;
    for (int32_t row = 0; row < span.rows; row++) {
        for (int32_t i = 0; i < span.run; i++) dst[i] = AddWeighted(dst[i], src[i], alpha[i]);
        src += span.srcStride;
        // One alpha byte belongs to each source pixel, so the pixel stride serves as its byte
        // stride.
        alpha += span.srcStride;
        dst += span.dstStride;
    }
}

// Masking the row matches FadeException, so every path picks the same table row. The SIMD loops
// hand their leftover pixels here, and a count of zero does nothing.
void FadeSpanScalar(uint32_t* pixels, size_t count, int row)
{
    const uint8_t* table = FadeTable + (row & 255) * 256;
    for (size_t i = 0; i < count; i++) {
        uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF000000u) | uint32_t(table[(p >> 16) & 255]) << 16 |
                    uint32_t(table[(p >> 8) & 255]) << 8 | table[p & 255];
    }
}

void BlitAddFadedRowScalar(const uint8_t* shade, uint32_t colour, uint32_t* dst, int32_t count)
{
    const uint32_t red = (colour >> 16) & 255, green = (colour >> 8) & 255, blue = colour & 255;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* fade = FadeTable + shade[i] * 256;
        // The added colour has a zero top byte, which keeps that of dst unchanged.
        dst[i] = AddSaturated(dst[i], uint32_t(fade[red]) << 16 | uint32_t(fade[green]) << 8 | fade[blue]);
    }
}

void BlitAddFadedSpanScalar(const FadedSpan& span)
{
    for (int32_t row = 0; row < span.rows; row++)
        BlitAddFadedRowScalar(span.shade + row * span.shadeStride, span.colours[row], span.dst + row * span.dstStride,
                              span.run);
}

bool CpuHasAvx2()
{
    static const bool has = [] {
        // Chosen calls this during static initialization, when the compiler runtime may not have
        // detected the processor's features yet.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

const PixelPath PixelPaths[PixelPathCount] = {
    {"scalar", BlitAddSpanScalar, BlitAlphaAddSpanScalar, FadeSpanScalar, BlitAddFadedSpanScalar, false},
    {"sse2", BlitAddSpanSse2, BlitAlphaAddSpanSse2, FadeSpanSse2, BlitAddFadedSpanSse2, false},
    {"avx2", BlitAddSpanAvx2, BlitAlphaAddSpanAvx2, FadeSpanAvx2, BlitAddFadedSpanAvx2, true},
};

// SSE2 is always there on x86-64; AVX2 when the processor has it.
static const PixelPath& Chosen = PixelPaths[CpuHasAvx2() ? 2 : 1];

void BlitAddVia(const PixelPath& path, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src,
                uint32_t* dst)
{
    BlitSpan span;
    // The span holds values only after ClipBlit returns true, so the loop must stay behind this
    // test.
    if (ClipBlit(x, y, w, h, src, nullptr, dst, &span)) path.blitAdd(span);
}

void BlitAlphaAddVia(const PixelPath& path, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src,
                     const uint8_t* alpha, uint32_t* dst)
{
    BlitSpan span;
    if (ClipBlit(x, y, w, h, src, alpha, dst, &span)) path.blitAlphaAdd(span);
}

void FadePixelsVia(const PixelPath& path, uint32_t* pixels, int row) { path.fade(pixels, TargetPixelCount, row); }

// The shade plane travels through ClipBlit in the alpha slot, as it also has one byte per source
// pixel.
void BlitAddFadedVia(const PixelPath& path, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* shade,
                     const uint32_t* rowColours, uint32_t* dst)
{
    BlitSpan clipped;
    if (!ClipBlit(x, y, w, h, nullptr, shade, dst, &clipped)) return;
    // Rows cut off above the target must drop their colours as well: y = -3 starts at
    // rowColours[3]. Clipping on the left needs no such step, as a colour holds for its whole row.
    FadedSpan span = {clipped.alpha, rowColours + (y < 0 ? -int64_t(y) : 0), clipped.dst, clipped.run, clipped.rows,
                      clipped.srcStride, clipped.dstStride};
    path.blitAddFaded(span);
}

void BlitAdd(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, uint32_t* dst)
{
    BlitAddVia(Chosen, x, y, w, h, src, dst);
}

void BlitAlphaAdd(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src,
                  const uint8_t* alpha, uint32_t* dst)
{
    BlitAlphaAddVia(Chosen, x, y, w, h, src, alpha, dst);
}

void FadePixels(uint32_t* pixels, int row) { FadePixelsVia(Chosen, pixels, row); }

void BlitAddFaded(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* shade, const uint32_t* rowColours,
                  uint32_t* dst)
{
    BlitAddFadedVia(Chosen, x, y, w, h, shade, rowColours, dst);
}
