// raster_simd.cpp: the SSE2 and AVX2 span fills, each built into its own copy of the
// scan converter. Each gives the same bytes as its plain twin in raster.cpp (the tests
// compare them over random triangles).
//
// The vector units step the attributes, four or eight pixels at a time, and form the
// table indices; the texels themselves are fetched one load each, which on the
// processors we measured beats the gather instructions. Lane k holds the attributes
// that the plain fill reaches after k steps, and each step adds four or eight
// gradients, modulo 2^32 as the plain fill's additions wrap. Every attribute is held
// shifted left by 8 (its low 24 bits are all that an index reads), so that the low byte
// of its integer part is the lane's top byte. Built with function target attributes;
// raster.cpp picks AVX2 only where the processor has it.
#include <immintrin.h>

#include "renderer/raster_internal.h"
#include "renderer/renderer.h"

namespace {

// Lanes 2j and 2j + 1 of a vector of 32-bit indices are the low and high halves of
// pairs[j]. The indices go out through memory, so that the compiler picks the cheapest
// way out of the vector register on each target.
inline uint32_t Low(uint64_t pair) { return uint32_t(pair); }
inline uint32_t High(uint64_t pair) { return uint32_t(pair >> 32); }

// The texels of `lanes` pixels whose indices are in pairs.
inline void FetchTexels(const uint32_t* texture, const uint64_t* pairs, int lanes, uint32_t* out)
{
    for (int j = 0; j < lanes / 2; j++) {
        out[2 * j] = texture[Low(pairs[j])];
        out[2 * j + 1] = texture[High(pairs[j])];
    }
}

inline uint32_t BlendPixel(uint32_t pixel, uint32_t texel)
{
    return ((pixel >> 1) & 0x7F7F7F) + ((texel >> 1) & 0x7F7F7F);
}

// A lit pixel: each colour byte of the texel through the light level's row of
// ShadeTable, the level read from EnvTable; the pixel's top byte stays.
inline void LightPixels(uint32_t* dst, const uint32_t* texture, const uint64_t* texelPairs,
                        const uint64_t* envPairs, int lanes, int count)
{
    uint32_t texels[8], levels[8];
    FetchTexels(texture, texelPairs, lanes, texels);
    for (int j = 0; j < lanes / 2; j++) {
        levels[2 * j] = EnvTable[Low(envPairs[j])];
        levels[2 * j + 1] = EnvTable[High(envPairs[j])];
    }
    for (int k = 0; k < count; k++) {
        const uint8_t* shade = ShadeTable + levels[k] * 256;
        const uint32_t t = texels[k];
        dst[k] = (dst[k] & 0xFF000000u) | uint32_t(shade[t & 255]) | uint32_t(shade[(t >> 8) & 255]) << 8 |
                 uint32_t(shade[(t >> 16) & 255]) << 16;
    }
}

// ---------------------------------------------------------------- SSE2

// One (u, v) attribute pair in four lanes, shifted left by 8: the offsets of lanes 0..3
// from lane 0, and the step of four pixels; made once per triangle.
struct Pair4 {
    __m128i laneU, laneV, stepU, stepV;
    uint32_t du, dv;  // the gradients, 16.16 per pixel
};

__attribute__((target("sse2"))) inline Pair4 MakePair4(uint32_t du, uint32_t dv)
{
    const uint32_t su = du << 8, sv = dv << 8;
    return {_mm_setr_epi32(0, int(su), int(2 * su), int(3 * su)), _mm_setr_epi32(0, int(sv), int(2 * sv), int(3 * sv)),
            _mm_set1_epi32(int(4 * su)), _mm_set1_epi32(int(4 * sv)), du, dv};
}

// The running values of one span, from the attributes at its first pixel.
struct Run4 {
    __m128i u, v;
};

__attribute__((target("sse2"))) inline Run4 StartRun4(const Pair4& p, uint32_t u, uint32_t v)
{
    return {_mm_add_epi32(_mm_set1_epi32(int(u << 8)), p.laneU), _mm_add_epi32(_mm_set1_epi32(int(v << 8)), p.laneV)};
}

// Each lane's 256 x 256 table index, (v's integer part & 255) * 256 + (u's & 255),
// then a step on.
__attribute__((target("sse2"))) inline void Indices4(const Pair4& p, Run4* r, uint64_t* pairs)
{
    const __m128i index =
        _mm_or_si128(_mm_srli_epi32(r->u, 24), _mm_and_si128(_mm_srli_epi32(r->v, 16), _mm_set1_epi32(0xFF00)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs), index);
    r->u = _mm_add_epi32(r->u, p.stepU);
    r->v = _mm_add_epi32(r->v, p.stepV);
}

struct TexturedSse2 {
    Pair4 pair;
    const uint32_t* texture;
    __attribute__((target("sse2"))) TexturedSse2(const uint32_t* g, const uint32_t* t)
        : pair(MakePair4(g[0], g[1])), texture(t)
    {
    }
    __attribute__((target("sse2"))) void operator()(uint32_t* dst, int32_t count, const uint32_t* attr) const
    {
        uint64_t pairs[2];
        if (count < 4) {
            Run4 r = StartRun4(pair, attr[0], attr[1]);
            uint32_t texels[4];
            Indices4(pair, &r, pairs);
            FetchTexels(texture, pairs, 4, texels);
            for (int32_t k = 0; k < count; k++) dst[k] = texels[k];
            return;
        }
        Run4 r = StartRun4(pair, attr[0], attr[1]);
        for (int32_t i = 0; i + 4 < count; i += 4) {
            Indices4(pair, &r, pairs);
            FetchTexels(texture, pairs, 4, dst + i);
        }
        // The last four pixels, overlapping the step before: they are written again
        // with the same texels.
        const uint32_t back = uint32_t(count - 4);
        r = StartRun4(pair, attr[0] + back * pair.du, attr[1] + back * pair.dv);
        Indices4(pair, &r, pairs);
        FetchTexels(texture, pairs, 4, dst + count - 4);
    }
};

struct BlendedSse2 {
    Pair4 pair;
    const uint32_t* texture;
    __attribute__((target("sse2"))) BlendedSse2(const uint32_t* g, const uint32_t* t)
        : pair(MakePair4(g[0], g[1])), texture(t)
    {
    }
    __attribute__((target("sse2"))) void operator()(uint32_t* dst, int32_t count, const uint32_t* attr) const
    {
        Run4 r = StartRun4(pair, attr[0], attr[1]);
        uint64_t pairs[2];
        alignas(16) uint32_t texels[4];
        const __m128i half = _mm_set1_epi32(0x7F7F7F);
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            Indices4(pair, &r, pairs);
            FetchTexels(texture, pairs, 4, texels);
            __m128i* p = reinterpret_cast<__m128i*>(dst + i);
            const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(texels));
            _mm_storeu_si128(p, _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p), 1), half),
                                              _mm_and_si128(_mm_srli_epi32(t, 1), half)));
        }
        if (i < count) {
            Indices4(pair, &r, pairs);
            FetchTexels(texture, pairs, 4, texels);
            for (int32_t k = 0; i + k < count; k++) dst[i + k] = BlendPixel(dst[i + k], texels[k]);
        }
    }
};

