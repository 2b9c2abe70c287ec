// raster.cpp: the triangle rasterizers and their light tables. One scan converter
// walks the three edges into two edge tables and fills spans between them; the three
// rasterizers differ only in what they interpolate and how they write a pixel.
// Interpolation is affine, in 16.16 fixed point.
//
// Fixed-point values are carried in 64 bits while edges are set up, so corners far off
// the target cannot overflow the steps or the advance to row 0; what is stored and
// stepped per pixel is the low 32 bits, which is all the texture and light lookups
// read. Within the expected range (corners and coordinates within +-16383) this is the
// plain 32-bit arithmetic, bit for bit.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "images/drawtarget.h"
#include "process/process.h"
#include "renderer/maths.h"
#include "renderer/renderer.h"

uint8_t* EnvTable;
uint8_t* ShadeTable;
bool LightTablesReady;
const float ShadeExponent = 0.85f;

constexpr int MaxAttributes = 4;  // texture u, v; environment u, v

// One edge set, indexed by target row: the edge's pixel column and its attributes (16.16).
struct EdgeTable {
    int32_t column[EdgeTableRows];
    int32_t attr[MaxAttributes][EdgeTableRows];
};

static EdgeTable LongEdge, ShortEdge;

struct Corner {
    int32_t x, y;
    int32_t attr[MaxAttributes];  // in texels
};

// Walks the edge from p down to q (p.y < q.y) into rows max(p.y, 0)..min(q.y, h).
template <int N>
static void WalkEdge(EdgeTable* table, const Corner& p, const Corner& q, int32_t h)
{
    const int64_t first = p.y > 0 ? p.y : 0;
    const int64_t last = q.y < h ? q.y : h;
    if (first > last) return;
    const int64_t dy = int64_t(q.y) - p.y;
    // 16.16; the division truncates toward zero, so |step| * dy never exceeds the span
    int64_t stepX = (int64_t(q.x) * 65536 - int64_t(p.x) * 65536) / dy;
    int64_t x = int64_t(p.x) * 65536;
    int64_t step[MaxAttributes], value[MaxAttributes];
    for (int k = 0; k < N; k++) {
        step[k] = (int64_t(q.attr[k]) * 65536 - int64_t(p.attr[k]) * 65536) / dy;
        value[k] = int64_t(p.attr[k]) * 65536;
    }
    if (p.y < 0) {
        // Start at row 0. Here q.y >= 0, so -p.y <= dy and the advance stays in range.
        x -= stepX * p.y;
        for (int k = 0; k < N; k++) value[k] -= step[k] * p.y;
    }
    for (int64_t r = first; r <= last; r++) {
        table->column[r] = int32_t(x >> 16);
        for (int k = 0; k < N; k++) table->attr[k][r] = int32_t(value[k]);  // low 32 bits
        x += stepX;
        for (int k = 0; k < N; k++) value[k] += step[k];
    }
}

enum class Fill { Textured, Blended, Lit };

template <Fill F>
static void FillSpan(uint32_t* row, int32_t left, int32_t right, const uint32_t* a, const uint32_t* g,
                     const uint32_t* texture)
{
    uint32_t u = a[0], v = a[1];
    const uint32_t du = g[0], dv = g[1];
    if constexpr (F == Fill::Textured) {
        for (int32_t x = left; x < right; x++) {
            row[x] = texture[((v >> 16) & 255) << 8 | ((u >> 16) & 255)];
            u += du;
            v += dv;
        }
    } else if constexpr (F == Fill::Blended) {
        for (int32_t x = left; x < right; x++) {
            const uint32_t t = texture[((v >> 16) & 255) << 8 | ((u >> 16) & 255)];
            row[x] = ((row[x] >> 1) & 0x7F7F7F) + ((t >> 1) & 0x7F7F7F);
            u += du;
            v += dv;
        }
    } else {
        uint32_t eu = a[2], ev = a[3];
        const uint32_t deu = g[2], dev = g[3];
        for (int32_t x = left; x < right; x++) {
            const uint32_t t = texture[((v >> 16) & 255) << 8 | ((u >> 16) & 255)];
            const uint8_t* shade = ShadeTable + EnvTable[((ev >> 16) & 255) << 8 | ((eu >> 16) & 255)] * 256;
            row[x] = (row[x] & 0xFF000000u) | uint32_t(shade[t & 255]) | uint32_t(shade[(t >> 8) & 255]) << 8 |
                     uint32_t(shade[(t >> 16) & 255]) << 16;
            u += du;
            v += dv;
            eu += deu;
            ev += dev;
        }
    }
}

