// datafiles.h: the twenty-nine files the disk asks for by name, with what it relies on.
#pragma once

#include <cstdint>

enum DataKind { KindPcx, KindJpeg, KindRaw, KindModuleIt, KindModuleXm, KindMp3 };

struct DataFile {
    const char* name;
    DataKind kind;
    int32_t width;      // pictures: exact width, or 0 for any
    int32_t height;     // pictures: exact height, or 0 for any
    uint32_t minPixels; // pictures: at least this many pixels (the colour strip); raw: bytes
    const char* use;
};

constexpr int DataFileCount = 29;
extern const DataFile DataFiles[DataFileCount];

// The entry of name (compared ignoring ASCII case), or nullptr.
const DataFile* FindDataFile(const char* name);
