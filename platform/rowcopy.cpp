// rowcopy.cpp: the row copies and the scaled picture of rowcopy.h, plain and SSE2.
// Our own loops rather than the C library's memcpy: the library copies rows of 2 KB
// or more with a string instruction that, on some processors, crawls at certain
// placements of the two rows (seen: a frame's rows into the X server's shared image
// at a seventh of the speed, in one run of two).
#include "platform/rowcopy.h"

#include <emmintrin.h>

#include <algorithm>
#include <vector>

void RepeatPixelsPlain(const uint32_t* from, uint32_t* to, int32_t count, int32_t factor)
{
    for (int32_t i = 0; i < count; i++)
        for (int32_t k = 0; k < factor; k++) *to++ = from[i];
}

__attribute__((target("sse2"))) static inline __m128i Load4(const uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("sse2"))) static inline void Store4(uint32_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

__attribute__((target("sse2"))) void RepeatPixelsSse2(const uint32_t* from, uint32_t* to, int32_t count,
                                                       int32_t factor)
{
    int32_t i = 0;
    switch (factor) {
    case 1:
        for (; i + 8 <= count; i += 8) {
            __m128i a = Load4(from + i), b = Load4(from + i + 4);
            Store4(to + i, a);
            Store4(to + i + 4, b);
        }
        for (; i + 4 <= count; i += 4) Store4(to + i, Load4(from + i));
        break;
    case 2:
        for (; i + 4 <= count; i += 4) {
            __m128i p = Load4(from + i);
            Store4(to + 2 * i, _mm_unpacklo_epi32(p, p));      // p0 p0 p1 p1
            Store4(to + 2 * i + 4, _mm_unpackhi_epi32(p, p));  // p2 p2 p3 p3
        }
        break;
    case 3:
        for (; i + 4 <= count; i += 4) {
            __m128i p = Load4(from + i);
            Store4(to + 3 * i, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 0, 0)));      // p0 p0 p0 p1
            Store4(to + 3 * i + 4, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 1, 1)));  // p1 p1 p2 p2
            Store4(to + 3 * i + 8, _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 2)));  // p2 p3 p3 p3
        }
        break;
    default:
        // Each pixel's run of factor >= 4 copies: whole vectors, and the last one
        // ending where the run ends (it overlaps the one before, never the next run).
        for (; i < count; i++) {
            __m128i p = _mm_set1_epi32(int(from[i]));
            uint32_t* run = to + int64_t(i) * factor;
            for (int32_t k = 0; k + 4 <= factor; k += 4) Store4(run + k, p);
            Store4(run + factor - 4, p);
        }
        break;
    }
    RepeatPixelsPlain(from + i, to + int64_t(i) * factor, count - i, factor);
}

void RepeatPixels(const uint32_t* from, uint32_t* to, int32_t count, int32_t factor)
{
    // SSE2 is always there on x86-64, and the 32-bit builds are made for it.
    RepeatPixelsSse2(from, to, count, factor);
}

void StreamPixelsPlain(const uint32_t* from, uint32_t* to, int32_t count)
{
    for (int32_t i = 0; i < count; i++) to[i] = from[i];
}

__attribute__((target("sse2"))) void StreamPixelsSse2(const uint32_t* from, uint32_t* to, int32_t count)
{
    int32_t i = 0;
    // single pixels up to the destination's first 16-byte boundary, which the
    // streaming stores need
    while (i < count && (reinterpret_cast<uintptr_t>(to + i) & 15) != 0) {
        to[i] = from[i];
        i++;
    }
    for (; i + 16 <= count; i += 16) {
        __m128i a = Load4(from + i), b = Load4(from + i + 4), c = Load4(from + i + 8), d = Load4(from + i + 12);
        __m128i* out = reinterpret_cast<__m128i*>(to + i);
        _mm_stream_si128(out, a);
        _mm_stream_si128(out + 1, b);
        _mm_stream_si128(out + 2, c);
        _mm_stream_si128(out + 3, d);
    }
    for (; i + 4 <= count; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), Load4(from + i));
    for (; i < count; i++) to[i] = from[i];
}

void StreamPixels(const uint32_t* from, uint32_t* to, int32_t count)
{
    StreamPixelsSse2(from, to, count);
}