static int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The shared scan converter: N attributes per corner, pixels written as F says.
template <int N, Fill F>
static void Rasterize(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels)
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
    const int32_t yT = Clamp(top.y, 0, h), yM = Clamp(mid.y, 0, h), yB = Clamp(bottom.y, 0, h);
    if (yT >= yB) return;  // no row of the target is crossed

    WalkEdge<N>(&LongEdge, top, bottom, h);
    if (top.y != mid.y) WalkEdge<N>(&ShortEdge, top, mid, h);
    if (mid.y != bottom.y) WalkEdge<N>(&ShortEdge, mid, bottom, h);

    // Horizontal gradients (16.16 per pixel to the right), once, at the middle row.
    // Edges that meet there (no width) get zero gradients.
    uint32_t grad[MaxAttributes] = {0, 0, 0, 0};
    const int64_t width = int64_t(ShortEdge.column[yM]) - LongEdge.column[yM];
    if (width != 0) {
        for (int k = 0; k < N; k++)
            grad[k] = uint32_t(int32_t((int64_t(ShortEdge.attr[k][yM]) - LongEdge.attr[k][yM]) / width));
    }

    for (int32_t r = yT; r < yB; r++) {
        const EdgeTable* from;
        int32_t left, right;
        if (ShortEdge.column[r] >= LongEdge.column[r]) {
            from = &LongEdge;
            left = LongEdge.column[r];
            right = ShortEdge.column[r];
        } else {
            from = &ShortEdge;
            left = ShortEdge.column[r];
            right = LongEdge.column[r];
        }
        uint32_t a[MaxAttributes] = {0, 0, 0, 0};
        for (int k = 0; k < N; k++) a[k] = uint32_t(from->attr[k][r]);
        if (left < 0) {
            // advance to column 0; the product wraps like the 32-bit stepping it stands for
            for (int k = 0; k < N; k++) a[k] += uint32_t(uint64_t(-int64_t(left)) * grad[k]);
            left = 0;
        }
        if (right > w) right = w;
        if (left >= right) continue;
        FillSpan<F>(pixels + RowOffsets[r], left, right, a, grad, texture);
    }
}

void DrawTexturedTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                          const uint32_t* texture, uint32_t* pixels)
{
    Rasterize<2, Fill::Textured>({x0, y0, {u0, v0}}, {x1, y1, {u1, v1}}, {x2, y2, {u2, v2}}, texture, pixels);
}

void DrawBlendedTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                         const uint32_t* texture, uint32_t* pixels)
{
    Rasterize<2, Fill::Blended>({x0, y0, {u0, v0}}, {x1, y1, {u1, v1}}, {x2, y2, {u2, v2}}, texture, pixels);
}

void DrawLitTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                     int32_t eu0, int32_t ev0, int32_t eu1, int32_t ev1, int32_t eu2, int32_t ev2,
                     const uint32_t* texture, uint32_t* pixels)
{
    if (!LightTablesReady) BuildLightTables();  // RenderScene builds them first; direct callers may not
    Rasterize<4, Fill::Lit>({x0, y0, {u0, v0, eu0, ev0}}, {x1, y1, {u1, v1, eu1, ev1}},
                            {x2, y2, {u2, v2, eu2, ev2}}, texture, pixels);
}

void BuildEnvTable()
{
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++) {
            const double d = sqrt(double((x - 128) * (x - 128) + (y - 128) * (y - 128)));
            const double v = 255.0 - 2.0 * d;
            EnvTable[y * 256 + x] = v < 0.0 ? 0 : uint8_t(v);
        }
    }
}

void BuildShadeTable(float exponent)
{
    const double pi = 3.14159265358979323846;
    for (int j = 0; j < 256; j++) {
        const double lift = 255.0 * Pow(Cos(j * pi / 512.0), double(exponent));
        for (int i = 0; i < 256; i++) {
            const double v = (i + 255.0) - lift;
            ShadeTable[j * 256 + i] = v > 255.0 ? 255 : uint8_t(v);
        }
    }
}

void BuildLightTables()
{
    if (!LightTablesReady) {
        EnvTable = static_cast<uint8_t*>(malloc(65536));
        ShadeTable = static_cast<uint8_t*>(malloc(65536));
        if (!EnvTable || !ShadeTable) FatalError("out of memory (light tables)");
    }
    BuildEnvTable();
    BuildShadeTable(ShadeExponent);
    LightTablesReady = true;
}
