// pixels_simd.cpp: the SSE2 and AVX2 loops of the blits, the fade and the faded blit.
// Each gives the same bytes as its plain twin in pixels.cpp (the tests compare them).
// Built with function target attributes; pixels.cpp picks AVX2 only where the
// processor has it.
#include <immintrin.h>

#include <cstring>

#include "images/pixels.h"
#include "images/pixels_internal.h"

// (x * FadeMagic) >> 22 == x / 127 for every x in 0..32385 (255 * 127), the largest
// product of a byte and a fade step.
constexpr int FadeMagic = 33027;
constexpr int FadeShift = 6;  // after the high half of the 16-bit product

// ---------------------------------------------------------------- SSE2

__attribute__((target("sse2"))) static inline __m128i LoadPixel(const uint32_t* p)
{
    return _mm_cvtsi32_si128(int(*p));
}

__attribute__((target("sse2"))) static inline void StorePixel(uint32_t* p, __m128i v)
{
    *p = uint32_t(_mm_cvtsi128_si32(v));
}

__attribute__((target("sse2"))) void BlitAddSpanSse2(const BlitSpan& span)
{
    const uint32_t* src = span.src;
    uint32_t* dst = span.dst;
    for (int32_t row = 0; row < span.rows; row++) {
        int32_t i = 0;
        // Single pixels until the destination is 16-byte aligned: no store splits a line.
        while (i < span.run && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0) {
            StorePixel(dst + i, _mm_adds_epu8(LoadPixel(dst + i), LoadPixel(src + i)));
            i++;
        }
        for (; i + 16 <= span.run; i += 16) {
            __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
            __m128i s2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
            __m128i s3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 12));
            __m128i* d = reinterpret_cast<__m128i*>(dst + i);
            _mm_store_si128(d, _mm_adds_epu8(_mm_load_si128(d), s0));
            _mm_store_si128(d + 1, _mm_adds_epu8(_mm_load_si128(d + 1), s1));
            _mm_store_si128(d + 2, _mm_adds_epu8(_mm_load_si128(d + 2), s2));
            _mm_store_si128(d + 3, _mm_adds_epu8(_mm_load_si128(d + 3), s3));
        }
        for (; i + 4 <= span.run; i += 4) {
            __m128i* d = reinterpret_cast<__m128i*>(dst + i);
            __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            _mm_store_si128(d, _mm_adds_epu8(_mm_load_si128(d), s));
        }
        for (; i < span.run; i++) StorePixel(dst + i, _mm_adds_epu8(LoadPixel(dst + i), LoadPixel(src + i)));
        src += span.srcStride;
        dst += span.dstStride;
    }
}

// Four alpha bytes spread over the colour bytes of four pixels (top bytes 0).
__attribute__((target("sse2"))) static inline __m128i SpreadAlpha4(const uint8_t* alpha)
{
    int32_t four;
    memcpy(&four, alpha, 4);
    __m128i a = _mm_cvtsi32_si128(four);
    a = _mm_unpacklo_epi8(a, a);
    a = _mm_unpacklo_epi16(a, a);
    return _mm_and_si128(a, _mm_set1_epi32(0x00FFFFFF));
}

// (s * a) >> 8 per 16-bit lane, with s given as s << 8 (the source byte in the high
// half of the lane) and a as a plain 16-bit value: the high half of the product.
__attribute__((target("sse2"))) static inline __m128i Weigh16(__m128i sHigh, __m128i a)
{
    return _mm_mulhi_epu16(sHigh, a);
}

__attribute__((target("sse2"))) void BlitAlphaAddSpanSse2(const BlitSpan& span)
{
    const __m128i zero = _mm_setzero_si128();
    const uint32_t* src = span.src;
    const uint8_t* alpha = span.alpha;
    uint32_t* dst = span.dst;
    for (int32_t row = 0; row < span.rows; row++) {
        int32_t i = 0;
        for (; i + 4 <= span.run; i += 4) {
            __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i a = SpreadAlpha4(alpha + i);
            __m128i lo = Weigh16(_mm_unpacklo_epi8(zero, s), _mm_unpacklo_epi8(a, zero));
            __m128i hi = Weigh16(_mm_unpackhi_epi8(zero, s), _mm_unpackhi_epi8(a, zero));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d, _mm_packus_epi16(lo, hi)));
        }
        for (; i < span.run; i++) {
            __m128i s = _mm_unpacklo_epi8(zero, LoadPixel(src + i));
            __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(alpha[i] * 0x010101u)), zero);
            __m128i added = _mm_packus_epi16(Weigh16(s, a), zero);
            StorePixel(dst + i, _mm_adds_epu8(LoadPixel(dst + i), added));
        }
        src += span.srcStride;
        alpha += span.srcStride;
        dst += span.dstStride;
    }
}