struct LitSse2 {
    Pair4 texturePair, envPair;
    const uint32_t* texture;
    __attribute__((target("sse2"))) LitSse2(const uint32_t* g, const uint32_t* t)
        : texturePair(MakePair4(g[0], g[1])), envPair(MakePair4(g[2], g[3])), texture(t)
    {
    }
    __attribute__((target("sse2"))) void operator()(uint32_t* dst, int32_t count, const uint32_t* attr) const
    {
        Run4 t = StartRun4(texturePair, attr[0], attr[1]);
        Run4 e = StartRun4(envPair, attr[2], attr[3]);
        uint64_t texelPairs[2], envPairs[2];
        for (int32_t i = 0; i < count; i += 4) {
            Indices4(texturePair, &t, texelPairs);
            Indices4(envPair, &e, envPairs);
            LightPixels(dst + i, texture, texelPairs, envPairs, 4, count - i < 4 ? count - i : 4);
        }
    }
};

// ---------------------------------------------------------------- AVX2

struct Pair8 {
    __m256i laneU, laneV, stepU, stepV;
    uint32_t du, dv;  // the gradients, 16.16 per pixel
};

__attribute__((target("avx2"))) inline Pair8 MakePair8(uint32_t du, uint32_t dv)
{
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const uint32_t su = du << 8, sv = dv << 8;
    return {_mm256_mullo_epi32(k, _mm256_set1_epi32(int(su))), _mm256_mullo_epi32(k, _mm256_set1_epi32(int(sv))),
            _mm256_set1_epi32(int(8 * su)), _mm256_set1_epi32(int(8 * sv)), du, dv};
}

