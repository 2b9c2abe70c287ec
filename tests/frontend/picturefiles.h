// picturefiles.h: writes small PCX, JPEG and raw files for loader-level tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 24-bit PCX of w x h pixels 0x00RRGGBB (all of them the same colour when pixels is empty).
void WritePcx(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels = {});
// Colour JPEG at quality 100.
void WriteJpeg(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels = {});
void WriteRaw(const std::string& name, size_t bytes, uint8_t value = 0);
