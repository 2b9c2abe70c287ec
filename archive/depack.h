// depack.h: the expander of archive entries.
//
// The packed stream is one byte sequence read front to back: tag bytes (8 control bits
// each, most significant first, a new one fetched exactly when its first bit is needed)
// interleaved with data bytes. Numbers are interleaved gamma codes: start at 1, then
// pairs (continuation bit, data bit) until a continuation bit of 0; every number is at
// least 2. Tokens:
//   0        literal: the next stream byte
//   1 0 G    G = 2: repeat, number L, copy L bytes from the last long-match offset
//            G >= 3: byte b, offset = (G - 3) * 256 + b, number L, length L + 2 when
//            offset <= 127, else L; the last offset becomes offset
//   1 1 0 B  offset B >> 1 (0 ends the stream), length 2 + (B & 1)
//   1 1 1 v  4 bits; v = 0 writes 0x00, else copies the byte v back
// Copies run forward byte by byte in effect, so overlapping copies repeat a pattern.
#pragma once

#include <cstdint>

// Expands the packedSize bytes at src into exactly size bytes at dst. Allocates nothing
// and never reads or writes outside the two buffers. False, with *error set to a static
// description, when the stream reads past packedSize, writes past size, copies from
// before dst, repeats before any long match, or ends before size bytes were written.
bool DepackChecked(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size,
                   const char** error);

// The same, ending the program through FatalError with a message naming entryName
// (defined beside the archive reader, so that the packer's side links on its own).
void Depack(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size,
            const char* entryName);

// How far the output may run ahead of the input, so that a stream can be expanded over
// its own packed bytes: the largest, over its tokens, of the output's end after the token
// less the stream bytes read before it. With the packed bytes placed lead bytes or more
// (plus DepackInPlaceSlack) into a buffer and the output at its start, every token writes
// only over bytes already read. False for a stream that DepackChecked would refuse; it
// reads only the packedSize bytes at src and writes nothing else.
bool DepackLead(const uint8_t* src, uint32_t packedSize, uint32_t size, uint32_t* lead);
// Room beyond the lead for the fast version, which writes up to 7 bytes past a copy and
// reads the stream a few bytes ahead.
constexpr uint32_t DepackInPlaceSlack = 64;

// DepackChecked is one source built twice: for any processor, and for those with LZCNT
// and BMI2, which it takes where DepackCpuHasBmi2(). Both are here for the tests and
// the benchmarks; the second only where the processor has those instructions.
bool DepackCheckedBaseline(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size,
                           const char** error);
bool DepackCheckedBmi2(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size,
                       const char** error);
bool DepackCpuHasBmi2();

// Tokens of each kind that a stream held (the end marker not counted).
struct DepackCounts {
    uint32_t literals, nears, shorts, longs, repeats;
};

// The plain twin of DepackChecked: one control bit and one output byte at a time, the
// way the format reads. Gives the same bytes and the same verdicts; tests compare them.
// counts, when given, receives the tokens read.
bool DepackPlain(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size,
                 const char** error, DepackCounts* counts = nullptr);
