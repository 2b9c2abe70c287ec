/*
 * Builds picture files from 0x00RRGGBB pixels and writes them to disk, so that loader tests have
 * input whose contents they know. The PCX and raw bytes are put together in memory and handed to
 * WriteFile, while the JPEG goes straight to an open stdio file through libjpeg. The PCX and JPEG
 * writers fetch colours through PixelAt, which lets an empty vector stand for a plain picture.
 */
#include "tests/frontend/picturefiles.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "tests/support/testsupport.h"

static uint32_t PixelAt(const std::vector<uint32_t>& pixels, size_t i)
{
    return pixels.empty() ? 0x00406080u : pixels[i];
}

void WritePcx(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> bytes(128, 0);
    bytes[0] = 10;  // maker
    bytes[1] = 5;   // version
    bytes[2] = 1;   // run-length encoded
    bytes[3] = 8;   // bits per plane
    auto put16 = [&](int at, int v) {
        bytes[at] = uint8_t(v & 0xFF);
        bytes[at + 1] = uint8_t((v >> 8) & 0xFF);
    };
    put16(4, 0);
    put16(6, 0);
    // The window's corners are inclusive, so a width of 22 is stored as 0 to 21.
    put16(8, w - 1);
    put16(10, h - 1);
    bytes[65] = 3;  // planes
    put16(66, w);   // bytes per plane line
    for (int y = 0; y < h; y++)
        for (int plane = 0; plane < 3; plane++)
            for (int x = 0; x < w; x++) {
                uint8_t b = uint8_t(PixelAt(pixels, size_t(y) * w + x) >> (16 - 8 * plane));
                // A byte with both top bits set would be read as a run count, so 0xC5 goes out as
                // C1 C5.
                if (b >= 0xC0) bytes.push_back(0xC1);  // a run of one
                bytes.push_back(b);
            }
    WriteFile(name, bytes);
}

void WriteJpeg(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels)
{
    FILE* out = fopen(name.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> line(size_t(w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < w; x++) {
            uint32_t p = PixelAt(pixels, size_t(cinfo.next_scanline) * w + x);
            line[3 * x] = JSAMPLE(p >> 16);
            line[3 * x + 1] = JSAMPLE(p >> 8);
            line[3 * x + 2] = JSAMPLE(p);
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes what libjpeg still holds, so it must come before fclose.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    fclose(out);
}

void WriteRaw(const std::string& name, size_t bytes, uint8_t value)
{
    WriteFile(name, std::vector<uint8_t>(bytes, value));
}
