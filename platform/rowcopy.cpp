// rowcopy.cpp: the repeated-pixel row copy (rowcopy.h), plain and SSE2. Our own loop
// rather than the C library's memcpy even at factor 1: the library copies rows of
// 2 KB or more with a string instruction that, on some processors, crawls at certain
// placements of the two rows (seen: a frame's rows into the X server's shared image
// at a seventh of the speed, in one run of two).
#include "platform/rowcopy.h"

#include <emmintrin.h>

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
