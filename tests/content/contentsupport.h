// contentsupport.h: reading the data builder's pictures back, and composing the screen
// from them the way the disk draws it, for the content tests and the preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedata/makedata.h"

// A decoded picture: pixels 0x00RRGGBB, rows top first.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    int components = 0;       // JPEG: colour components in the file
    bool progressive = false; // JPEG: not baseline
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// 24-bit three-plane PCX, every run checked against its scan line; false when the
// file is malformed, with the reason in error.
bool DecodeTestPcx(const std::vector<uint8_t>& file, Decoded& out, std::string& error);
// Any JPEG through libjpeg, as RGB; false when libjpeg rejects it.
bool DecodeTestJpeg(const std::vector<uint8_t>& file, Decoded& out, std::string& error);

const OutputFile* FindOutput(const std::vector<OutputFile>& files, const std::string& name);

// The pictures as the data build makes them, with the pieces' lengths for the captions.
std::vector<OutputFile> MakeAllPictures();

// One entry of the disk's fade table: rows below 128 scale toward 0, the others toward 255.
uint8_t FadeEntry(int row, int value);

// The screen while track row plays, the logo at colour phase phase and the backdrop's
// texture seen from above turned by roll degrees, approximately as the renderer does.
Decoded ComposeScreen(const std::vector<OutputFile>& files, int row, int phase, double roll);

// Writes the picture as PNG through ImageMagick; false if that fails.
bool WritePng(const Decoded& picture, const std::string& path);

inline int Red(uint32_t p) { return int((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return int((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return int(p & 0xFF); }
inline int Brightness(uint32_t p) { return (Red(p) * 30 + Green(p) * 59 + Blue(p) * 11) / 100; }

// Relative luminance of an sRGB pixel, 0 to 1, and the contrast ratio of two pixels
// (1 to 21), as the web's accessibility guidelines define them.
double Luminance(uint32_t p);
double ContrastRatio(uint32_t a, uint32_t b);
// The pixel d + c per channel, saturated at 255, as the program's additive blits make it.
uint32_t AddSaturated(uint32_t d, int r, int g, int b);
