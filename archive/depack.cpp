// depack.cpp: the expander of archive entries, bounded by both buffer lengths.
#include "archive/depack.h"

#include <cstddef>
#include <cstring>

static const char ErrorReadPast[] = "stream reads past its packed bytes";
static const char ErrorWritePast[] = "stream writes past the entry's size";
static const char ErrorBeforeStart[] = "stream copies from before the start of the output";
static const char ErrorRepeatFirst[] = "stream repeats an offset before any long match";
static const char ErrorEndsEarly[] = "stream ends before the entry's size";
static const char ErrorNumber[] = "stream holds a number too large for any entry";

// ---------------------------------------------------------------------------
// The plain version: the format as it reads, one bit and one byte at a time.

namespace {

struct PlainReader {
    const uint8_t* s;
    const uint8_t* sEnd;
    uint8_t* dst;
    uint8_t* d;
    uint8_t* dEnd;
    uint32_t tag;
    int bitsLeft;
    const char* error;

    bool Byte(uint32_t* out)
    {
        if (s == sEnd) return Fail(ErrorReadPast);
        *out = *s++;
        return true;
    }
    bool Bit(uint32_t* out)
    {
        if (bitsLeft == 0) {
            if (!Byte(&tag)) return false;
            bitsLeft = 8;
        }
        bitsLeft--;
        *out = (tag >> bitsLeft) & 1;
        return true;
    }
    bool Number(uint32_t* out)
    {
        uint32_t value = 1, more, bit;
        do {
            if (!Bit(&more) || !Bit(&bit)) return false;
            if (value > 0x7FFFFFFFu) return Fail(ErrorNumber);
            value = value * 2 + bit;
        } while (more);
        *out = value;
        return true;
    }
    bool Copy(uint32_t offset, uint32_t length)
    {
        for (uint32_t i = 0; i < length; i++) {
            if (offset > uint32_t(d - dst)) return Fail(ErrorBeforeStart);
            if (d == dEnd) return Fail(ErrorWritePast);
            *d = d[-ptrdiff_t(offset)];
            d++;
        }
        return true;
    }
    bool Fail(const char* why)
    {
        error = why;
        return false;
    }
};

}  // namespace

bool DepackPlain(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size,
                 const char** error, DepackCounts* counts)
{
    DepackCounts seen{};
    PlainReader r{src, src + packedSize, dst, dst, dst + size, 0, 0, nullptr};
    uint32_t lastOffset = 0;  // 0: no long match yet
    for (;;) {
        uint32_t bit, value;
        if (!r.Bit(&bit)) break;
        if (bit == 0) {  // literal
            if (!r.Byte(&value)) break;
            if (r.d == r.dEnd) {
                r.Fail(ErrorWritePast);
                break;
            }
            *r.d++ = uint8_t(value);
            seen.literals++;
            continue;
        }
        if (!r.Bit(&bit)) break;
        if (bit == 0) {  // long match or repeat
            uint32_t g, length;
            if (!r.Number(&g)) break;
            if (g == 2) {
                if (!r.Number(&length)) break;
                if (lastOffset == 0) {
                    r.Fail(ErrorRepeatFirst);
                    break;
                }
                if (!r.Copy(lastOffset, length)) break;
                seen.repeats++;
                continue;
            }
            uint32_t low;
            if (!r.Byte(&low)) break;
            uint64_t offset = uint64_t(g - 3) * 256 + low;
            if (!r.Number(&length)) break;
            uint64_t total = offset <= 127 ? uint64_t(length) + 2 : length;
            if (offset == 0 || offset > uint64_t(r.d - dst)) {
                r.Fail(ErrorBeforeStart);
                break;
            }
            if (total > uint64_t(r.dEnd - r.d)) {
                r.Fail(ErrorWritePast);
                break;
            }
            lastOffset = uint32_t(offset);
            if (!r.Copy(lastOffset, uint32_t(total))) break;
            seen.longs++;
            continue;
        }
        if (!r.Bit(&bit)) break;
        if (bit == 0) {  // short match or end
            if (!r.Byte(&value)) break;
            uint32_t offset = value >> 1;
            if (offset == 0) {
                if (r.d != r.dEnd) r.Fail(ErrorEndsEarly);
                break;
            }
            if (!r.Copy(offset, 2 + (value & 1))) break;
            seen.shorts++;
            continue;
        }
        uint32_t v = 0;  // near byte
        bool ok = true;
        for (int i = 0; i < 4 && ok; i++) {
            ok = r.Bit(&bit);
            v = v * 2 + bit;
        }
        if (!ok) break;
        if (v == 0) {
            if (r.d == r.dEnd) {
                r.Fail(ErrorWritePast);
                break;
            }
            *r.d++ = 0;
        } else if (!r.Copy(v, 1)) {
            break;
        }
        seen.nears++;
    }
    if (counts) *counts = seen;
    if (error) *error = r.error;
    return r.error == nullptr;
}

