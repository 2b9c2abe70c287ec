// raster_internal.h: the scan converter that the three rasterizers share, and the ways
// through it. The scan converter is a template over the span fill, so that each fill is
// built into its own copy of it: the plain fills in raster.cpp, the SSE2 and AVX2 fills
// (each built for its instruction set) in raster_simd.cpp. Every SIMD fill gives the
// same bytes as its plain twin; tests and benchmarks reach each way through the table
// RasterPaths, the rasterizers through the row of it chosen once in raster.cpp.
#pragma once

#include <cstdint>
#include <utility>

#include "images/drawtarget.h"
#include "renderer/renderer.h"

constexpr int MaxAttributes = 4;  // texture u, v; environment u, v

struct Corner {
    int32_t x, y;
    int32_t attr[MaxAttributes];  // in texels
};

// One way through the three rasterizers: the corners in any order, as renderer.h takes
// them, drawn into target rows firstRow..endRow - 1 only (0 and TargetHeight for all).
using TriangleFill = void (*)(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels,
                              int32_t firstRow, int32_t endRow);
struct RasterPath {
    const char* name;
    TriangleFill textured;
    TriangleFill blended;
    TriangleFill lit;
    bool needsAvx2;  // usable only where CpuHasAvx2()
};
constexpr int RasterPathCount = 3;
// "scalar" (the plain fills, pixel by pixel as written), "sse2", "avx2". The
// rasterizers take AVX2 where the processor has it, else SSE2, which every x86-64
// processor has.
extern const RasterPath RasterPaths[RasterPathCount];
const RasterPath& ChosenRasterPath();  // the row of RasterPaths the rasterizers take

void TexturedTriangleSse2(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels, int32_t firstRow,
                          int32_t endRow);
void BlendedTriangleSse2(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels, int32_t firstRow,
                         int32_t endRow);
void LitTriangleSse2(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels, int32_t firstRow,
                     int32_t endRow);
void TexturedTriangleAvx2(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels, int32_t firstRow,
                          int32_t endRow);
void BlendedTriangleAvx2(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels, int32_t firstRow,
                         int32_t endRow);
void LitTriangleAvx2(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels, int32_t firstRow,
                     int32_t endRow);

// The rasterizers of renderer.h through one path.
void DrawTexturedTriangleVia(const RasterPath& path, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2, int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                             const uint32_t* texture, uint32_t* pixels);
void DrawBlendedTriangleVia(const RasterPath& path, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2, int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                            const uint32_t* texture, uint32_t* pixels);
void DrawLitTriangleVia(const RasterPath& path, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                        int32_t eu0, int32_t ev0, int32_t eu1, int32_t ev1, int32_t eu2, int32_t ev2,
                        const uint32_t* texture, uint32_t* pixels);