// One fade step on bytes widened to 16 bits: v * step / 127 towards 0, or
// v + (255 - v) * step / 127 towards 255.
__attribute__((target("sse2"))) static inline __m128i Fade16(__m128i v, __m128i step, bool up)
{
    const __m128i magic = _mm_set1_epi16(short(FadeMagic));
    __m128i base = up ? _mm_sub_epi16(_mm_set1_epi16(255), v) : v;
    __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(base, step), magic), FadeShift);
    return up ? _mm_add_epi16(v, q) : q;
}

__attribute__((target("sse2"))) void FadeSpanSse2(uint32_t* pixels, size_t count, int row)
{
    row &= 255;
    int exception = FadeException(row);
    if (exception == -2) return FadeSpanScalar(pixels, count, row);
    const bool up = row >= 128;
    const __m128i zero = _mm_setzero_si128();
    const __m128i step = _mm_set1_epi16(short(up ? row - 128 : row));
    const __m128i top = _mm_set1_epi32(int(0xFF000000u));
    const __m128i odd = _mm_set1_epi8(char(exception < 0 ? 0 : exception));
    const __m128i oddValue = _mm_set1_epi8(char(exception < 0 ? 0 : FadeTable[row * 256 + exception]));
    const __m128i useOdd = _mm_set1_epi8(char(exception < 0 ? 0 : 0xFF));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        __m128i r = _mm_packus_epi16(Fade16(_mm_unpacklo_epi8(p, zero), step, up),
                                     Fade16(_mm_unpackhi_epi8(p, zero), step, up));
        __m128i m = _mm_and_si128(_mm_cmpeq_epi8(p, odd), useOdd);
        r = _mm_or_si128(_mm_andnot_si128(m, r), _mm_and_si128(m, oddValue));
        r = _mm_or_si128(_mm_andnot_si128(top, r), _mm_and_si128(top, p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), r);
    }
    FadeSpanScalar(pixels + i, count - i, row);
}

// ---------------------------------------------------------------- SSE2: BlitAddFaded

// A colour byte c faded by grey level g as FadeFormula has it, c * g / 127 below 128
// and c + (255 - c) * (g - 128) / 127 from 128 on, is in both halves one sum divided
// by 127: (c * y0 + (255 - c) * y1) / 127 with y0 = min(g, 127), y1 = max(g - 128, 0),
// since c * 127 / 127 = c. The sum is at most 255 * 127 = 32385: a signed 16-bit lane,
// and within FadeMagic's range.

// The weights (c, 255 - c) of blue, green and red, then (0, 0) for the top byte.
__attribute__((target("sse2"))) static inline __m128i FadedWeightsSse2(uint32_t colour)
{
    const short b = short(colour & 255), g = short((colour >> 8) & 255), r = short((colour >> 16) & 255);
    return _mm_setr_epi16(b, short(255 - b), g, short(255 - g), r, short(255 - r), 0, 0);
}

// Four pixels' faded colours from their (y0, y1) pairs, one 32-bit lane each.
__attribute__((target("sse2"))) static inline __m128i Faded4Sse2(__m128i pairs, __m128i weights)
{
    const __m128i magic = _mm_set1_epi16(short(FadeMagic));
    __m128i p0 = _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0x00), weights);
    __m128i p1 = _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0x55), weights);
    __m128i p2 = _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0xAA), weights);
    __m128i p3 = _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0xFF), weights);
    __m128i lo = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(p0, p1), magic), FadeShift);
    __m128i hi = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(p2, p3), magic), FadeShift);
    return _mm_packus_epi16(lo, hi);
}

// Eight pixels' faded colours from the eight grey levels in the low half of `grey`.
__attribute__((target("sse2"))) static inline void Faded8Sse2(__m128i grey, __m128i weights, __m128i* lo,
                                                             __m128i* hi)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i y0 = _mm_unpacklo_epi8(_mm_min_epu8(grey, _mm_set1_epi8(127)), zero);
    __m128i y1 = _mm_unpacklo_epi8(_mm_subs_epu8(grey, _mm_set1_epi8(char(128))), zero);
    *lo = Faded4Sse2(_mm_unpacklo_epi16(y0, y1), weights);
    *hi = Faded4Sse2(_mm_unpackhi_epi16(y0, y1), weights);
}

