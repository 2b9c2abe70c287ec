// PLACEHOLDER until the images land: the entry points exist, nothing is decoded.
#include <cstdlib>
#include <cstring>

#include "images/drawtarget.h"
#include "images/images.h"
#include "archive/datafiles.h"
#include "images/pixels.h"
#include "shell/shell.h"

// Hands out zeroed pictures by name and does the pixel work on 32-bit surfaces: copy, fill, fade
// and two additive blits. Every load overwrites the shared last-image size, so a caller must read
// it before loading again. BuildFadeTable has to run before FadePixels, which indexes its table
// unchecked. Whole-surface routines take their length from TargetPixelCount, while the blits clip
// to the target's width and height.
int32_t LastImageWidth, LastImageHeight;
uint8_t* FadeTable;

void SetLastImageSize(int32_t w, int32_t h)
{
    LastImageWidth = w;
    LastImageHeight = h;
}

// Black pictures of the size the data list gives (512 x 384 when it gives none), so
// the callers' size checks pass until the real decoders land.
uint32_t* LoadImage(const char* name)
{
    MemFile file = OpenMemFile(name);
    CloseMemFile(&file);
    const DataFile* entry = FindDataFile(name);
    int32_t w = 512, h = 384;
    if (entry && entry->width) w = entry->width, h = entry->height;
    // A minimum pixel count overrides width and height: the picture becomes one row of that many
    // pixels.
    if (entry && entry->minPixels) w = int32_t(entry->minPixels), h = 1;
    SetLastImageSize(w, h);
    // The caller owns this buffer, which comes from calloc.
    return static_cast<uint32_t*>(calloc(size_t(w) * size_t(h), 4));
}

uint32_t* LoadPcx(const char* name) { return LoadImage(name); }
uint32_t* LoadJpeg(const char* name) { return LoadImage(name); }

uint8_t* LoadRaw(const char* name)
{
    MemFile file = OpenMemFile(name);
    // Raw data has no picture shape, so the height carries the byte count. The file stays open
    // because its data is what is returned.
    SetLastImageSize(1, int32_t(file.size));
    return file.data;
}

void BuildFadeTable()
{
    // 256 rows of 256 bytes, one row per fade level. All entries are zero, so any fade gives
    // black.
    FadeTable = static_cast<uint8_t*>(calloc(65536, 1));
}

void CopyPixels(const uint32_t* src, uint32_t* dst) { memcpy(dst, src, TargetPixelCount * 4); }
void ClearPixels(uint32_t* dst, uint32_t value)
{
    for (uint32_t i = 0; i < TargetPixelCount; i++) dst[i] = value;
}

void FadePixels(uint32_t* pixels, int row)
{
    // The row must be 0 to 255; each colour byte is looked up in it and the top byte is kept.
    const uint8_t* fade = FadeTable + row * 256;
    for (uint32_t i = 0; i < TargetPixelCount; i++) {
        uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF000000u) | uint32_t(fade[(p >> 16) & 0xFF]) << 16 |
                    uint32_t(fade[(p >> 8) & 0xFF]) << 8 | fade[p & 0xFF];
    }
}

// Both blits clip alike; false when nothing is drawn.
static bool ClipBlit(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* skip, int32_t* first,
                     int32_t* run, int32_t* rows)
{
    // A rectangle that only touches an edge passes here and is rejected by the final test, its run
    // or rows being 0. With x = -10, y = -2 and w = 64 inside a wider target, run is 54 and skip
    // is 2 * 64 + 10 = 138.
    if (x + w < 0 || y + h < 0 || x > TargetWidth || y > TargetHeight) return false;
    int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int32_t x1 = x + w < TargetWidth ? x + w : TargetWidth;
    int32_t y1 = y + h < TargetHeight ? y + h : TargetHeight;
    *run = x1 - x0;
    *rows = y1 - y0;
    *skip = (y < 0 ? -y : 0) * w + (x < 0 ? -x : 0);
    *first = y0 * TargetWidth + x0;
    return *run > 0 && *rows > 0;
}

// Adds the lowest bytes separately, each capped at 255 (200 + 100 gives 255); bytes above the
// count keep d's value.
static uint32_t AddBytes(uint32_t d, uint32_t s, int bytes)
{
    uint32_t out = d;
    for (int b = 0; b < bytes; b++) {
        uint32_t sum = ((d >> (8 * b)) & 0xFF) + ((s >> (8 * b)) & 0xFF);
        out = (out & ~(0xFFu << (8 * b))) | (sum > 255 ? 255 : sum) << (8 * b);
    }
    return out;
}

void BlitAdd(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, uint32_t* dst)
{
    int32_t skip, first, run, rows;
    if (!ClipBlit(x, y, w, h, &skip, &first, &run, &rows)) return;
    for (int32_t r = 0; r < rows; r++)
        for (int32_t i = 0; i < run; i++) {
            uint32_t* d = dst + first + r * TargetWidth + i;
            *d = AddBytes(*d, src[skip + r * w + i], 4);
        }
}

void BlitAlphaAdd(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, const uint8_t* alpha,
                  uint32_t* dst)
{
    int32_t skip, first, run, rows;
    if (!ClipBlit(x, y, w, h, &skip, &first, &run, &rows)) return;
    for (int32_t r = 0; r < rows; r++)
        for (int32_t i = 0; i < run; i++) {
            uint32_t s = src[skip + r * w + i], a = alpha[skip + r * w + i], weighted = 0;
            // Scales by alpha / 256, so 200 at alpha 128 adds 100, and 255 at alpha 255 adds 254.
            // The target's top byte stays unchanged.
            for (int b = 0; b < 3; b++) weighted |= ((((s >> (8 * b)) & 0xFF) * a) >> 8) << (8 * b);
            uint32_t* d = dst + first + r * TargetWidth + i;
            *d = AddBytes(*d, weighted, 3);
        }
}