struct Run8 {
    __m256i u, v;
};

__attribute__((target("avx2"))) inline Run8 StartRun8(const Pair8& p, uint32_t u, uint32_t v)
{
    return {_mm256_add_epi32(_mm256_set1_epi32(int(u << 8)), p.laneU),
            _mm256_add_epi32(_mm256_set1_epi32(int(v << 8)), p.laneV)};
}

__attribute__((target("avx2"))) inline void Indices8(const Pair8& p, Run8* r, uint64_t* pairs)
{
    const __m256i index = _mm256_or_si256(_mm256_srli_epi32(r->u, 24),
                                          _mm256_and_si256(_mm256_srli_epi32(r->v, 16), _mm256_set1_epi32(0xFF00)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs), index);
    r->u = _mm256_add_epi32(r->u, p.stepU);
    r->v = _mm256_add_epi32(r->v, p.stepV);
}

// The first `count` lanes (0 to 8).
__attribute__((target("avx2"))) inline __m256i FirstLanes(int32_t count)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

struct TexturedAvx2 {
    Pair8 pair;
    const uint32_t* texture;
    __attribute__((target("avx2"))) TexturedAvx2(const uint32_t* g, const uint32_t* t)
        : pair(MakePair8(g[0], g[1])), texture(t)
    {
    }
    __attribute__((target("avx2"))) void operator()(uint32_t* dst, int32_t count, const uint32_t* attr) const
    {
        Run8 r = StartRun8(pair, attr[0], attr[1]);
        uint64_t pairs[4];
        int32_t i = 0;
        for (; i + 8 <= count; i += 8) {
            Indices8(pair, &r, pairs);
            FetchTexels(texture, pairs, 8, dst + i);
        }
        if (i < count) {
            // Every lane's index lies inside the texture, so all eight are fetched; only
            // the span's pixels are stored. (Beats fetching the last eight pixels again,
            // overlapping the step before, for the short spans that most faces have.)
            alignas(32) uint32_t texels[8];
            Indices8(pair, &r, pairs);
            FetchTexels(texture, pairs, 8, texels);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), FirstLanes(count - i),
                                   _mm256_load_si256(reinterpret_cast<const __m256i*>(texels)));
        }
    }
};

struct BlendedAvx2 {
    Pair8 pair;
    const uint32_t* texture;
    __attribute__((target("avx2"))) BlendedAvx2(const uint32_t* g, const uint32_t* t)
        : pair(MakePair8(g[0], g[1])), texture(t)
    {
    }
    __attribute__((target("avx2"))) static __m256i Blend(__m256i pixel, __m256i texel)
    {
        const __m256i half = _mm256_set1_epi32(0x7F7F7F);
        return _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(pixel, 1), half),
                                _mm256_and_si256(_mm256_srli_epi32(texel, 1), half));
    }
    __attribute__((target("avx2"))) void operator()(uint32_t* dst, int32_t count, const uint32_t* attr) const
    {
        Run8 r = StartRun8(pair, attr[0], attr[1]);
        uint64_t pairs[4];
        alignas(32) uint32_t texels[8];
        int32_t i = 0;
        for (; i + 8 <= count; i += 8) {
            Indices8(pair, &r, pairs);
            FetchTexels(texture, pairs, 8, texels);
            __m256i* p = reinterpret_cast<__m256i*>(dst + i);
            _mm256_storeu_si256(p, Blend(_mm256_loadu_si256(p), _mm256_load_si256(reinterpret_cast<__m256i*>(texels))));
        }
        if (i < count) {
            Indices8(pair, &r, pairs);
            FetchTexels(texture, pairs, 8, texels);
            const __m256i mask = FirstLanes(count - i);
            int* p = reinterpret_cast<int*>(dst + i);
            _mm256_maskstore_epi32(p, mask, Blend(_mm256_maskload_epi32(p, mask),
                                                  _mm256_load_si256(reinterpret_cast<__m256i*>(texels))));
        }
    }
};

