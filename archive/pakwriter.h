// pakwriter.h: writes PAK archives (the tools' side of what memfile.h reads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PakInput {
    std::string name;           // at most 12 characters
    std::vector<uint8_t> data;  // unpacked contents
};

struct PakWriteOptions {
    bool replace = true;  // false: an existing file at the path is an error, left as it was
    // While entry index is packed: the bytes of it parsed so far (see PackProgress).
    std::function<void(size_t index, size_t done)> progress;
};

// Packs every entry (in order, so the later of two equal names wins on lookup), checks
// that each stream expands to its entry again, and writes the archive to path: the
// streams, the directory, the entry count and the signature. Each entry's bytes are let
// go once its stream is out (callers that keep theirs pass a copy), so the archive is
// written in the memory of the entries and one stream. False with *error set when a
// name is empty, longer than 12 characters or holds a zero byte, there are more than
// 1024 entries, the archive would exceed 4 GB, the path exists and options.replace is
// false, or the file cannot be written. The archive takes its name only once written
// whole: what stood at the path before stays as it was on any failure, and a link there
// is replaced, never followed.
bool WritePakFile(const char* path, std::vector<PakInput> entries, std::string* error,
                  const PakWriteOptions& options = {});
