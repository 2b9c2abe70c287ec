// makeicon SIZE OUT.png: the program's icon as an RGBA PNG of SIZE x SIZE pixels, for
// the desktop's icon theme.
// makeicon ico OUT.ico, makeicon cur OUT.cur: icon 101 (16, 32 and 48 pixels) and
// cursor 102 (the hand) as the files the Windows program's resources are made from.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "resources/hand.h"
#include "resources/icon.h"

static void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

static void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body)
{
    PutBe32(png, uint32_t(body.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

static void PutLe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
}

static void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// The BITMAPINFOHEADER of an icon or cursor image: twice the height, for the colour
// rows and the AND mask's rows.
static void PutDibHeader(std::vector<uint8_t>& out, int size, int bits, uint32_t imageBytes)
{
    PutLe32(out, 40);
    PutLe32(out, uint32_t(size));
    PutLe32(out, uint32_t(2 * size));
    PutLe16(out, 1);
    PutLe16(out, uint32_t(bits));
    PutLe32(out, 0);
    PutLe32(out, imageBytes);
    for (int i = 0; i < 4; i++) PutLe32(out, 0);
}

// One row of a 1-bit mask, padded to 32 bits.
static int MaskRowBytes(int size) { return (size + 31) / 32 * 4; }

// A .ico of 32-bit images, rows bottom-up, each with its AND mask (set where
// transparent) for systems that do not read the alpha.
static std::vector<uint8_t> MakeIco()
{
    const int sizes[] = {16, 32, 48};
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes) {
        std::vector<uint8_t> image;
        uint32_t maskBytes = uint32_t(MaskRowBytes(size) * size);
        PutDibHeader(image, size, 32, uint32_t(size * size * 4) + maskBytes);
        for (int y = size - 1; y >= 0; y--) {
            for (int x = 0; x < size; x++) PutLe32(image, IconPixel(x, y, size));  // B G R A in memory
        }
        for (int y = size - 1; y >= 0; y--) {
            std::vector<uint8_t> row(size_t(MaskRowBytes(size)), 0);
            for (int x = 0; x < size; x++)
                if ((IconPixel(x, y, size) >> 24) < 0x80) row[size_t(x / 8)] |= uint8_t(0x80 >> (x & 7));
            image.insert(image.end(), row.begin(), row.end());
        }
        images.push_back(image);
    }
    std::vector<uint8_t> ico;
    PutLe16(ico, 0);
    PutLe16(ico, 1);  // icon
    PutLe16(ico, uint32_t(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); i++) {
        ico.insert(ico.end(), {uint8_t(sizes[i]), uint8_t(sizes[i]), 0, 0});
        PutLe16(ico, 1);   // planes
        PutLe16(ico, 32);  // bits per pixel
        PutLe32(ico, uint32_t(images[i].size()));
        PutLe32(ico, offset);
        offset += uint32_t(images[i].size());
    }
    for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
    return ico;
}

// A .cur of the monochrome hand: colour 0 black, 1 white; the XOR rows, then the AND
// rows (set where transparent), both bottom-up.
static std::vector<uint8_t> MakeCur()
{
    const int size = HandCursorSize;
    const int rowBytes = size / 8;
    std::vector<uint8_t> data(size_t(rowBytes * size)), mask(size_t(rowBytes * size));
    HandCursorBits(1, data.data(), mask.data());
    std::vector<uint8_t> image;
    PutDibHeader(image, size, 1, uint32_t(2 * MaskRowBytes(size) * size));
    PutLe32(image, 0x00000000);
    PutLe32(image, 0x00FFFFFF);
    for (int pass = 0; pass < 2; pass++) {
        for (int y = size - 1; y >= 0; y--) {
            std::vector<uint8_t> row(size_t(MaskRowBytes(size)), 0);
            for (int i = 0; i < rowBytes; i++) {
                uint8_t d = data[size_t(y * rowBytes + i)], m = mask[size_t(y * rowBytes + i)];
                row[size_t(i)] = pass == 0 ? uint8_t(m & ~d) : uint8_t(~m);  // white: XOR; transparent: AND
            }
            image.insert(image.end(), row.begin(), row.end());
        }
    }
    std::vector<uint8_t> cur;
    PutLe16(cur, 0);
    PutLe16(cur, 2);  // cursor
    PutLe16(cur, 1);
    cur.insert(cur.end(), {uint8_t(size), uint8_t(size), 2, 0});
    PutLe16(cur, HandHotX);
    PutLe16(cur, HandHotY);
    PutLe32(cur, uint32_t(image.size()));
    PutLe32(cur, 6 + 16);
    cur.insert(cur.end(), image.begin(), image.end());
    return cur;
}

static int WriteOut(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* out = fopen(path, "wb");
    if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0) {
        fprintf(stderr, "makeicon: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "ico") == 0) return WriteOut(argv[2], MakeIco());
    if (argc == 3 && strcmp(argv[1], "cur") == 0) return WriteOut(argv[2], MakeCur());
    int size = argc == 3 ? atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        fprintf(stderr, "usage: makeicon SIZE OUT.png | makeicon ico OUT.ico | makeicon cur OUT.cur\n");
        return 2;
    }
    std::vector<uint8_t> raw;  // each row: filter byte 0, then RGBA
    for (int y = 0; y < size; y++) {
        raw.push_back(0);
        for (int x = 0; x < size; x++) {
            uint32_t p = IconPixel(x, y, size);
            raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return 1;
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBe32(header, uint32_t(size));
    PutBe32(header, uint32_t(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return WriteOut(argv[2], png);
}
