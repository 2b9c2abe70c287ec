// packer.h: the writer of packed streams and PAK archives (the tools' side of the
// format that depack.h reads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A stream that DepackChecked expands to exactly the size bytes at data, ended by its
// end marker. Pack chooses its tokens by an optimal parse over the exact bit costs of
// the format, with several repeat-offset states per position; PackGreedy takes the
// longest match at every position (kept for comparison). Inputs of 256 MB or more are
// packed greedily by both.
std::vector<uint8_t> Pack(const uint8_t* data, size_t size);
std::vector<uint8_t> PackGreedy(const uint8_t* data, size_t size);

struct PakInput {
    std::string name;           // at most 12 characters
    std::vector<uint8_t> data;  // unpacked contents
};

// Packs every entry (in order, so the later of two equal names wins on lookup) and
// writes the archive to path: the streams, the directory, the entry count and the
// signature. False with *error set when a name is empty or longer than 12 characters,
// there are more than 1024 entries, the archive would exceed 4 GB, or the file cannot
// be written.
bool WritePakFile(const char* path, const std::vector<PakInput>& entries, std::string* error);
