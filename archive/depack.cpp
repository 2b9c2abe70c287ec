// depack.cpp: the expander of archive entries, bounded by both buffer lengths.
#include "archive/depack.h"

#include <cstddef>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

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

bool DepackLead(const uint8_t* src, uint32_t packedSize, uint32_t size, uint32_t* lead)
{
    // The tokens read as in DepackPlain, the output only counted.
    PlainReader r{src, src + packedSize, nullptr, nullptr, nullptr, 0, 0, nullptr};
    uint64_t d = 0, most = 0;
    uint32_t lastOffset = 0;
    for (;;) {
        uint64_t read = uint64_t(r.s - src);
        uint32_t bit, value, length = 0;
        if (r.bitsLeft == 0 && r.sEnd - r.s >= 9 && r.s[0] == 0 && size - d >= 8) {
            r.s += 9;  // a tag of eight literals and the eight
            d += 8;
            if (d > read && d - read > most) most = d - read;
            continue;
        }
        if (!r.Bit(&bit)) return false;
        if (bit == 0) {
            if (!r.Byte(&value)) return false;
            length = 1;
        } else {
            if (!r.Bit(&bit)) return false;
            if (bit == 0) {
                uint32_t g;
                if (!r.Number(&g)) return false;
                if (g == 2) {
                    if (!r.Number(&length) || lastOffset == 0 || lastOffset > d) return false;
                } else {
                    uint32_t low;
                    if (!r.Byte(&low) || !r.Number(&length)) return false;
                    uint64_t offset = uint64_t(g - 3) * 256 + low;
                    uint64_t total = offset <= 127 ? uint64_t(length) + 2 : length;
                    if (offset == 0 || offset > d || total > size - d) return false;
                    lastOffset = uint32_t(offset);
                    length = uint32_t(total);
                }
            } else {
                if (!r.Bit(&bit)) return false;
                if (bit == 0) {
                    if (!r.Byte(&value)) return false;
                    if (value >> 1 == 0) break;  // the end
                    if (value >> 1 > d) return false;
                    length = 2 + (value & 1);
                } else {
                    uint32_t v = 0;
                    for (int i = 0; i < 4; i++) {
                        if (!r.Bit(&bit)) return false;
                        v = v * 2 + bit;
                    }
                    if (v > d) return false;
                    length = 1;
                }
            }
        }
        if (length > size - d) return false;
        d += length;
        if (d > read && d - read > most) most = d - read;
    }
    if (d != size) return false;
    *lead = uint32_t(most);
    return true;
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

// The pairs of a number that the unused bits of a tag byte hold. The index is the
// tag's top 9 bits: the unused bits, the 1 marker, then zeros.
struct NumberStep {
    uint8_t shift;  // the bits of the whole pairs taken, two a pair
    uint8_t bits;   // their data bits, first most significant
    uint8_t done;   // 1 when the last pair taken ends the number
    uint8_t first;  // the value so far when the number starts here: 1, then the bits
};

struct NumberTable {
    NumberStep steps[512];
};

static constexpr NumberTable BuildNumberTable()
{
    NumberTable table{};
    for (int left = 0; left <= 8; left++) {
        for (int bitsValue = 0; bitsValue < (1 << left); bitsValue++) {
            int index = ((bitsValue << 1) | 1) << (8 - left);
            NumberStep step{0, 0, 0, 0};
            for (int k = 0; k + 2 <= left && !step.done; k += 2) {
                int more = (bitsValue >> (left - 1 - k)) & 1;
                int bit = (bitsValue >> (left - 2 - k)) & 1;
                step.shift = uint8_t(step.shift + 2);
                step.bits = uint8_t(step.bits * 2 + bit);
                step.done = uint8_t(more == 0);
            }
            step.first = uint8_t((1 << (step.shift / 2)) | step.bits);
            table.steps[index] = step;
        }
    }
    return table;
}

static constexpr NumberTable NumberSteps = BuildNumberTable();

// A whole number read from the top 12 bits of a window of bits (a tag's unused bits,
// then the next tag's): its value and the bits it takes, 0 when it runs past those 12.
struct WindowNumber {
    uint8_t value;
    uint8_t bits;
};

struct WindowNumberTable {
    WindowNumber numbers[4096];
};

static constexpr WindowNumberTable BuildWindowNumberTable()
{
    WindowNumberTable table{};
    for (int index = 0; index < 4096; index++) {
        int value = 1;
        for (int k = 0; k < 6; k++) {
            int more = (index >> (11 - 2 * k)) & 1;
            int bit = (index >> (10 - 2 * k)) & 1;
            value = value * 2 + bit;
            if (!more) {
                table.numbers[index] = WindowNumber{uint8_t(value), uint8_t(2 * k + 2)};
                break;
            }
        }
    }
    return table;
}

static constexpr WindowNumberTable WindowNumbers = BuildWindowNumberTable();

// The fast depacker's body, built twice below: for any processor, and for those with
// LZCNT and BMI2, whose leading-zero count and shifts take a cycle where BSR and the
// older shifts take several, on the path every token waits for.
__attribute__((always_inline)) static inline bool DepackFast(const uint8_t* src, uint32_t packedSize, uint8_t* dst,
                                                             uint32_t size, const char** error)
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
// The first table step takes the whole pairs the tag holds. A number that runs on into
// the next tag byte (no data byte comes between) is read again from the two together
// when it ends within 12 bits; else pairs come from the table one tag at a time, a pair
// split across two tags taking its data bit from the next one. A value past 32 bits is
// refused, as the plain reader refuses it at the doubling that would overflow.
#define DEPACK_NUMBER(out)                                          \
    do {                                                            \
        if (tag == 0x80000000u) {                                   \
            if (s == sEnd) DEPACK_FAIL(ErrorReadPast);              \
            tag = (uint32_t(*s++) << 24) | 0x00800000u;             \
        }                                                           \
        const NumberStep first_ = NumberSteps.steps[tag >> 23];     \
        uint32_t start_ = tag;                                      \
        tag <<= first_.shift;                                       \
        uint64_t value_ = first_.first;                             \
        bool going_ = !first_.done;                                 \
        if (going_ && s != sEnd) {                                  \
            uint32_t marker_ = start_ & (0u - start_);              \
            uint32_t left_ = 31 - uint32_t(__builtin_ctz(start_));  \
            uint32_t window_ = (start_ ^ marker_) | (uint32_t(*s) << (24 - left_)) | (marker_ >> 8); \
            const WindowNumber whole_ = WindowNumbers.numbers[window_ >> 20]; \
            if (whole_.bits != 0 && whole_.bits <= left_ + 8) {     \
                value_ = whole_.value;                              \
                tag = window_ << whole_.bits;                       \
                s++;                                                \
                going_ = false;                                     \
            }                                                       \
        }                                                           \
        if (going_) {                                               \
            for (;;) {                                              \
                if (tag != 0x80000000u) {                           \
                    /* one bit left: a pair split across two tags */\
                    uint32_t more_ = tag >> 31;                     \
                    if (s == sEnd) DEPACK_FAIL(ErrorReadPast);      \
                    tag = (uint32_t(*s++) << 24) | 0x00800000u;     \
                    value_ = value_ * 2 + (tag >> 31);              \
                    tag <<= 1;                                      \
                    if (value_ > 0xFFFFFFFFu) DEPACK_FAIL(ErrorNumber); \
                    if (!more_) break;                              \
                }                                                   \
                if (tag == 0x80000000u) {                           \
                    if (s == sEnd) DEPACK_FAIL(ErrorReadPast);      \
                    tag = (uint32_t(*s++) << 24) | 0x00800000u;     \
                }                                                   \
                const NumberStep step_ = NumberSteps.steps[tag >> 23]; \
                value_ = (value_ << (step_.shift / 2)) | step_.bits; \
                tag <<= step_.shift;                                \
                if (value_ > 0xFFFFFFFFu) DEPACK_FAIL(ErrorNumber); \
                if (step_.done) break;                              \
            }                                                       \
        }                                                           \
        out = uint32_t(value_);                                     \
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
            if (sEnd - s >= 8 && dEnd - d >= 8) {  // room for any run, at most 8
                uint64_t block;
                memcpy(&block, s, 8);
                memcpy(d, &block, 8);  // bytes past run are written again later
                s += run;
                d += run;
                tag <<= run;
                // Tag bytes of eight literals each (0x00), one after another, as in data
                // that hardly packs: eight bytes to copy for each, two at a time.
                if (tag == 0x80000000u) {
                    while (sEnd - s >= 18 && dEnd - d >= 16 && (s[0] | s[9]) == 0) {
                        uint64_t first, second;
                        memcpy(&first, s + 1, 8);
                        memcpy(&second, s + 10, 8);
                        memcpy(d, &first, 8);
                        memcpy(d + 8, &second, 8);
                        s += 18;
                        d += 16;
                    }
                    if (sEnd - s >= 9 && dEnd - d >= 8 && s[0] == 0) {
                        memcpy(&block, s + 1, 8);
                        memcpy(d, &block, 8);
                        s += 9;
                        d += 8;
                    }
                }
                continue;
            }
            if (run <= size_t(sEnd - s) && run <= size_t(dEnd - d)) {
                for (uint32_t i = 0; i < run; i++) d[i] = s[i];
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
        } else if (tag == 0xA0000000u) {  // "1 0" were the last two bits
            kind = 2;
            tag = 0x80000000u;
        } else {
            // "1 1" were the last two bits (0xE0000000), or "1" the last one
            // (0xC0000000): the prefix ends in the next tag byte, which comes at once.
            if (s == sEnd) DEPACK_FAIL(ErrorReadPast);
            uint32_t fresh = (uint32_t(*s++) << 24) | 0x00800000u;
            if (tag == 0xE0000000u) {
                kind = 6 + (fresh >> 31);
                tag = fresh << 1;
            } else if (int32_t(fresh) >= 0) {
                kind = 2;
                tag = fresh << 1;
            } else {
                kind = 6 + ((fresh >> 30) & 1);
                tag = fresh << 2;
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
                if ((tag & 0x3FFFFFFFu) && int32_t(tag) >= 0) {  // a one-pair length
                    length = 2 + ((tag >> 30) & 1);
                    tag <<= 2;
                } else {
                    DEPACK_NUMBER(length);
                }
                uint64_t total = wide <= 127 ? uint64_t(length) + 2 : length;
                if (wide == 0 || wide > uint64_t(d - dst)) DEPACK_FAIL(ErrorBeforeStart);
                if (total > uint64_t(dEnd - d)) DEPACK_FAIL(ErrorWritePast);
                offset = uint32_t(wide);
                length = uint32_t(total);
                lastOffset = offset;
            }
            if (offset >= 16 && length <= 16 && dEnd - d >= 16) {
                uint64_t a, b;
                memcpy(&a, d - offset, 8);
                memcpy(&b, d - offset + 8, 8);
                memcpy(d, &a, 8);
                memcpy(d + 8, &b, 8);
            } else {
                CopyMatch(d, offset, length, dEnd);
            }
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
            if (offset >= 3 && dEnd - d >= 4) {
                uint32_t word;
                memcpy(&word, d - offset, 4);
                memcpy(d, &word, 4);
            } else {
                d[0] = d[-ptrdiff_t(offset)];
                d[1] = d[1 - ptrdiff_t(offset)];
                if (length == 3) d[2] = d[2 - ptrdiff_t(offset)];
            }
            d += length;
            continue;
        }
        uint32_t v;  // near byte
        if (tag & 0x0FFFFFFFu) {  // at least 4 bits left
            v = tag >> 28;
            tag <<= 4;
        } else {  // the rest of v in the next tag byte, which comes at once
            uint32_t left = 31 - uint32_t(__builtin_ctz(tag));  // 0 to 3
            uint32_t high = left ? tag >> (32 - left) : 0;
            if (s == sEnd) DEPACK_FAIL(ErrorReadPast);
            uint32_t fresh = (uint32_t(*s++) << 24) | 0x00800000u;
            v = high << (4 - left) | fresh >> (28 + left);
            tag = fresh << (4 - left);
        }
        if (v > uint32_t(d - dst)) DEPACK_FAIL(ErrorBeforeStart);
        if (d == dEnd) DEPACK_FAIL(ErrorWritePast);
        *d = uint8_t(d[-ptrdiff_t(v)] & (0u - (v != 0)));  // v = 0 writes 0, without a branch
        d++;
    }
done:
#undef DEPACK_NUMBER
#undef DEPACK_FAIL
    if (error) *error = why;
    return why == nullptr;
}

