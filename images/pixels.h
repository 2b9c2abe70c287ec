// pixels.h: the 2D pixel operations and the fade table. Sizes and clipping bounds
// come from the DrawTarget, never from arguments.
#pragma once

#include <cstdint>

// 256 rows of 256 bytes, entry row * 256 + value. Rows 0-127 scale a byte towards 0
// (row 127 is the identity), rows 128-255 towards 255 (row 128 is the identity).
extern uint8_t* FadeTable;

void BuildFadeTable();
void CopyPixels(const uint32_t* src, uint32_t* dst);
void ClearPixels(uint32_t* dst, uint32_t value);
void FadePixels(uint32_t* pixels, int row);
void BlitAdd(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, uint32_t* dst);
void BlitAlphaAdd(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src,
                  const uint8_t* alpha, uint32_t* dst);
// Adds, saturating, to the rectangle (x, y, w, h) of dst one colour a row, faded per
// pixel: source pixel (sx, sy) is rowColours[sy] with each colour byte through the
// FadeTable row shade[sy * w + sx]. The top byte of dst stays; that of the colours is
// not read.
void BlitAddFaded(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* shade, const uint32_t* rowColours,
                  uint32_t* dst);