// ---------------------------------------------------------------------------
// The fast version. The same decisions in the same order; copies move 8 bytes at a
// time where the offset and the room left allow it.

// Copies length bytes from offset back, as the forward byte loop would. The caller has
// checked that offset <= d - dst and length <= dEnd - d.
static inline void CopyMatch(uint8_t* d, uint32_t offset, uint32_t length, const uint8_t* dEnd)
{
    const uint8_t* from = d - offset;
    if (offset < 8 && offset > 1 && length >= 32 && size_t(length) + 8 <= size_t(dEnd - d)) {
        // A short period: lay down one stretch of at least 8 bytes by hand, then copy
        // from a whole number of periods back, which is 8 or more.
        uint32_t period = offset * ((8 + offset - 1) / offset);
        for (uint32_t i = 0; i < period; i++) d[i] = from[i];
        d += period;
        length -= period;
        offset = period;
        from = d - offset;
    }
    if (offset >= 8 && size_t(length) + 8 <= size_t(dEnd - d)) {
        // Every 8-byte block reads bytes written before it, since offset >= 8. The last
        // block may write up to 7 bytes beyond length, still inside the buffer; they are
        // overwritten later.
        uint8_t* end = d + length;
        do {
            uint64_t block;
            memcpy(&block, from, 8);
            memcpy(d, &block, 8);
            d += 8;
            from += 8;
        } while (d < end);
        return;
    }
    if (offset == 1) {
        memset(d, *from, length);
        return;
    }
    for (uint32_t i = 0; i < length; i++) d[i] = from[i];
}

