/*
 * Fills a frame from each pixel's row and column, so that swapped rows fail a comparison.
 */
#include "tests/display/display_fixture.h"

std::vector<uint32_t> PatternFrame(uint32_t topByte)
{
    std::vector<uint32_t> frame(size_t(W) * H);
    for (uint32_t y = 0; y < uint32_t(H); y++)
        for (uint32_t x = 0; x < uint32_t(W); x++)
            frame[y * W + x] = ((y * 0x9E37u + x * 0x10203u) & 0x00FFFFFFu) | (topByte << 24);
    return frame;
}
