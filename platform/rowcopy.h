// rowcopy.h: a row of 32-bit pixels copied with each pixel repeated a whole number
// of times, the step of scaling a picture by a whole factor (nearest pixel). For the
// backends that draw pictures into a window's own pixels. The SSE2 loop gives the
// same bytes as its plain twin (tests compare them); RepeatPixels is the one to call.
#pragma once

#include <cstdint>

// Writes count * factor pixels at to: from[0] factor times, then from[1], and so on.
// factor >= 1; the two rows do not overlap.
void RepeatPixels(const uint32_t* from, uint32_t* to, int32_t count, int32_t factor);

void RepeatPixelsPlain(const uint32_t* from, uint32_t* to, int32_t count, int32_t factor);
void RepeatPixelsSse2(const uint32_t* from, uint32_t* to, int32_t count, int32_t factor);
