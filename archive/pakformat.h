// pakformat.h: the layout of a PAK archive, shared by its reader (memfile.cpp) and its
// writer (pakwriter.cpp). Stored archives depend on every number here: none may change.
//
// All integers are little-endian and every position counts back from the file's end:
//   ... packed streams ...  directory (N records)  N (16 bits)  signature (6 bytes)
// A record is the name (zero-terminated inside 13 bytes) and three unaligned 32-bit
// fields: the distance from the entry's first packed byte forward to the directory,
// the packed size and the size after depacking.
#pragma once

#include <cstdint>
#include <string_view>

constexpr char PakSignature[] = "qoxlib";    // compared ignoring ASCII case
constexpr int PakSignatureSize = 6;
constexpr int PakCountSize = 2;              // N, unsigned 16 bits, before the signature
constexpr int PakTrailerSize = PakCountSize + PakSignatureSize;

constexpr int PakNameSize = 13;              // 12 characters and the terminator
constexpr int PakFieldOffset = 13;           // record offsets of the three fields
constexpr int PakFieldPackedSize = 17;
constexpr int PakFieldSize = 21;
constexpr int PakRecordSize = 25;

// The reader's directory has room for this many entries (N itself could say 65535).
constexpr int PakMaxEntries = 1024;

static_assert(sizeof PakSignature == PakSignatureSize + 1);
static_assert(PakFieldOffset == PakNameSize && PakFieldPackedSize == PakFieldOffset + 4 &&
              PakFieldSize == PakFieldPackedSize + 4 && PakRecordSize == PakFieldSize + 4);
static_assert(PakMaxEntries <= 0xFFFF, "N is a 16-bit field");

inline uint32_t PakReadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void PakWriteLe32(uint8_t* p, uint32_t value)
{
    for (int k = 0; k < 4; k++) p[k] = uint8_t(value >> (8 * k));
}

// Entry names compare whole, ignoring the case of ASCII letters only.
constexpr bool PakNamesEqual(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}
