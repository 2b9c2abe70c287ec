// rowcopy.h: pictures of 32-bit pixels drawn into a window's own pixels, scaled by
// nearest pixel: a row copied with each pixel repeated a whole number of times (the
// step of scaling by a whole factor), a row streamed to memory past the cache (the
// window's pixels are read by the display, not by us), and a picture placed in a
// larger or smaller rectangle with the rest black. For the backends that draw into a
// window's pixels. Each SSE2 loop gives the same bytes as its plain twin (the tests
// compare them); the names without a suffix are the ones to call.
#pragma once

#include <cstdint>

// Writes count * factor pixels at to: from[0] factor times, then from[1], and so on.
// factor >= 1; the two rows do not overlap.
void RepeatPixels(const uint32_t* from, uint32_t* to, int32_t count, int32_t factor);
void RepeatPixelsPlain(const uint32_t* from, uint32_t* to, int32_t count, int32_t factor);
void RepeatPixelsSse2(const uint32_t* from, uint32_t* to, int32_t count, int32_t factor);

// Copies count pixels, the destination's whole cache lines written around the cache;
// StreamDone() after the last row of a picture, before the display is told to read it.
void StreamPixels(const uint32_t* from, uint32_t* to, int32_t count);
void StreamPixelsPlain(const uint32_t* from, uint32_t* to, int32_t count);
void StreamPixelsSse2(const uint32_t* from, uint32_t* to, int32_t count);
void StreamDone();

struct PixelRect {
    int32_t x, y, w, h;
};

// Pixels 0x00RRGGBB, height rows of width, pitch bytes from a row to the next.
struct PixelRows {
    uint8_t* pixels;
    int32_t width, height, pitch;
};

// Draws the source rectangle of a picture (rows pitch bytes apart; bottomUp: its first
// row in memory is its bottom row, and source counts rows as they lie in memory) into
// destination of target, nearest pixel: destination pixel (x, y) shows source pixel
// (x * source.w / destination.w, y * source.h / destination.h), counted from the
// rectangles' corners. What of destination lies outside target is left out. A whole
// factor goes through the repeated-pixel row copy, each row made once and copied to
// its rows (streamed, for a picture larger than the caches).
void ScalePicture(const uint8_t* picture, int32_t pitch, bool bottomUp, const PixelRect& source,
                  const PixelRows& target, const PixelRect& destination);
// The twin of ScalePicture, pixel by pixel, for the tests.
void ScalePicturePlain(const uint8_t* picture, int32_t pitch, bool bottomUp, const PixelRect& source,
                       const PixelRows& target, const PixelRect& destination);

// Makes black whatever of target lies outside inner.
void FillAround(const PixelRows& target, const PixelRect& inner);