bool DepackCheckedBaseline(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size,
                           const char** error)
{
    return DepackFast(src, packedSize, dst, size, error);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("lzcnt,bmi,bmi2"))) bool DepackCheckedBmi2(const uint8_t* src, uint32_t packedSize,
                                                                  uint8_t* dst, uint32_t size, const char** error)
{
    return DepackFast(src, packedSize, dst, size, error);
}

bool DepackCpuHasBmi2()
{
    static const bool has = [] {
        unsigned a, b, c, d;
        if (!__get_cpuid(0x80000001u, &a, &b, &c, &d) || !(c & (1u << 5))) return false;  // LZCNT
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return (b & (1u << 3)) != 0 && (b & (1u << 8)) != 0;  // BMI1, BMI2
    }();
    return has;
}
#else
bool DepackCheckedBmi2(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size, const char** error)
{
    return DepackFast(src, packedSize, dst, size, error);
}

bool DepackCpuHasBmi2()
{
    return false;
}
#endif

bool DepackChecked(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size,
                   const char** error)
{
    static bool (*const chosen)(const uint8_t*, uint32_t, uint8_t*, uint32_t, const char**) =
        DepackCpuHasBmi2() ? DepackCheckedBmi2 : DepackCheckedBaseline;
    return chosen(src, packedSize, dst, size, error);
}
