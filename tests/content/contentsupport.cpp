/*
 * Decodes PCX and JPEG bytes held in memory into rows of 0x00RRGGBB pixels, and builds one screen
 * by adding layers onto a background picture. ComposeScreen gets each picture through Load, which
 * finds it by name, picks the decoder by extension and ends the process on failure, while the
 * decoders themselves report through a bool and an error text. Layer brightness comes from
 * FadeEntry or an alpha byte, and AddSaturated does the mixing. The colour measures and the PNG
 * writer work on the same pixel format.
 */
#include "tests/content/contentsupport.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

bool DecodeTestPcx(const std::vector<uint8_t>& file, Decoded& out, std::string& error)
{
    if (file.size() < 128) {
        error = "shorter than the header";
        return false;
    }
    // Reads a little-endian signed 16-bit field; the size check above keeps at + 1 inside the
    // file.
    auto word = [&](size_t at) { return int(int16_t(file[at] | (file[at + 1] << 8))); };
    // The window's bounds are inclusive, hence the + 1: 0 to 511 is 512 pixels.
    int width = word(8) - word(4) + 1;
    int height = word(10) - word(6) + 1;
    if (width <= 0 || height <= 0) {
        error = "empty window";
        return false;
    }
    // With bytes per line equal to width there is no padding, so the planes start at 0, width and
    // 2 * width in line.
    if (file[0] != 0x0A || file[2] != 1 || file[3] != 8 || file[65] != 3 || word(66) != width) {
        error = "header is not 24-bit, three planes, packed, bytes per line = width";
        return false;
    }
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * size_t(height), 0);
    size_t at = 128;
    std::vector<uint8_t> line(size_t(width) * 3);
    for (int y = 0; y < height; y++) {
        size_t filled = 0;
        while (filled < line.size()) {
            if (at >= file.size()) {
                error = "packed data ends early at row " + std::to_string(y);
                return false;
            }
            uint8_t b = file[at++];
            size_t count = 1;
            // A byte above 0xC0 holds a run length in its low six bits: 0xC5 0x20 is five bytes of
            // 0x20. 0xC0 itself is taken as a plain value, so count is at least 1 and the loop
            // always advances.
            if (b > 0xC0) {
                count = b & 0x3F;
                if (at >= file.size()) {
                    error = "run without its value";
                    return false;
                }
                b = file[at++];
            }
            // Runs are written per plane: one that crosses a plane or line is a fault.
            size_t planeEnd = (filled / size_t(width) + 1) * size_t(width);
            // With width 100 and filled at 150, planeEnd is 200: a run of 50 fits, one of 51
            // fails. This also keeps the writes below inside line.
            if (filled + count > planeEnd) {
                error = "run crosses a plane at row " + std::to_string(y);
                return false;
            }
            for (size_t k = 0; k < count; k++) line[filled++] = b;
        }
        for (int x = 0; x < width; x++)
            out.pixels[size_t(y) * size_t(width) + size_t(x)] =
                uint32_t(line[size_t(x)]) << 16 | uint32_t(line[size_t(width + x)]) << 8 |
                uint32_t(line[size_t(2 * width + x)]);
    }
    // The rows must use up the file exactly, so even a trailing palette makes it fail.
    if (at != file.size()) {
        error = "bytes left after the last row";
        return false;
    }
    return true;
}

namespace {
// The manager has to stay the first member: JpegFail casts libjpeg's pointer to it back to the
// whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf back;
    char text[JMSG_LENGTH_MAX];
};
// libjpeg requires that error_exit never returns, so this saves the message and jumps back to the
// setjmp in DecodeTestJpeg.
void JpegFail(j_common_ptr info)
{
    JpegError* e = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, e->text);
    longjmp(e->back, 1);
}
} // namespace

