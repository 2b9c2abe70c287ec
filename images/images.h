// images.h: picture loaders. Every loader returns a heap buffer that belongs to the
// caller, and records the picture's size in LastImageWidth and LastImageHeight.
#pragma once

#include <cstdint>

#include "archive/memfile.h"

struct Image {
    int32_t width;
    int32_t height;
    uint32_t* pixels;  // width * height pixels 0x00RRGGBB, rows top to bottom
};

extern int32_t LastImageWidth;   // size of the picture loaded last
extern int32_t LastImageHeight;

uint32_t* LoadImage(const char* name);   // by extension: ".jpg" or ".pcx", any case
uint32_t* LoadPcx(const char* name);
uint32_t* DecodePcx(MemFile file);       // takes the file over and closes it
uint32_t* LoadJpeg(const char* name);
uint8_t* LoadRaw(const char* name);      // the file's bytes; LastImageHeight is the count
void SetLastImageSize(int32_t w, int32_t h);

// DecodePcx with the name that fatal messages give for the file.
uint32_t* DecodePcxNamed(MemFile file, const char* name);

// The largest picture any loader accepts, in pixels: a window or frame size beyond it
// is refused before anything is allocated.
constexpr int64_t MaxImagePixels = int64_t(1) << 25;
