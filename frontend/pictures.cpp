// pictures.cpp: size checks for the pictures whose size the drawing code relies on.
// The loaders read any well-formed picture; these checks stop one of the wrong size
// before a fixed-size loop reads or writes outside its buffer.
#include "frontend/frontend.h"
#include "images/images.h"
#include "process/process.h"

void CheckPictureSize(const char* name, int32_t width, int32_t height, int32_t needWidth,
                      int32_t needHeight)
{
    if (width == needWidth && height == needHeight) return;
    FatalError("%s is %d x %d pixels; it must be %d x %d", name, width, height, needWidth, needHeight);
}

void CheckPixelCount(const char* name, int32_t width, int32_t height, int64_t needPixels)
{
    int64_t pixels = width > 0 && height > 0 ? int64_t(width) * height : 0;
    if (pixels >= needPixels) return;
    FatalError("%s is %d x %d pixels (%lld); it needs at least %lld pixels", name, width, height,
               (long long)pixels, (long long)needPixels);
}

void CheckByteCount(const char* name, int64_t bytes, int64_t needBytes)
{
    if (bytes >= needBytes) return;
    FatalError("%s holds %lld bytes; it needs at least %lld", name, (long long)bytes,
               (long long)needBytes);
}

uint32_t* LoadPictureOfSize(const char* name, int32_t width, int32_t height)
{
    uint32_t* pixels = LoadImage(name);
    CheckPictureSize(name, LastImageWidth, LastImageHeight, width, height);
    return pixels;
}
