// picture_check.h: what the picture fuzzers ask of a decoded picture.
#ifndef FUZZ_PICTURE_CHECK_H
#define FUZZ_PICTURE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "images/images.h"

// Touches the last pixel, so the sanitizer sees a buffer smaller than the sizes say,
// and frees the picture. A loader that returns without a picture is a fault.
inline void CheckPicture(uint32_t* pixels)
{
    size_t count = size_t(LastImageWidth) * size_t(LastImageHeight);
    if (count == 0 || !pixels) abort();
    volatile uint32_t last = pixels[count - 1];
    (void)last;
    free(pixels);
}

#endif