// Pixels first .. first + count - 1 of an eight-pixel window: the window's colours from
// its eight grey levels, then added one pixel at a time.
__attribute__((target("sse2"))) static void FadedLanesSse2(const uint8_t* shade, __m128i weights, uint32_t* dst,
                                                          int32_t first, int32_t count)
{
    // Unaligned stores: the Windows ABIs do not promise an aligned stack.
    uint32_t faded[8];
    __m128i lo, hi;
    Faded8Sse2(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shade)), weights, &lo, &hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(faded), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(faded + 4), hi);
    for (int32_t i = first; i < first + count; i++)
        StorePixel(dst + i, _mm_adds_epu8(LoadPixel(dst + i), LoadPixel(faded + i)));
}

__attribute__((target("sse2"))) void BlitAddFadedSpanSse2(const FadedSpan& span)
{
    for (int32_t row = 0; row < span.rows; row++) {
        const uint8_t* shade = span.shade + row * span.shadeStride;
        uint32_t* dst = span.dst + row * span.dstStride;
        const uint32_t colour = span.colours[row];
        // Rows shorter than a window, and colours the formula does not fade as the table does.
        if (span.run < 8 || !FadeFollowsFormula(colour)) {
            BlitAddFadedRowScalar(shade, colour, dst, span.run);
            continue;
        }
        const __m128i weights = FadedWeightsSse2(colour);
        // Up to three pixels until the destination is 16-byte aligned.
        int32_t i = int32_t((16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15) / 4;
        if (i > 0) FadedLanesSse2(shade, weights, dst, 0, i);
        for (; i + 8 <= span.run; i += 8) {
            __m128i lo, hi;
            Faded8Sse2(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shade + i)), weights, &lo, &hi);
            __m128i* d = reinterpret_cast<__m128i*>(dst + i);
            _mm_store_si128(d, _mm_adds_epu8(_mm_load_si128(d), lo));
            _mm_store_si128(d + 1, _mm_adds_epu8(_mm_load_si128(d + 1), hi));
        }
        // The last pixels, as the end of the row's last window.
        const int32_t left = span.run - i;
        if (left > 0) FadedLanesSse2(shade + span.run - 8, weights, dst + span.run - 8, 8 - left, left);
    }
}

// ---------------------------------------------------------------- AVX2

__attribute__((target("avx2"))) void BlitAddSpanAvx2(const BlitSpan& span)
{
    const uint32_t* src = span.src;
    uint32_t* dst = span.dst;
    for (int32_t row = 0; row < span.rows; row++) {
        int32_t i = 0;
        // Single pixels until the destination is 32-byte aligned: no store splits a line.
        while (i < span.run && (reinterpret_cast<uintptr_t>(dst + i) & 31) != 0) {
            StorePixel(dst + i, _mm_adds_epu8(LoadPixel(dst + i), LoadPixel(src + i)));
            i++;
        }
        for (; i + 16 <= span.run; i += 16) {
            __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8));
            __m256i d0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(dst + i));
            __m256i d1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(dst + i + 8));
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_adds_epu8(d0, s0));
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 8), _mm256_adds_epu8(d1, s1));
        }
        for (; i + 4 <= span.run; i += 4) {
            __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d, s));
        }
        for (; i < span.run; i++) StorePixel(dst + i, _mm_adds_epu8(LoadPixel(dst + i), LoadPixel(src + i)));
        src += span.srcStride;
        dst += span.dstStride;
    }
}

// Eight alpha bytes as 16-bit weights laid out like the source pixels after
// unpacking: *lo for pixels 0, 1 (low half) and 4, 5 (high half), *hi for 2, 3 and
// 6, 7; blue, green and red get a, the top byte 0.
__attribute__((target("avx2"))) static inline void SpreadAlpha8(const uint8_t* alpha, __m256i* lo, __m256i* hi)
{
    int64_t eight;
    memcpy(&eight, alpha, 8);
    __m256i a = _mm256_set1_epi64x(eight);
    const char z = char(0x80);  // a pshufb index that gives 0
    const __m256i pickLo = _mm256_setr_epi8(0, z, 0, z, 0, z, z, z, 1, z, 1, z, 1, z, z, z,
                                            4, z, 4, z, 4, z, z, z, 5, z, 5, z, 5, z, z, z);
    const __m256i pickHi = _mm256_setr_epi8(2, z, 2, z, 2, z, z, z, 3, z, 3, z, 3, z, z, z,
                                            6, z, 6, z, 6, z, z, z, 7, z, 7, z, 7, z, z, z);
    *lo = _mm256_shuffle_epi8(a, pickLo);
    *hi = _mm256_shuffle_epi8(a, pickHi);
}