bool DepackChecked(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size,
                   const char** error)
{
    const uint8_t* s = src;
    const uint8_t* const sEnd = src + packedSize;
    uint8_t* d = dst;
    uint8_t* const dEnd = dst + size;
    // The unused bits of the current tag byte sit at the top of tag, followed by a
    // single 1 marker; tag == 0x80000000 means no bits are left.
    uint32_t tag = 0x80000000u;
    uint32_t lastOffset = 0;
    const char* why = nullptr;

#define DEPACK_FAIL(message) \
    do {                     \
        why = message;       \
        goto done;           \
    } while (0)
#define DEPACK_BIT(out)                                       \
    do {                                                      \
        if (tag == 0x80000000u) {                             \
            if (s == sEnd) DEPACK_FAIL(ErrorReadPast);        \
            tag = (uint32_t(*s++) << 24) | 0x00800000u;       \
        }                                                     \
        out = tag >> 31;                                      \
        tag <<= 1;                                            \
    } while (0)
// A pair from the tag directly when it holds two more bits (the marker lies at bit
// 29 or lower), else bit by bit across the refill.
#define DEPACK_NUMBER(out)                                          \
    do {                                                            \
        uint32_t value_ = 1, more_, bit_;                           \
        do {                                                        \
            if (tag & 0x3FFFFFFFu) {                                \
                more_ = tag >> 31;                                  \
                bit_ = (tag >> 30) & 1;                             \
                tag <<= 2;                                          \
            } else {                                                \
                DEPACK_BIT(more_);                                  \
                DEPACK_BIT(bit_);                                   \
            }                                                       \
            if (value_ > 0x7FFFFFFFu) DEPACK_FAIL(ErrorNumber);     \
            value_ = value_ * 2 + bit_;                             \
        } while (more_);                                            \
        out = value_;                                               \
    } while (0)

    for (;;) {
        if (tag == 0x80000000u) {
            if (s == sEnd) DEPACK_FAIL(ErrorReadPast);
            tag = (uint32_t(*s++) << 24) | 0x00800000u;
        }
        if (int32_t(tag) >= 0) {
            // A run of literals: the leading 0 bits of the tag (the marker ends the
            // count), their bytes back to back in the stream.
            uint32_t run = uint32_t(__builtin_clz(tag));
            if (run <= size_t(sEnd - s) && run <= size_t(dEnd - d)) {
                if (sEnd - s >= 8 && dEnd - d >= 8) {
                    uint64_t block;
                    memcpy(&block, s, 8);
                    memcpy(d, &block, 8);  // bytes past run are written again later
                } else {
                    for (uint32_t i = 0; i < run; i++) d[i] = s[i];
                }
                s += run;
                d += run;
                tag <<= run;
                continue;
            }
            tag <<= 1;  // one at a time, to the byte that fails
            if (s == sEnd) DEPACK_FAIL(ErrorReadPast);
            if (d == dEnd) DEPACK_FAIL(ErrorWritePast);
            *d++ = *s++;
            continue;
        }
        uint32_t kind;  // 2: long match or repeat, 6: short match or end, 7: near byte
        if (tag & 0x1FFFFFFFu) {  // at least 3 bits left
            kind = tag >> 29;
            if (kind < 6) {
                kind = 2;
                tag <<= 2;
            } else {
                tag <<= 3;
            }
        } else {
            uint32_t bit;
            tag <<= 1;
            DEPACK_BIT(bit);
            if (bit == 0) {
                kind = 2;
            } else {
                DEPACK_BIT(bit);
                kind = 6 + bit;
            }
        }
        if (kind == 2) {  // long match or repeat
            uint32_t g, length;
            DEPACK_NUMBER(g);
            uint32_t offset;
            if (g == 2) {
                DEPACK_NUMBER(length);
                if (lastOffset == 0) DEPACK_FAIL(ErrorRepeatFirst);
                offset = lastOffset;
                if (offset > uint32_t(d - dst)) DEPACK_FAIL(ErrorBeforeStart);
                if (length > uint32_t(dEnd - d)) DEPACK_FAIL(ErrorWritePast);
            } else {
                if (s == sEnd) DEPACK_FAIL(ErrorReadPast);
                uint64_t wide = uint64_t(g - 3) * 256 + *s++;
                DEPACK_NUMBER(length);
                uint64_t total = wide <= 127 ? uint64_t(length) + 2 : length;
                if (wide == 0 || wide > uint64_t(d - dst)) DEPACK_FAIL(ErrorBeforeStart);
                if (total > uint64_t(dEnd - d)) DEPACK_FAIL(ErrorWritePast);
                offset = uint32_t(wide);
                length = uint32_t(total);
                lastOffset = offset;
            }
            CopyMatch(d, offset, length, dEnd);
            d += length;
            continue;
        }
        if (kind == 6) {  // short match or end
            if (s == sEnd) DEPACK_FAIL(ErrorReadPast);
            uint32_t b = *s++;
            uint32_t offset = b >> 1;
            if (offset == 0) {
                if (d != dEnd) DEPACK_FAIL(ErrorEndsEarly);
                break;
            }
            uint32_t length = 2 + (b & 1);
            if (offset > uint32_t(d - dst)) DEPACK_FAIL(ErrorBeforeStart);
            if (length > uint32_t(dEnd - d)) DEPACK_FAIL(ErrorWritePast);
            d[0] = d[-ptrdiff_t(offset)];
            d[1] = d[1 - ptrdiff_t(offset)];
            if (length == 3) d[2] = d[2 - ptrdiff_t(offset)];
            d += length;
            continue;
        }
        uint32_t v;  // near byte
        if (tag & 0x0FFFFFFFu) {  // at least 4 bits left
            v = tag >> 28;
            tag <<= 4;
        } else {
            uint32_t b0, b1, b2, b3;
            DEPACK_BIT(b0);
            DEPACK_BIT(b1);
            DEPACK_BIT(b2);
            DEPACK_BIT(b3);
            v = b0 << 3 | b1 << 2 | b2 << 1 | b3;
        }
        if (v > uint32_t(d - dst)) DEPACK_FAIL(ErrorBeforeStart);
        if (d == dEnd) DEPACK_FAIL(ErrorWritePast);
        *d = v ? d[-ptrdiff_t(v)] : 0;
        d++;
    }
done:
#undef DEPACK_NUMBER
#undef DEPACK_BIT
#undef DEPACK_FAIL
    if (error) *error = why;
    return why == nullptr;
}
