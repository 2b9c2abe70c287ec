// renderer_support.h: what the renderer tests share: a fade table, DrawTarget-shaped
// buffers ringed by canary guard bands, and test textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fills a fade table of our own (rows 0-127 floor(r * v / 127), rows 128-255 towards
// 255) and points FadeTable at it. Stands in for BuildFadeTable.
void InstallTestFadeTable();

constexpr uint32_t Canary = 0xDEADBEEFu;

// A target of width x height pixels inside a larger block: guard columns left and
// right of every row and guard rows above and below, all holding Canary. Activate()
// makes it the DrawTarget, with RowOffsets stepping over the guard columns, so any
// write outside the target lands in a guard.
struct GuardedTarget {
    GuardedTarget(int32_t width, int32_t height, int32_t guard = 8);
    void Activate();
    void Fill(uint32_t value);  // the target's pixels only
    uint32_t* Pixels();         // what the renderer is given: pixel (0, 0)
    uint32_t& At(int32_t x, int32_t y);
    bool GuardsIntact() const;
    int32_t width, height, guard, stride;
    std::vector<uint32_t> block;
};

// A plain DrawTarget-shaped buffer: SetDrawTarget(width, height) and rows without gaps.
struct PlainTarget {
    PlainTarget(int32_t width, int32_t height, uint32_t value = 0);
    uint32_t& At(int32_t x, int32_t y) { return pixels[size_t(y) * width + x]; }
    int32_t width, height;
    std::vector<uint32_t> pixels;
};

// Texel (u, v) = v << 8 | u, so a written pixel names the texel it came from.
std::vector<uint32_t> CoordinateTexture();
// Every texel the same value.
std::vector<uint32_t> FlatTexture(uint32_t value);
