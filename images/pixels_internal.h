// pixels_internal.h: the variants behind the pixel operations of pixels.h. Every
// SIMD loop has a plain twin here that gives the same bytes; tests and benchmarks
// reach each variant through the table PixelPaths, the program through the row of it
// chosen in pixels.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// A blit after clipping against the DrawTarget: rows × run pixels, each row's source,
// alpha and destination start, and how far each advances per row.
struct BlitSpan {
    const uint32_t* src;   // nullptr when clipping for BlitAddFaded
    const uint8_t* alpha;  // nullptr for BlitAdd
    uint32_t* dst;
    int32_t run;           // pixels per row, > 0
    int32_t rows;          // > 0
    ptrdiff_t srcStride;   // pixels (and alpha bytes) per source row: w
    ptrdiff_t dstStride;   // pixels per destination row: TargetWidth
};

// Clips the rectangle (x, y, w, h) against the DrawTarget; false when nothing is drawn.
bool ClipBlit(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, const uint8_t* alpha,
              uint32_t* dst, BlitSpan* span);

void BlitAddSpanScalar(const BlitSpan& span);
void BlitAddSpanSse2(const BlitSpan& span);
void BlitAddSpanAvx2(const BlitSpan& span);
void BlitAlphaAddSpanScalar(const BlitSpan& span);
void BlitAlphaAddSpanSse2(const BlitSpan& span);
void BlitAlphaAddSpanAvx2(const BlitSpan& span);

// BlitAddFaded after clipping: rows × run pixels, each row's grey levels, colour and
// destination start.
struct FadedSpan {
    const uint8_t* shade;      // grey levels, one byte a pixel
    const uint32_t* colours;   // one a row, advancing by one per row
    uint32_t* dst;
    int32_t run;               // pixels per row, > 0
    int32_t rows;              // > 0
    ptrdiff_t shadeStride;     // bytes per shade row: w
    ptrdiff_t dstStride;       // pixels per destination row: TargetWidth
};

// One row of BlitAddFaded through FadeTable, pixel by pixel: the plain twin's row,
// which the SIMD loops also take for rows shorter than eight pixels and for colours
// whose fade the formula does not give (FadeFollowsFormula).
void BlitAddFadedRowScalar(const uint8_t* shade, uint32_t colour, uint32_t* dst, int32_t count);
void BlitAddFadedSpanScalar(const FadedSpan& span);
void BlitAddFadedSpanSse2(const FadedSpan& span);
void BlitAddFadedSpanAvx2(const FadedSpan& span);

// Fading `count` pixels with one FadeTable row.
void FadeSpanScalar(uint32_t* pixels, size_t count, int row);
void FadeSpanSse2(uint32_t* pixels, size_t count, int row);
void FadeSpanAvx2(uint32_t* pixels, size_t count, int row);

// One way through the loops. The program's operations go through the row chosen
// once at start (AVX2 where the processor has it, else SSE2); tests and benchmarks
// go through every row by name.
struct PixelPath {
    const char* name;
    void (*blitAdd)(const BlitSpan& span);
    void (*blitAlphaAdd)(const BlitSpan& span);
    void (*fade)(uint32_t* pixels, size_t count, int row);
    void (*blitAddFaded)(const FadedSpan& span);
    bool needsAvx2;  // usable only where CpuHasAvx2()
};
constexpr int PixelPathCount = 3;
extern const PixelPath PixelPaths[PixelPathCount];  // "scalar" (the plain twins), "sse2", "avx2"

// The operations of pixels.h, clipping included, through one path.
void BlitAddVia(const PixelPath& path, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src,
                uint32_t* dst);
void BlitAlphaAddVia(const PixelPath& path, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src,
                     const uint8_t* alpha, uint32_t* dst);
void FadePixelsVia(const PixelPath& path, uint32_t* pixels, int row);
void BlitAddFadedVia(const PixelPath& path, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* shade,
                     const uint32_t* rowColours, uint32_t* dst);

// The fade of one row as arithmetic, which the SIMD fades compute: the table equals it
// except in at most one column per row (FadeException).
uint8_t FadeFormula(int row, int value);
// The column of `row` where FadeTable differs from FadeFormula, or -1.
int FadeException(int row);
// Whether FadeFormula gives every row of FadeTable for the three colour bytes of
// `colour` (the top byte aside): the SIMD forms of BlitAddFaded compute such a row.
// Of the table BuildFadeTable made; false for every colour until it has run.
bool FadeFollowsFormula(uint32_t colour);

bool CpuHasAvx2();  // asked once; the dispatch and the tests go by it
