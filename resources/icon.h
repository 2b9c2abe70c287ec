// icon.h: the program's icon (resource 101), drawn in code at any size: a record seen
// from above, dark grooves, a warm label, a bright hole.
#pragma once

#include <cstdint>

// Pixel (x, y) of the icon drawn size pixels wide, as 0xAARRGGBB (alpha 0 outside the
// record). The art is laid out on a 32-pixel grid and scaled, 4 x 4 samples a pixel.
uint32_t IconPixel(int x, int y, int size);
