// png.h: whole frames to and from PNG files (8-bit RGB), for golden-frame tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes w x h pixels 0x00RRGGBB; false when the file cannot be written.
bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& pixels);
// Reads an 8-bit RGB or RGBA, non-interlaced PNG into pixels 0x00RRGGBB; false (with
// *error set) for anything else or a damaged file.
bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint32_t>* pixels, std::string* error);
