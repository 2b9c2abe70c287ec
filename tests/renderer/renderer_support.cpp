/*
 * Sets up the buffers, textures and fade table the renderer tests draw with. Activate on a guarded
 * target and the constructor of a plain one both set the global draw target, so whichever ran last
 * is current, and a guarded target needs Activate before drawing. Its guards hold Canary from
 * construction until GuardsIntact looks for a changed one.
 */
#include "tests/renderer/renderer_support.h"

#include "images/drawtarget.h"
#include "images/pixels.h"

void InstallTestFadeTable()
{
    static uint8_t table[65536];
    for (int r = 0; r < 256; r++) {
        for (int v = 0; v < 256; v++) {
            // Rows 127 and 128 both leave v unchanged, so the halves meet without a jump. Row 64
            // takes 100 to 6400 / 127 = 50; row 192 takes it to 100 + 155 * 64 / 127 = 178.
            table[r * 256 + v] = r < 128 ? uint8_t(r * v / 127) : uint8_t(v + (255 - v) * (r - 128) / 127);
        }
    }
    FadeTable = table;
}

GuardedTarget::GuardedTarget(int32_t w, int32_t h, int32_t g)
    : width(w), height(h), guard(g), stride(w + 2 * g), block(size_t(w + 2 * g) * size_t(h + 2 * g), Canary)
{
    // The initialiser filled the whole block with Canary; clearing the inside leaves it in the
    // guards.
    Fill(0);
}

void GuardedTarget::Activate()
{
    TargetWidth = width;
    TargetHeight = height;
    TargetPixelCount = uint32_t(width) * uint32_t(height);
    // Offsets count from Pixels(), not from the start of the block.
    for (int32_t y = 0; y < height && y < RowOffsetCount; y++) RowOffsets[y] = y * stride;
}

void GuardedTarget::Fill(uint32_t value)
{
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) At(x, y) = value;
}

uint32_t* GuardedTarget::Pixels() { return &block[size_t(guard) * stride + guard]; }

uint32_t& GuardedTarget::At(int32_t x, int32_t y) { return block[size_t(y + guard) * stride + guard + x]; }

bool GuardedTarget::GuardsIntact() const
{
    for (int32_t y = 0; y < height + 2 * guard; y++) {
        for (int32_t x = 0; x < stride; x++) {
            const bool inside = y >= guard && y < guard + height && x >= guard && x < guard + width;
            if (!inside && block[size_t(y) * stride + x] != Canary) return false;
        }
    }
    return true;
}

PlainTarget::PlainTarget(int32_t w, int32_t h, uint32_t value) : width(w), height(h), pixels(size_t(w) * h, value)
{
    SetDrawTarget(w, h, h);
}

std::vector<uint32_t> CoordinateTexture()
{
    std::vector<uint32_t> t(65536);
    for (uint32_t i = 0; i < 65536; i++) t[i] = i;
    return t;
}

std::vector<uint32_t> FlatTexture(uint32_t value) { return std::vector<uint32_t>(65536, value); }

// A scene and the light tables live as long as the process and are never freed: the
// leak checker of sanitizer builds is told so, for these allocations only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:AddMesh\nleak:InitScene\nleak:GrowDrawItems\nleak:BuildLightTables\n";
}
