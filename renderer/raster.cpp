// raster.cpp: the triangle rasterizers and their light tables. One scan converter
// steps the three edges row by row and fills spans between them; the three
// rasterizers differ only in what they interpolate and how they write a pixel.
// Interpolation is affine, in 16.16 fixed point.
//
// Fixed-point values are carried in 64 bits along the edges, so corners far off the
// target cannot overflow the steps or the advance to the first row; what is passed and
// stepped per pixel is the low 32 bits, which is all the texture and light lookups
// read. Within the expected range (corners and coordinates within +-16383) this is the
// plain 32-bit arithmetic, bit for bit.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "images/drawtarget.h"
#include "images/pixels_internal.h"
#include "process/process.h"
#include "renderer/maths.h"
#include "renderer/raster_internal.h"
#include "renderer/renderer.h"

uint8_t* EnvTable;
uint8_t* ShadeTable;
bool LightTablesReady;
const float ShadeExponent = 0.85f;

// The plain span fills: the per-pixel steps as written, one pixel at a time.

static inline uint32_t Texel(const uint32_t* texture, uint32_t u, uint32_t v)
{
    return texture[((v >> 16) & 255) << 8 | ((u >> 16) & 255)];  // integer parts of 16.16, wrapped
}

namespace {

struct TexturedPlain {
    uint32_t grad[2];
    const uint32_t* texture;
    TexturedPlain(const uint32_t* g, const uint32_t* t) : grad{g[0], g[1]}, texture(t) {}
    void operator()(uint32_t* dst, int32_t count, const uint32_t* attr) const
    {
        uint32_t u = attr[0], v = attr[1];
        for (int32_t x = 0; x < count; x++) {
            dst[x] = Texel(texture, u, v);
            u += grad[0];
            v += grad[1];
        }
    }
};

struct BlendedPlain {
    uint32_t grad[2];
    const uint32_t* texture;
    BlendedPlain(const uint32_t* g, const uint32_t* t) : grad{g[0], g[1]}, texture(t) {}
    void operator()(uint32_t* dst, int32_t count, const uint32_t* attr) const
    {
        uint32_t u = attr[0], v = attr[1];
        for (int32_t x = 0; x < count; x++) {
            const uint32_t t = Texel(texture, u, v);
            dst[x] = ((dst[x] >> 1) & 0x7F7F7F) + ((t >> 1) & 0x7F7F7F);
            u += grad[0];
            v += grad[1];
        }
    }
};

struct LitPlain {
    uint32_t grad[4];
    const uint32_t* texture;
    LitPlain(const uint32_t* g, const uint32_t* t) : grad{g[0], g[1], g[2], g[3]}, texture(t) {}
    void operator()(uint32_t* dst, int32_t count, const uint32_t* attr) const
    {
        uint32_t u = attr[0], v = attr[1], eu = attr[2], ev = attr[3];
        for (int32_t x = 0; x < count; x++) {
            const uint32_t t = Texel(texture, u, v);
            const uint8_t* shade = ShadeTable + EnvTable[((ev >> 16) & 255) << 8 | ((eu >> 16) & 255)] * 256;
            dst[x] = (dst[x] & 0xFF000000u) | uint32_t(shade[t & 255]) | uint32_t(shade[(t >> 8) & 255]) << 8 |
                     uint32_t(shade[(t >> 16) & 255]) << 16;
            u += grad[0];
            v += grad[1];
            eu += grad[2];
            ev += grad[3];
        }
    }
};

void TexturedTrianglePlain(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels, int32_t firstRow,
                           int32_t endRow)
{
    Rasterize<2, TexturedPlain>(c0, c1, c2, texture, pixels, firstRow, endRow);
}

void BlendedTrianglePlain(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels, int32_t firstRow,
                          int32_t endRow)
{
    Rasterize<2, BlendedPlain>(c0, c1, c2, texture, pixels, firstRow, endRow);
}

void LitTrianglePlain(Corner c0, Corner c1, Corner c2, const uint32_t* texture, uint32_t* pixels, int32_t firstRow,
                      int32_t endRow)
{
    Rasterize<4, LitPlain>(c0, c1, c2, texture, pixels, firstRow, endRow);
}

}  // namespace

const RasterPath RasterPaths[RasterPathCount] = {
    {"scalar", TexturedTrianglePlain, BlendedTrianglePlain, LitTrianglePlain, false},
    {"sse2", TexturedTriangleSse2, BlendedTriangleSse2, LitTriangleSse2, false},
    {"avx2", TexturedTriangleAvx2, BlendedTriangleAvx2, LitTriangleAvx2, true},
};

// SSE2 is always there on x86-64; AVX2 when the processor has it.
static const RasterPath& ChosenRaster = RasterPaths[CpuHasAvx2() ? 2 : 1];

const RasterPath& ChosenRasterPath() { return ChosenRaster; }

void DrawTexturedTriangleVia(const RasterPath& path, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2, int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                             const uint32_t* texture, uint32_t* pixels)
{
    path.textured({x0, y0, {u0, v0}}, {x1, y1, {u1, v1}}, {x2, y2, {u2, v2}}, texture, pixels, 0, TargetHeight);
}

void DrawBlendedTriangleVia(const RasterPath& path, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2, int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                            const uint32_t* texture, uint32_t* pixels)
{
    path.blended({x0, y0, {u0, v0}}, {x1, y1, {u1, v1}}, {x2, y2, {u2, v2}}, texture, pixels, 0, TargetHeight);
}

void DrawLitTriangleVia(const RasterPath& path, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                        int32_t eu0, int32_t ev0, int32_t eu1, int32_t ev1, int32_t eu2, int32_t ev2,
                        const uint32_t* texture, uint32_t* pixels)
{
    if (!LightTablesReady) BuildLightTables();  // RenderScene builds them first; direct callers may not
    path.lit({x0, y0, {u0, v0, eu0, ev0}}, {x1, y1, {u1, v1, eu1, ev1}}, {x2, y2, {u2, v2, eu2, ev2}}, texture,
             pixels, 0, TargetHeight);
}

void DrawTexturedTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                          const uint32_t* texture, uint32_t* pixels)
{
    DrawTexturedTriangleVia(ChosenRaster, x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, texture, pixels);
}

void DrawBlendedTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                         const uint32_t* texture, uint32_t* pixels)
{
    DrawBlendedTriangleVia(ChosenRaster, x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, texture, pixels);
}

void DrawLitTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                     int32_t eu0, int32_t ev0, int32_t eu1, int32_t ev1, int32_t eu2, int32_t ev2,
                     const uint32_t* texture, uint32_t* pixels)
{
    DrawLitTriangleVia(ChosenRaster, x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, eu0, ev0, eu1, ev1, eu2, ev2,
                       texture, pixels);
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