__attribute__((target("sse2"))) void StreamDone()
{
    _mm_sfence();  // the streamed stores are ordered before whatever the display is told next
}

// ---------------------------------------------------------------------------
// A picture into a rectangle

constexpr int64_t StreamFromBytes = int64_t(4) << 20;  // scaled pictures above 4 MB are streamed

static const uint32_t* SourceRow(const uint8_t* picture, int32_t pitch, bool bottomUp, const PixelRect& source,
                                 int32_t p)
{
    int32_t row = bottomUp ? source.y + source.h - 1 - p : source.y + p;
    return reinterpret_cast<const uint32_t*>(picture + int64_t(row) * pitch) + source.x;
}

static uint32_t* TargetRow(const PixelRows& target, int32_t y)
{
    return reinterpret_cast<uint32_t*>(target.pixels + int64_t(y) * target.pitch);
}

void ScalePicturePlain(const uint8_t* picture, int32_t pitch, bool bottomUp, const PixelRect& source,
                       const PixelRows& target, const PixelRect& destination)
{
    if (source.w <= 0 || source.h <= 0 || destination.w <= 0 || destination.h <= 0) return;
    int32_t top = std::max(destination.y, 0), bottom = std::min(destination.y + destination.h, target.height);
    int32_t left = std::max(destination.x, 0), right = std::min(destination.x + destination.w, target.width);
    for (int32_t y = top; y < bottom; y++) {
        const uint32_t* from =
            SourceRow(picture, pitch, bottomUp, source, int32_t(int64_t(y - destination.y) * source.h / destination.h));
        uint32_t* to = TargetRow(target, y);
        for (int32_t x = left; x < right; x++) to[x] = from[int64_t(x - destination.x) * source.w / destination.w];
    }
}

void ScalePicture(const uint8_t* picture, int32_t pitch, bool bottomUp, const PixelRect& source,
                  const PixelRows& target, const PixelRect& destination)
{
    if (source.w <= 0 || source.h <= 0 || destination.w <= 0 || destination.h <= 0) return;
    int32_t factor = destination.w / source.w;
    bool whole = factor >= 1 && destination.w == source.w * factor && destination.h == source.h * factor;
    bool inside = destination.x >= 0 && destination.y >= 0 && destination.x + destination.w <= target.width &&
                  destination.y + destination.h <= target.height;
    if (!whole || !inside) {
        ScalePicturePlain(picture, pitch, bottomUp, source, target, destination);
        return;
    }
    // Each source row is scaled once into a row that stays in the cache, then copied to
    // its factor rows of the target: streamed past the cache where the picture is
    // larger than a cache holds (nobody here reads it again), plainly stored where it
    // is not (measured: streaming costs more below a few MB, and less above).
    static std::vector<uint32_t> scaled;  // grows to the widest row once, then is kept
    if (scaled.size() < size_t(destination.w)) scaled.resize(size_t(destination.w));
    bool stream = int64_t(destination.w) * destination.h * 4 > StreamFromBytes;
    for (int32_t p = 0; p < source.h; p++) {
        const uint32_t* from = SourceRow(picture, pitch, bottomUp, source, p);
        if (factor > 1) RepeatPixels(from, scaled.data(), source.w, factor);
        const uint32_t* row = factor > 1 ? scaled.data() : from;
        for (int32_t k = 0; k < factor; k++) {
            uint32_t* to = TargetRow(target, destination.y + p * factor + k) + destination.x;
            if (stream) StreamPixels(row, to, destination.w);
            else RepeatPixels(row, to, destination.w, 1);
        }
    }
    if (stream) StreamDone();
}

void FillAround(const PixelRows& target, const PixelRect& inner)
{
    int32_t top = std::clamp(inner.y, 0, target.height), bottom = std::clamp(inner.y + inner.h, top, target.height);
    int32_t left = std::clamp(inner.x, 0, target.width), right = std::clamp(inner.x + inner.w, left, target.width);
    for (int32_t y = 0; y < target.height; y++) {
        uint32_t* row = TargetRow(target, y);
        if (y < top || y >= bottom) {
            std::fill(row, row + target.width, 0u);
            continue;
        }
        std::fill(row, row + left, 0u);
        std::fill(row + right, row + target.width, 0u);
    }
}