__attribute__((target("avx2"))) static inline __m256i Weigh16x16(__m256i sHigh, __m256i a)
{
    return _mm256_mulhi_epu16(sHigh, a);
}

__attribute__((target("avx2"))) void BlitAlphaAddSpanAvx2(const BlitSpan& span)
{
    const __m256i zero = _mm256_setzero_si256();
    const int32_t wide = span.run & ~7;  // the columns of whole 8-pixel steps, in every row
    const uint32_t* src = span.src;
    const uint8_t* alpha = span.alpha;
    uint32_t* dst = span.dst;
    for (int32_t row = 0; row < span.rows && wide > 0; row++) {
        for (int32_t i = 0; i < wide; i += 8) {
            __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            __m256i aLo, aHi;
            SpreadAlpha8(alpha + i, &aLo, &aHi);
            // Unpacking works within each 128-bit half, as SpreadAlpha8 lays out the weights.
            __m256i lo = Weigh16x16(_mm256_unpacklo_epi8(zero, s), aLo);
            __m256i hi = Weigh16x16(_mm256_unpackhi_epi8(zero, s), aHi);
            __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                                _mm256_adds_epu8(d, _mm256_packus_epi16(lo, hi)));
        }
        src += span.srcStride;
        alpha += span.srcStride;
        dst += span.dstStride;
    }
    // The last run % 8 columns of every row: the SSE2 loop's four- and one-pixel steps.
    if (wide == span.run) return;
    BlitSpan tail = span;
    tail.src += wide;
    tail.alpha += wide;
    tail.dst += wide;
    tail.run -= wide;
    BlitAlphaAddSpanSse2(tail);
}

__attribute__((target("avx2"))) static inline __m256i Fade16x16(__m256i v, __m256i step, bool up)
{
    const __m256i magic = _mm256_set1_epi16(short(FadeMagic));
    __m256i base = up ? _mm256_sub_epi16(_mm256_set1_epi16(255), v) : v;
    __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(base, step), magic), FadeShift);
    return up ? _mm256_add_epi16(v, q) : q;
}

__attribute__((target("avx2"))) void FadeSpanAvx2(uint32_t* pixels, size_t count, int row)
{
    row &= 255;
    int exception = FadeException(row);
    if (exception == -2) return FadeSpanScalar(pixels, count, row);
    const bool up = row >= 128;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i step = _mm256_set1_epi16(short(up ? row - 128 : row));
    const __m256i top = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i odd = _mm256_set1_epi8(char(exception < 0 ? 0 : exception));
    const __m256i oddValue = _mm256_set1_epi8(char(exception < 0 ? 0 : FadeTable[row * 256 + exception]));
    const __m256i useOdd = _mm256_set1_epi8(char(exception < 0 ? 0 : 0xFF));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        __m256i r = _mm256_packus_epi16(Fade16x16(_mm256_unpacklo_epi8(p, zero), step, up),
                                        Fade16x16(_mm256_unpackhi_epi8(p, zero), step, up));
        __m256i m = _mm256_and_si256(_mm256_cmpeq_epi8(p, odd), useOdd);
        r = _mm256_blendv_epi8(r, oddValue, m);
        r = _mm256_blendv_epi8(r, p, top);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), r);
    }
    FadeSpanSse2(pixels + i, count - i, row);
}

// ---------------------------------------------------------------- AVX2: BlitAddFaded

// The sums of the SSE2 form above, with each pixel's (y0, y1) pair as two bytes and
// the weights as bytes (c, 255 - c): one maddubs gives a channel's sum.
__attribute__((target("avx2"))) static inline __m256i FadedWeightsAvx2(uint32_t colour)
{
    const uint32_t b = colour & 255, g = (colour >> 8) & 255, r = (colour >> 16) & 255;
    const int low = int(b | (255 - b) << 8 | g << 16 | (255 - g) << 24), high = int(r | (255 - r) << 8);
    return _mm256_setr_epi32(low, high, low, high, low, high, low, high);
}

