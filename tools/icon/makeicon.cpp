// makeicon SIZE OUT.png: the program's icon as an RGBA PNG of SIZE x SIZE pixels, for
// the desktop's icon theme.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

int main(int argc, char** argv)
{
    int size = argc == 3 ? atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        fprintf(stderr, "usage: makeicon SIZE OUT.png\n");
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
    FILE* out = fopen(argv[2], "wb");
    if (!out || fwrite(png.data(), 1, png.size(), out) != png.size() || fclose(out) != 0) {
        fprintf(stderr, "makeicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
