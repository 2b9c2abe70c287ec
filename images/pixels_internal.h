// pixels_internal.h: the variants behind the pixel operations of pixels.h. Every
// SIMD loop has a plain twin here that gives the same bytes; tests and benchmarks
// call each variant by name, the program goes through the dispatch in pixels.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// A blit after clipping against the DrawTarget: rows × run pixels, each row's source,
// alpha and destination start, and how far each advances per row.
struct BlitSpan {
    const uint32_t* src;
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

// Fading `count` pixels with one FadeTable row.
void FadeSpanScalar(uint32_t* pixels, size_t count, int row);
void FadeSpanSse2(uint32_t* pixels, size_t count, int row);
void FadeSpanAvx2(uint32_t* pixels, size_t count, int row);

// The whole operations with the clipping of pixels.h, one per variant.
void BlitAddScalar(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, uint32_t* dst);
void BlitAddSse2(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, uint32_t* dst);
void BlitAddAvx2(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, uint32_t* dst);
void BlitAlphaAddScalar(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src,
                        const uint8_t* alpha, uint32_t* dst);
void BlitAlphaAddSse2(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src,
                      const uint8_t* alpha, uint32_t* dst);
void BlitAlphaAddAvx2(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src,
                      const uint8_t* alpha, uint32_t* dst);
void FadePixelsScalar(uint32_t* pixels, int row);
void FadePixelsSse2(uint32_t* pixels, int row);
void FadePixelsAvx2(uint32_t* pixels, int row);

// The fade of one row as arithmetic, which the SIMD fades compute: the table equals it
// except in at most one column per row (FadeException).
uint8_t FadeFormula(int row, int value);
// The column of `row` where FadeTable differs from FadeFormula, or -1.
int FadeException(int row);

bool CpuHasAvx2();  // asked once; the dispatch and the tests go by it
