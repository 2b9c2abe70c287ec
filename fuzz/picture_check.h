// picture_check.h: what the picture fuzzers ask of a decoded picture.
#ifndef FUZZ_PICTURE_CHECK_H
#define FUZZ_PICTURE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "images/images.h"

// Reads every pixel, so the sanitizer sees a buffer smaller than the sizes say, checks
// that each has the picture's top byte 0 (a picture handed back after an error too),
// and frees the picture. A loader that returns without a picture is a fault.
inline void CheckPicture(uint32_t* pixels)
{
    size_t count = size_t(LastImageWidth) * size_t(LastImageHeight);
    if (count == 0 || !pixels) abort();
    uint32_t top = 0;
    for (size_t i = 0; i < count; i++) top |= pixels[i];
    if (top >> 24) abort();
    free(pixels);
}

#endif