struct LitAvx2 {
    Pair8 texturePair, envPair;
    const uint32_t* texture;
    __attribute__((target("avx2"))) LitAvx2(const uint32_t* g, const uint32_t* t)
        : texturePair(MakePair8(g[0], g[1])), envPair(MakePair8(g[2], g[3])), texture(t)
    {
    }
    __attribute__((target("avx2"))) void operator()(uint32_t* dst, int32_t count, const uint32_t* attr) const
    {
        Run8 t = StartRun8(texturePair, attr[0], attr[1]);
        Run8 e = StartRun8(envPair, attr[2], attr[3]);
        uint64_t texelPairs[4], envPairs[4];
        for (int32_t i = 0; i < count; i += 8) {
            Indices8(texturePair, &t, texelPairs);
            Indices8(envPair, &e, envPairs);
            LightPixels(dst + i, texture, texelPairs, envPairs, 8, count - i < 8 ? count - i : 8);
        }
    }
};

}  // namespace

__attribute__((target("sse2"))) void TexturedTriangleSse2(Corner c0, Corner c1, Corner c2, const uint32_t* texture,
                                                          uint32_t* pixels, int32_t firstRow, int32_t endRow)
{
    Rasterize<2, TexturedSse2>(c0, c1, c2, texture, pixels, firstRow, endRow);
}

__attribute__((target("sse2"))) void BlendedTriangleSse2(Corner c0, Corner c1, Corner c2, const uint32_t* texture,
                                                         uint32_t* pixels, int32_t firstRow, int32_t endRow)
{
    Rasterize<2, BlendedSse2>(c0, c1, c2, texture, pixels, firstRow, endRow);
}

__attribute__((target("sse2"))) void LitTriangleSse2(Corner c0, Corner c1, Corner c2, const uint32_t* texture,
                                                     uint32_t* pixels, int32_t firstRow, int32_t endRow)
{
    Rasterize<4, LitSse2>(c0, c1, c2, texture, pixels, firstRow, endRow);
}

__attribute__((target("avx2"))) void TexturedTriangleAvx2(Corner c0, Corner c1, Corner c2, const uint32_t* texture,
                                                          uint32_t* pixels, int32_t firstRow, int32_t endRow)
{
    Rasterize<2, TexturedAvx2>(c0, c1, c2, texture, pixels, firstRow, endRow);
    _mm256_zeroupper();  // the file is built without the compiler's own, which it put in the row loop
}

__attribute__((target("avx2"))) void BlendedTriangleAvx2(Corner c0, Corner c1, Corner c2, const uint32_t* texture,
                                                         uint32_t* pixels, int32_t firstRow, int32_t endRow)
{
    Rasterize<2, BlendedAvx2>(c0, c1, c2, texture, pixels, firstRow, endRow);
    _mm256_zeroupper();  // the file is built without the compiler's own, which it put in the row loop
}

__attribute__((target("avx2"))) void LitTriangleAvx2(Corner c0, Corner c1, Corner c2, const uint32_t* texture,
                                                     uint32_t* pixels, int32_t firstRow, int32_t endRow)
{
    Rasterize<4, LitAvx2>(c0, c1, c2, texture, pixels, firstRow, endRow);
    _mm256_zeroupper();  // the file is built without the compiler's own, which it put in the row loop
}
