/*
 * Turns frames of 0x00RRGGBB pixels into PNG files and back, with zlib doing the compression and
 * the checksums. WritePng lays out unfiltered rows, packs them into one block and wraps it in
 * chunks. ReadPng walks the chunks, joins the packed data, unpacks it and undoes each row's
 * filter, so it also takes files from other encoders that use filters or an alpha channel, which
 * is dropped.
 */
#include "tests/frontend/png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

static void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

static uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

static void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    // The length counts the data alone, while the checksum also covers the four type letters,
    // which is why start is taken after the length.
    Put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> raw;
    raw.reserve(size_t(h) * (1 + 3 * size_t(w)));
    for (int y = 0; y < h; y++) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; x++) {
            uint32_t p = pixels[size_t(y) * w + x];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<uint8_t> out(Signature, Signature + 8);
    std::vector<uint8_t> header;
    Put32(header, uint32_t(w));
    Put32(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, adaptive filters, no interlace
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 12 the target is 18 and the distances are 8, 2 and 6, so b is chosen.
static int Paeth(int a, int b, int c)
{
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint32_t>* pixels, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 8 || memcmp(bytes.data(), Signature, 8) != 0) {
        *error = path + ": not a PNG file";
        return false;
    }
    std::vector<uint8_t> packed;
    int width = 0, height = 0, channels = 0;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        uint32_t length = Get32(&bytes[at]);
        // The loop condition keeps this subtraction from going below zero; a chunk that claims
        // more data than is left ends the walk.
        if (length > bytes.size() - at - 12) break;
        const uint8_t* type = &bytes[at + 4];
        const uint8_t* data = &bytes[at + 8];
        if (memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            width = int(Get32(data));
            height = int(Get32(data + 4));
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0) {
                *error = path + ": only 8-bit RGB or RGBA without interlace is read";
                return false;
            }
            channels = data[9] == 2 ? 3 : 4;
        } else if (memcmp(type, "IDAT", 4) == 0) {
            // One zlib stream may be split over several IDAT chunks, so the pieces are joined
            // before unpacking.
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    // Width and height are still 0 when no IHDR was met, and sizes past the int range come out
    // negative; both stop here before anything is allocated from them.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        *error = path + ": no usable header";
        return false;
    }
    size_t stride = size_t(width) * channels;
    std::vector<uint8_t> raw(size_t(height) * (stride + 1));
    uLongf rawSize = uLongf(raw.size());
    // Rows carry one filter byte each, so an RGB picture 2 wide and 3 high must unpack to 3 * 7 =
    // 21 bytes exactly.
    if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK || rawSize != raw.size()) {
        *error = path + ": damaged image data";
        return false;
    }
    std::vector<uint8_t> previous(stride, 0), line(stride);
    pixels->assign(size_t(width) * height, 0);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = &raw[size_t(y) * (stride + 1)];
        uint8_t filter = row[0];
        for (size_t i = 0; i < stride; i++) {
            // a is the same channel one pixel to the left, b the one above and c the one above
            // left; those outside the picture count as 0.
            int a = i >= size_t(channels) ? line[i - channels] : 0, b = previous[i],
                c = i >= size_t(channels) ? previous[i - channels] : 0;
            int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : Paeth(a, b, c);
            if (filter > 4) {
                *error = path + ": unknown row filter";
                return false;
            }
            line[i] = uint8_t(row[1 + i] + predicted);
        }
        for (int x = 0; x < width; x++) {
            const uint8_t* p = &line[size_t(x) * channels];
            (*pixels)[size_t(y) * width + x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        previous.swap(line);
    }
    *w = width;
    *h = height;
    return true;
}
