// PLACEHOLDER until the images land: the entry points exist, nothing is decoded.
#include <cstdlib>
#include <cstring>

#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "shell/shell.h"

int32_t LastImageWidth, LastImageHeight;
uint8_t* FadeTable;

void SetLastImageSize(int32_t w, int32_t h)
{
    LastImageWidth = w;
    LastImageHeight = h;
}

uint32_t* LoadImage(const char* name)
{
    MemFile file = OpenMemFile(name);
    CloseMemFile(&file);
    SetLastImageSize(512, 384);
    return static_cast<uint32_t*>(calloc(512 * 384, 4));
}

uint32_t* LoadPcx(const char* name) { return LoadImage(name); }
uint32_t* LoadJpeg(const char* name) { return LoadImage(name); }

uint8_t* LoadRaw(const char* name)
{
    MemFile file = OpenMemFile(name);
    SetLastImageSize(1, int32_t(file.size));
    return file.data;
}

void BuildFadeTable()
{
    FadeTable = static_cast<uint8_t*>(calloc(65536, 1));
}

void CopyPixels(const uint32_t* src, uint32_t* dst) { memcpy(dst, src, TargetPixelCount * 4); }
void ClearPixels(uint32_t* dst, uint32_t value)
{
    for (uint32_t i = 0; i < TargetPixelCount; i++) dst[i] = value;
}
