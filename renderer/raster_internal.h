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

// One edge set, indexed by target row: the edge's pixel column and its attributes (16.16).
struct EdgeTable {
    int32_t column[EdgeTableRows];
    int32_t attr[MaxAttributes][EdgeTableRows];
};

// The long edge and the two short ones of the triangle being drawn: scratch that every
// triangle overwrites, one pair for each thread, so that threads drawing bands of one
// target (DrawSortedFaces) never share it.
extern constinit thread_local EdgeTable LongEdge, ShortEdge;

struct Corner {
    int32_t x, y;
    int32_t attr[MaxAttributes];  // in texels
};

// Walks the edge from p down to q (p.y < q.y) into rows max(p.y, 0)..min(q.y, h) of
// table: the column and the first N attributes (N is 2 or 4).
template <int N>
void WalkEdge(EdgeTable* table, const Corner& p, const Corner& q, int32_t h);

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

// The scan converter, over N attributes per corner. Fill is made once per triangle from
// the horizontal gradients (16.16 per pixel to the right, modulo 2^32) and the texture,
// then called for each span as fill(first pixel, pixel count > 0, attributes at the
// first pixel). Built into the function that calls it, so that the fill is built for
// that function's instruction set. Only rows firstRow..endRow - 1 are filled; the edges
// and gradients are those of the whole target, so that a triangle drawn in bands of
// rows writes the bytes it writes whole.
template <int N, class Fill>
__attribute__((always_inline)) inline void Rasterize(Corner c0, Corner c1, Corner c2, const uint32_t* texture,
                                                     uint32_t* pixels, int32_t firstRow, int32_t endRow)
{
    const int32_t w = TargetWidth;
    // The edge tables hold rows 0..h, so taller targets are cut at row 1198.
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

    // The thread's tables and row offsets, found once. In position-independent code (and
    // on Windows) finding a thread's own variable is a call, which the compiler would
    // rather repeat at every use than keep the address in a register: in the row loop,
    // a call and the spills around it each row. The empty asm statement hides where the
    // addresses came from, so they are kept.
    EdgeTable* longTable = &LongEdge;
    EdgeTable* shortTable = &ShortEdge;
    const int32_t* rowOffsets = RowOffsets;
    asm("" : "+r"(longTable), "+r"(shortTable), "+r"(rowOffsets));
    EdgeTable& longEdge = *longTable;
    EdgeTable& shortEdge = *shortTable;
    WalkEdge<N>(&longEdge, top, bottom, h);
    if (top.y != mid.y) WalkEdge<N>(&shortEdge, top, mid, h);
    if (mid.y != bottom.y) WalkEdge<N>(&shortEdge, mid, bottom, h);

    // Horizontal gradients, once, at the middle row. Edges that meet there (no width)
    // get zero gradients.
    uint32_t grad[MaxAttributes] = {0, 0, 0, 0};
    const int64_t width = int64_t(shortEdge.column[yM]) - longEdge.column[yM];
    if (width != 0) {
        for (int k = 0; k < N; k++)
            grad[k] = uint32_t(int32_t((int64_t(shortEdge.attr[k][yM]) - longEdge.attr[k][yM]) / width));
    }
    Fill fill(grad, texture);

    for (int32_t r = rowFrom; r < rowTo; r++) {
        const int32_t longColumn = longEdge.column[r], shortColumn = shortEdge.column[r];
        const EdgeTable* const from = shortColumn >= longColumn ? &longEdge : &shortEdge;
        int32_t left = shortColumn >= longColumn ? longColumn : shortColumn;
        int32_t right = shortColumn >= longColumn ? shortColumn : longColumn;
        if (right > w) right = w;
        if (left >= right || right <= 0) continue;  // no pixel, also once left is clipped to 0
        uint32_t attr[MaxAttributes];
        for (int k = 0; k < N; k++) attr[k] = uint32_t(from->attr[k][r]);
        if (left < 0) {
            // advance to column 0; the product wraps like the 32-bit stepping it stands for
            for (int k = 0; k < N; k++) attr[k] += uint32_t(uint64_t(-int64_t(left)) * grad[k]);
            left = 0;
        }
        fill(pixels + rowOffsets[r] + left, right - left, attr);
    }
}

}  // namespace
