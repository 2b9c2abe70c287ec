// hand.h: the program's cursor (resource 102): a 32 x 32 monochrome pointing hand
// with its hot spot at the tip of the index finger.
#pragma once

#include <cstdint>

constexpr int HandCursorSize = 32;
constexpr int HandHotX = 7, HandHotY = 0;

// The hand as monochrome cursor bits, rows of size / 8 bytes, most significant bit
// first, every art pixel made a scale x scale block: data and mask both set is black,
// mask alone white, neither transparent. data and mask hold (32 * scale)^2 / 8 bytes.
void HandCursorBits(int scale, uint8_t* data, uint8_t* mask);
