// encode.cpp: the PCX and JPEG writers of the data builder.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "tools/makedata/pictures/paint.h"

void PictureFailure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("makedata: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    exit(1);
}

static void PutWord(std::vector<uint8_t>& out, size_t at, int value)
{
    out[at] = uint8_t(value & 0xFF);
    out[at + 1] = uint8_t((value >> 8) & 0xFF);
}

// Packs one plane of one scan line. Runs never cross a plane, so every reader that
// decodes plane by plane (as well as one that fills whole scan lines) agrees.
static void PackPlaneLine(std::vector<uint8_t>& out, const uint8_t* rgb, int width, int plane)
{
    int x = 0;
    while (x < width) {
        uint8_t value = rgb[x * 3 + plane];
        int run = 1;
        while (x + run < width && run < 63 && rgb[(x + run) * 3 + plane] == value) run++;
        // A plain byte of 0xC0 or more would read as a run count, so such a byte is
        // always written as a run, even one of length 1.
        if (run > 1 || value >= 0xC0) {
            out.push_back(uint8_t(0xC0 | run));
            out.push_back(value);
        } else {
            out.push_back(value);
        }
        x += run;
    }
}

std::vector<uint8_t> EncodePcx(int width, int height, const std::vector<uint8_t>& rgb)
{
    if (width <= 0 || height <= 0 || width % 2 != 0 || width > 32767 || height > 32767)
        PictureFailure("PCX of %dx%d: the width must be even and both sizes 1 to 32767", width,
                       height);
    if (rgb.size() != size_t(width) * size_t(height) * 3)
        PictureFailure("PCX of %dx%d given %zu bytes", width, height, rgb.size());
    std::vector<uint8_t> out(128, 0);
    out[0] = 0x0A; // manufacturer
    out[1] = 5;    // version: 24-bit capable
    out[2] = 1;    // run-length encoding
    out[3] = 8;    // bits per sample per plane
    PutWord(out, 4, 0);
    PutWord(out, 6, 0);
    PutWord(out, 8, width - 1);
    PutWord(out, 10, height - 1);
    PutWord(out, 12, 72); // dots per inch
    PutWord(out, 14, 72);
    out[65] = 3; // planes: red, green, blue
    PutWord(out, 66, width); // bytes per plane line: the width, since it is even
    PutWord(out, 68, 1);     // colour picture
    for (int y = 0; y < height; y++) {
        const uint8_t* line = rgb.data() + size_t(y) * size_t(width) * 3;
        for (int plane = 0; plane < 3; plane++) PackPlaneLine(out, line, width, plane);
    }
    return out;
}

namespace {
// libjpeg reports errors through a callback that must not return.
void JpegErrorExit(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    PictureFailure("JPEG writer: %s", text);
}
} // namespace

std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality)
{
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3)
        PictureFailure("JPEG of %dx%d given %zu bytes", width, height, rgb.size());
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    errors.error_exit = JpegErrorExit;
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_ISLOW; // the exact integer transform: the same bytes everywhere
    info.optimize_coding = FALSE; // baseline with the standard tables
    for (int c = 0; c < info.num_components; c++) {
        // Full colour resolution: the menu's coloured text would smear at half.
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(info.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}
