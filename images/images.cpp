// images.cpp: the picture loaders by name, the PCX decoder and the raw loader.
// Pictures come from outside (a plain file in the working directory wins over the
// archive), so every size and length is checked against what the file holds before
// anything is allocated or read, and a bad file ends with a message naming it.
#include <cstdlib>
#include <cstring>

#include "images/images.h"
#include "process/process.h"

int32_t LastImageWidth;
int32_t LastImageHeight;

void SetLastImageSize(int32_t w, int32_t h)
{
    if (w != 0 && h != 0) LogMessage("loaded image with size %ix%i\n", w, h);
    LastImageWidth = w;
    LastImageHeight = h;
}

static bool SameLetters(const char* a, const char* b, int count)
{
    for (int i = 0; i < count; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

uint32_t* LoadImage(const char* name)
{
    size_t n = strlen(name);
    if (n < 4 || name[n - 4] != '.') FatalError("Incorrect filename! :)");
    const char* extension = name + n - 3;
    if (SameLetters(extension, "jpg", 3)) return LoadJpeg(name);
    if (SameLetters(extension, "pcx", 3)) return LoadPcx(name);
    FatalError("%s has an incorrect extension!", name);
}

uint32_t* LoadPcx(const char* name)
{
    return DecodePcxNamed(OpenMemFile(name), name);
}

uint32_t* DecodePcx(MemFile file)
{
    return DecodePcxNamed(file, "PCX picture");
}

constexpr uint32_t PcxHeaderSize = 128;

static int32_t ReadInt16(const uint8_t* p)
{
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// Releases what the decoder holds, then ends the program with the message.
[[noreturn]] static void PcxFailure(MemFile* file, uint32_t* pixels, const char* name,
                                    const char* what)
{
    free(pixels);
    CloseMemFile(file);
    FatalError("%s is not a usable PCX picture: %s", name, what);
}

uint32_t* DecodePcxNamed(MemFile file, const char* name)
{
    SetLastImageSize(0, 0);
    uint8_t header[PcxHeaderSize];
    if (ReadMemFile(&file, header, PcxHeaderSize) != PcxHeaderSize)
        PcxFailure(&file, nullptr, name, "shorter than its 128-byte header");
    // The packed scan lines are read in place from the file's own buffer.
    const uint8_t* packed = file.data + file.position;
    uint32_t packedSize = file.size - file.position;

    int32_t width = ReadInt16(header + 8) - ReadInt16(header + 4) + 1;
    int32_t height = ReadInt16(header + 10) - ReadInt16(header + 6) + 1;
    if (width == 0 || height == 0) {
        SetLastImageSize(width < 0 ? 0 : width, height < 0 ? 0 : height);
        PcxFailure(&file, nullptr, name, "its window holds no pixels");
    }
    if (width < 0 || height < 0) PcxFailure(&file, nullptr, name, "its window has a negative size");
    if (int64_t(width) * height > MaxImagePixels) PcxFailure(&file, nullptr, name, "its window is too large");
    // A run of two packed bytes gives at most 63 bytes, an odd last byte one more.
    int64_t lineBytes = 3 * int64_t(width);
    int64_t mostBytes = int64_t(packedSize / 2) * 63 + packedSize % 2;
    if (lineBytes * height > mostBytes)
        PcxFailure(&file, nullptr, name, "the packed data ends before the last scan line");

    uint32_t* pixels = static_cast<uint32_t*>(malloc(size_t(width) * size_t(height) * 4));
    uint8_t* line = static_cast<uint8_t*>(malloc(size_t(lineBytes)));
    if (!pixels || !line) {
        free(line);
        PcxFailure(&file, pixels, name, "out of memory");
    }
    uint32_t at = 0;  // packed position, carried on from line to line
    for (int32_t y = 0; y < height; y++) {
        int64_t filled = 0;
        while (filled < lineBytes) {
            if (at >= packedSize) {
                free(line);
                PcxFailure(&file, pixels, name, "the packed data ends before the last scan line");
            }
            uint8_t b = packed[at++];
            if (b > 0xC0) {
                int count = b & 0x3F;
                if (at >= packedSize) {
                    free(line);
                    PcxFailure(&file, pixels, name, "the packed data ends before the last scan line");
                }
                if (filled + count > lineBytes) {
                    free(line);
                    PcxFailure(&file, pixels, name, "a run reaches past the end of its scan line");
                }
                memset(line + filled, packed[at++], size_t(count));
                filled += count;
            } else {
                line[filled++] = b;
            }
        }
        uint32_t* row = pixels + size_t(y) * size_t(width);
        const uint8_t* red = line;
        const uint8_t* green = line + width;
        const uint8_t* blue = line + 2 * size_t(width);
        for (int32_t x = 0; x < width; x++)
            row[x] = uint32_t(red[x]) << 16 | uint32_t(green[x]) << 8 | blue[x];
    }
    free(line);
    CloseMemFile(&file);
    SetLastImageSize(width, height);
    return pixels;
}

uint8_t* LoadRaw(const char* name)
{
    SetLastImageSize(0, 0);
    MemFile file = OpenMemFile(name);
    uint32_t size = file.size;
    if (size > uint32_t(INT32_MAX)) {
        CloseMemFile(&file);
        FatalError("%s is too large for a raw data file", name);
    }
    uint8_t* bytes = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (!bytes) {
        CloseMemFile(&file);
        FatalError("out of memory loading %s", name);
    }
    ReadMemFile(&file, bytes, size);
    CloseMemFile(&file);
    SetLastImageSize(1, int32_t(size));
    return bytes;
}