bool DecodeTestJpeg(const std::vector<uint8_t>& file, Decoded& out, std::string& error)
{
    jpeg_decompress_struct info;
    JpegError e;
    info.err = jpeg_std_error(&e.manager);
    e.manager.error_exit = JpegFail;
    // Zero on the direct call, 1 when JpegFail jumps here; it must be set before any libjpeg call
    // that can fail.
    if (setjmp(e.back)) {
        error = e.text;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    out.components = info.num_components;
    out.progressive = info.progressive_mode;
    // Reading the header sets the default output format, so the override goes between that and the
    // start of decompression.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    std::vector<uint8_t> row(size_t(out.width) * 3);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, which advances output_scanline.
        int y = int(info.output_scanline);
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&info, &p, 1);
        for (int x = 0; x < out.width; x++)
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] =
                uint32_t(row[size_t(x) * 3]) << 16 | uint32_t(row[size_t(x) * 3 + 1]) << 8 | row[size_t(x) * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Returns the first match as a pointer into files, good only while that vector is unchanged, or
// null when no name matches.
const OutputFile* FindOutput(const std::vector<OutputFile>& files, const std::string& name)
{
    for (const OutputFile& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

std::vector<OutputFile> MakeAllPictures()
{
    // The lengths are worked out once per process; the pictures are made anew on each call.
    static const std::vector<double> seconds = TrackSeconds();
    std::vector<OutputFile> out;
    MakePictures(out, seconds);
    return out;
}

// Row 0 gives 0, rows 127 and 128 both give value unchanged, and row 255 gives 255. Row 64 roughly
// halves: 100 becomes 6400 / 127 = 50.
uint8_t FadeEntry(int row, int value)
{
    if (row < 128) return uint8_t(row * value / 127);
    return uint8_t(value + (255 - value) * (row - 128) / 127);
}

static Decoded Load(const std::vector<OutputFile>& files, const std::string& name)
{
    Decoded picture;
    std::string error;
    const OutputFile* f = FindOutput(files, name);
    if (!f) {
        fprintf(stderr, "no %s\n", name.c_str());
        exit(1);
    }
    bool ok = name.ends_with(".pcx") ? DecodeTestPcx(f->bytes, picture, error)
                                     : DecodeTestJpeg(f->bytes, picture, error);
    if (!ok) {
        fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        exit(1);
    }
    return picture;
}

double Luminance(uint32_t p)
{
    auto linear = [](int v) {
        double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(Red(p)) + 0.7152 * linear(Green(p)) + 0.0722 * linear(Blue(p));
}

double ContrastRatio(uint32_t a, uint32_t b)
{
    double la = Luminance(a), lb = Luminance(b);
    // The 0.05 keeps the divisor above zero for black; white on black gives 1.05 / 0.05 = 21, in
    // either order.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Only the upper end is clamped, so the added amounts must not be negative.
uint32_t AddSaturated(uint32_t d, int r, int g, int b)
{
    r = std::min(255, Red(d) + r);
    g = std::min(255, Green(d) + g);
    b = std::min(255, Blue(d) + b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

Decoded ComposeScreen(const std::vector<OutputFile>& files, int row, int phase, double roll)
{
    Decoded screen = Load(files, "bg2.jpg");
    char name[32];
    // Tracks count from 0 and caption files from 1: row 0 loads cap01.pcx.
    snprintf(name, sizeof(name), "cap%02d.pcx", row + 1);
    Decoded caption = Load(files, name);
    for (int y = 0; y < caption.height; y++)
        for (int x = 0; x < caption.width; x++) {
            int sx = 221 + x, sy = 91 + y;
            if (sx >= screen.width || sy >= screen.height) continue;
            uint32_t c = caption.At(x, y);
            uint32_t& d = screen.pixels[size_t(sy) * size_t(screen.width) + size_t(sx)];
            d = AddSaturated(d, FadeEntry(64, Red(c)), FadeEntry(64, Green(c)), FadeEntry(64, Blue(c)));
        }
    Decoded strip = Load(files, "streep.pcx");
    Decoded logo = Load(files, "plenrow.jpg");
    for (int i = 0; i < 59; i++) {
        // The mask wraps the strip at 256 colours, so phase 256 looks the same as phase 0.
        uint32_t colour = strip.pixels[size_t((i + phase) & 255)];
        for (int j = 0; j < 405; j++) {
            // The logo's blue channel picks the fade row: 0 adds nothing, 127 adds the strip
            // colour itself, 255 adds white.
            int g = Blue(logo.At(j, i));
            uint32_t& d = screen.pixels[size_t(21 + i) * size_t(screen.width) + size_t(54 + j)];
            d = AddSaturated(d, FadeEntry(g, Red(colour)), FadeEntry(g, Green(colour)), FadeEntry(g, Blue(colour)));
        }
    }
    Decoded texture = Load(files, "tex2.jpg");
    const std::vector<uint8_t>& alpha = FindOutput(files, "alpha.raw")->bytes;
    // The camera looks straight down from 50 units on the 100-unit grid, whose
    // texture spans it once at 2.5 texels a unit; 70 degrees of view over 256 x 292.
    const double fx = 128 / std::tan(70.0 * M_PI / 360.0) / 50.0, fy = 146 / std::tan(70.0 * M_PI / 360.0) / 50.0;
    const double c = std::cos(roll * M_PI / 180.0), s = std::sin(roll * M_PI / 180.0);
    for (int y = 0; y < 292; y++)
        for (int x = 0; x < 256; x++) {
            // fx and fy are pixels per world unit, so the view reaches 50 * tan 35 degrees, about
            // 35 units, from the centre on both axes.
            double wx = (x - 128) / fx, wz = (y - 146) / fy;
            double rx = c * wx - s * wz, rz = s * wx + c * wz;
            // The centre pixel (128, 146) falls on texel (125, 125) at any roll; u follows rz and
            // v follows rx.
            int u = int(std::floor((rz + 50.0) * 2.5)) & 255, v = int(std::floor((rx + 50.0) * 2.5)) & 255;
            uint32_t t = texture.At(u, v);
            int a = alpha[size_t(y) * 256 + size_t(x)];
            uint32_t& d = screen.pixels[size_t(92 + y) * size_t(screen.width) + size_t(256 + x)];
            d = AddSaturated(d, Red(t) * a >> 8, Green(t) * a >> 8, Blue(t) * a >> 8);
        }
    return screen;
}

bool WritePng(const Decoded& picture, const std::string& path)
{
    std::string ppm = path + ".ppm";
    FILE* f = fopen(ppm.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
    for (uint32_t p : picture.pixels) {
        uint8_t rgb[3] = {uint8_t(Red(p)), uint8_t(Green(p)), uint8_t(Blue(p))};
        fwrite(rgb, 1, 3, f);
    }
    // Closing flushes the file before the converter opens it.
    fclose(f);
    std::string command = "convert '" + ppm + "' '" + path + "'";
    bool ok = system(command.c_str()) == 0;
    // The intermediate file goes whether or not the conversion worked.
    remove(ppm.c_str());
    return ok;
}
