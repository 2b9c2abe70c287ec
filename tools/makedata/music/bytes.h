// bytes.h: little-endian byte output shared by the module writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ByteWriter {
    std::vector<uint8_t> bytes;
    size_t Size() const { return bytes.size(); }
    void U8(int v) { bytes.push_back(uint8_t(v)); }
    void U16(int v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v)
    {
        U16(int(v & 0xFFFF));
        U16(int(v >> 16));
    }
    // Text padded with zeros (or cut) to exactly `length` bytes.
    void Text(const std::string& s, size_t length)
    {
        for (size_t i = 0; i < length; i++) U8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void PutU16(size_t at, int v)
    {
        bytes[at] = uint8_t(v & 0xFF);
        bytes[at + 1] = uint8_t((v >> 8) & 0xFF);
    }
    void PutU32(size_t at, uint32_t v)
    {
        PutU16(at, int(v & 0xFFFF));
        PutU16(at + 2, int(v >> 16));
    }
};