// Eight pixels' faded colours from their (y0, y1) byte pairs: each pair copied to its
// pixel's blue, green and red lanes, pixels 0, 1 | 4, 5 in one vector and 2, 3 | 6, 7 in
// the other, so that the pack within each 128-bit half puts them back in order.
__attribute__((target("avx2"))) static inline __m256i Faded8Avx2(__m128i pairs, __m256i weights)
{
    const char z = char(0x80);  // a pshufb index that gives 0
    const __m256i pickA = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, z, z, 2, 3, 2, 3, 2, 3, z, z,
                                           8, 9, 8, 9, 8, 9, z, z, 10, 11, 10, 11, 10, 11, z, z);
    const __m256i pickB = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, z, z, 6, 7, 6, 7, 6, 7, z, z,
                                           12, 13, 12, 13, 12, 13, z, z, 14, 15, 14, 15, 14, 15, z, z);
    const __m256i magic = _mm256_set1_epi16(short(FadeMagic));
    __m256i both = _mm256_broadcastsi128_si256(pairs);
    __m256i a = _mm256_maddubs_epi16(weights, _mm256_shuffle_epi8(both, pickA));
    __m256i b = _mm256_maddubs_epi16(weights, _mm256_shuffle_epi8(both, pickB));
    a = _mm256_srli_epi16(_mm256_mulhi_epu16(a, magic), FadeShift);
    b = _mm256_srli_epi16(_mm256_mulhi_epu16(b, magic), FadeShift);
    return _mm256_packus_epi16(a, b);
}

// Up to sixteen grey levels as their (y0, y1) byte pairs: pixels 0-7 in *lo, 8-15 in *hi.
__attribute__((target("avx2"))) static inline void FadedPairs(__m128i grey, __m128i* lo, __m128i* hi)
{
    __m128i y0 = _mm_min_epu8(grey, _mm_set1_epi8(127));
    __m128i y1 = _mm_subs_epu8(grey, _mm_set1_epi8(char(128)));
    *lo = _mm_unpacklo_epi8(y0, y1);
    *hi = _mm_unpackhi_epi8(y0, y1);
}

// Pixels first .. first + count - 1 of an eight-pixel window, as FadedLanesSse2.
__attribute__((target("avx2"))) static void FadedLanesAvx2(const uint8_t* shade, __m256i weights, uint32_t* dst,
                                                          int32_t first, int32_t count)
{
    uint32_t faded[8];
    __m128i lo, hi;
    FadedPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shade)), &lo, &hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(faded), Faded8Avx2(lo, weights));
    for (int32_t i = first; i < first + count; i++)
        StorePixel(dst + i, _mm_adds_epu8(LoadPixel(dst + i), LoadPixel(faded + i)));
}

__attribute__((target("avx2"))) void BlitAddFadedSpanAvx2(const FadedSpan& span)
{
    for (int32_t row = 0; row < span.rows; row++) {
        const uint8_t* shade = span.shade + row * span.shadeStride;
        uint32_t* dst = span.dst + row * span.dstStride;
        const uint32_t colour = span.colours[row];
        // Rows shorter than a window, and colours the formula does not fade as the table does.
        if (span.run < 8 || !FadeFollowsFormula(colour)) {
            BlitAddFadedRowScalar(shade, colour, dst, span.run);
            continue;
        }
        const __m256i weights = FadedWeightsAvx2(colour);
        // Up to seven pixels until the destination is 32-byte aligned: no store splits a line.
        int32_t i = int32_t((32 - (reinterpret_cast<uintptr_t>(dst) & 31)) & 31) / 4;
        if (i > 0) FadedLanesAvx2(shade, weights, dst, 0, i);
        for (; i + 16 <= span.run; i += 16) {
            __m128i lo, hi;
            FadedPairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shade + i)), &lo, &hi);
            __m256i* d = reinterpret_cast<__m256i*>(dst + i);
            _mm256_store_si256(d, _mm256_adds_epu8(_mm256_load_si256(d), Faded8Avx2(lo, weights)));
            _mm256_store_si256(d + 1, _mm256_adds_epu8(_mm256_load_si256(d + 1), Faded8Avx2(hi, weights)));
        }
        if (i + 8 <= span.run) {
            __m128i lo, hi;
            FadedPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shade + i)), &lo, &hi);
            __m256i* d = reinterpret_cast<__m256i*>(dst + i);
            _mm256_store_si256(d, _mm256_adds_epu8(_mm256_load_si256(d), Faded8Avx2(lo, weights)));
            i += 8;
        }
        // The last pixels, as the end of the row's last window.
        const int32_t left = span.run - i;
        if (left > 0) FadedLanesAvx2(shade + span.run - 8, weights, dst + span.run - 8, 8 - left, left);
    }
}