namespace {

inline int32_t ClampRow(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// An edge from p down to q (p.y < q.y), stepped a row at a time: its column and first N
// attributes in 16.16. Fixed-point values are carried in 64 bits, so that the value at
// row r is exactly p's plus (r - p.y) steps wherever the stepping starts (corners far
// off the target cannot overflow: |step| * (r - p.y) never exceeds the edge's span).
template <int N>
struct Edge {
    int64_t x, stepX;
    int64_t value[MaxAttributes], step[MaxAttributes];
};

// n / d truncated toward zero, for |n| < 2^48 and d > 0, through a division in double,
// which takes a fraction of the integer division's time. Both are exact in double; a
// quotient that is not a whole number lies at least 1/d from one, and the rounded
// quotient lies within |n / d| * 2^-53 < 2^-5 / d of the true one, so it truncates to
// the same whole number.
__attribute__((always_inline)) inline int64_t DivideTruncated(int64_t n, int64_t d)
{
    return int64_t(double(n) / double(d));
}

// The edge from p to q, at row p.y: its steps are the one division of each value
// (differences of 32-bit values times 65536, below 2^48).
template <int N>
__attribute__((always_inline)) inline Edge<N> EdgeFrom(const Corner& p, const Corner& q)
{
    Edge<N> e;
    const int64_t dy = int64_t(q.y) - p.y;
    // the division truncates toward zero, so |step| * dy never exceeds the span
    e.stepX = DivideTruncated(int64_t(q.x) * 65536 - int64_t(p.x) * 65536, dy);
    e.x = int64_t(p.x) * 65536;
    for (int k = 0; k < N; k++) {
        e.step[k] = DivideTruncated(int64_t(q.attr[k]) * 65536 - int64_t(p.attr[k]) * 65536, dy);
        e.value[k] = int64_t(p.attr[k]) * 65536;
    }
    return e;
}

// The edge `rows` rows further down.
template <int N>
__attribute__((always_inline)) inline Edge<N> Advanced(Edge<N> e, int64_t rows)
{
    e.x += e.stepX * rows;
    for (int k = 0; k < N; k++) e.value[k] += e.step[k] * rows;
    return e;
}

template <int N>
__attribute__((always_inline)) inline void StepEdge(Edge<N>* e)
{
    e->x += e->stepX;
    for (int k = 0; k < N; k++) e->value[k] += e->step[k];
}

// The spans of rows from..to - 1 between the long edge and one short edge, both at row
// `from`; the long edge is left at row `to`.
template <int N, class Fill>
__attribute__((always_inline)) inline void FillRows(Edge<N>* longEdge, Edge<N> shortEdge, int32_t from, int32_t to,
                                                    const uint32_t* grad, const Fill& fill, uint32_t* pixels,
                                                    const int32_t* rowOffsets, int32_t w)
{
    for (int32_t r = from; r < to; r++) {
        const int32_t longColumn = int32_t(longEdge->x >> 16), shortColumn = int32_t(shortEdge.x >> 16);
        const bool longLeft = shortColumn >= longColumn;
        int32_t left = longLeft ? longColumn : shortColumn;
        int32_t right = longLeft ? shortColumn : longColumn;
        if (right > w) right = w;
        if (left < right && right > 0) {  // else no pixel, also once left is clipped to 0
            uint32_t attr[MaxAttributes];
            for (int k = 0; k < N; k++) attr[k] = uint32_t(longLeft ? longEdge->value[k] : shortEdge.value[k]);
            if (left < 0) {
                // advance to column 0; the product wraps like the 32-bit stepping it stands for
                for (int k = 0; k < N; k++) attr[k] += uint32_t(uint64_t(-int64_t(left)) * grad[k]);
                left = 0;
            }
            fill(pixels + rowOffsets[r] + left, right - left, attr);
        }
        StepEdge(longEdge);
        StepEdge(&shortEdge);
    }
}

// The scan converter, over N attributes per corner. Fill is made once per triangle from
// the horizontal gradients (16.16 per pixel to the right, modulo 2^32) and the texture,
// then called for each span as fill(first pixel, pixel count > 0, attributes at the
// first pixel). Built into the function that calls it, so that the fill is built for
// that function's instruction set. Only rows firstRow..endRow - 1 are filled; the edges
// and gradients are those of the whole target, so that a triangle drawn in bands of
// rows writes the bytes it writes whole. The edges are stepped along with the rows, in
// registers: rows above mid's take the short edge from top, the others (mid's too)
// the short edge from mid, where mid and bottom differ.
template <int N, class Fill>
__attribute__((always_inline)) inline void Rasterize(Corner c0, Corner c1, Corner c2, const uint32_t* texture,
                                                     uint32_t* pixels, int32_t firstRow, int32_t endRow)
{
    const int32_t w = TargetWidth;
    // Taller targets are cut at row 1198.
    const int32_t h = TargetHeight < EdgeTableRows - 1 ? TargetHeight : EdgeTableRows - 1;
    if (w <= 0 || h <= 0 || !texture) return;

    if (c2.y < c0.y) std::swap(c0, c2);
    if (c1.y < c0.y) std::swap(c0, c1);
    if (c2.y < c1.y) std::swap(c1, c2);
    const Corner& top = c0;
    const Corner& mid = c1;
    const Corner& bottom = c2;
    if (top.y == bottom.y) return;
    const int32_t yT = ClampRow(top.y, 0, h), yM = ClampRow(mid.y, 0, h), yB = ClampRow(bottom.y, 0, h);
    if (yT >= yB) return;  // no row of the target is crossed
    const int32_t rowFrom = yT > firstRow ? yT : firstRow, rowTo = yB < endRow ? yB : endRow;
    if (rowFrom >= rowTo) return;  // no row of the band is crossed

    // In position-independent code (and on Windows) finding a thread's own variable is
    // a call, which the compiler would rather repeat at every use than keep the address
    // in a register. The empty asm statement hides where the address came from, so it
    // is kept.
    const int32_t* rowOffsets = RowOffsets;
    asm("" : "+r"(rowOffsets));
    const bool lower = mid.y != bottom.y;  // the short edge from mid exists

    // Horizontal gradients, once, at the middle row. Edges that meet there (no width)
    // get zero gradients.
    const Edge<N> longEdge = EdgeFrom<N>(top, bottom);
    const Edge<N> upperEdge = top.y != mid.y ? EdgeFrom<N>(top, mid) : longEdge;  // unused where top.y == mid.y
    const Edge<N> lowerEdge = lower ? EdgeFrom<N>(mid, bottom) : upperEdge;        // unused where !lower
    uint32_t grad[MaxAttributes] = {0, 0, 0, 0};
    {
        const Edge<N> longAt = Advanced(longEdge, int64_t(yM) - top.y);
        const Edge<N> shortAt = lower && yM >= mid.y ? Advanced(lowerEdge, int64_t(yM) - mid.y)
                                                     : Advanced(upperEdge, int64_t(yM) - top.y);
        const int64_t width = int64_t(int32_t(shortAt.x >> 16)) - int32_t(longAt.x >> 16);
        if (width != 0) {
            for (int k = 0; k < N; k++)
                grad[k] = uint32_t(int32_t((int64_t(int32_t(shortAt.value[k])) - int32_t(longAt.value[k])) / width));
        }
    }
    const Fill fill(grad, texture);

    Edge<N> longRun = Advanced(longEdge, int64_t(rowFrom) - top.y);
    const int32_t split = lower ? (mid.y > rowTo ? rowTo : mid.y) : rowTo;  // the first row from mid
    if (rowFrom < split)
        FillRows<N>(&longRun, Advanced(upperEdge, int64_t(rowFrom) - top.y), rowFrom, split, grad, fill, pixels,
                    rowOffsets, w);
    const int32_t from = split > rowFrom ? split : rowFrom;
    if (from < rowTo)
        FillRows<N>(&longRun, Advanced(lowerEdge, int64_t(from) - mid.y), from, rowTo, grad, fill, pixels, rowOffsets,
                    w);
}

}  // namespace
