// maths.cpp: the renderer's and the logo's elementary functions, the same bits on
// every platform (see maths.h). Arguments are reduced to a small interval in more than
// double precision, as unevaluated sums hi + lo, and the kernels are Taylor series
// with enough terms that the series' own error lies far below half a unit in the last
// place. Every constant is written in hexadecimal, so it is the same double on every
// compiler.
#include "renderer/maths.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// An unevaluated sum: the value is hi + lo, with |lo| at most half an ulp of hi.
struct Pair {
    double hi, lo;
};

constexpr uint64_t SignBit = 0x8000000000000000ull;
constexpr uint64_t ExponentBits = 0x7FF0000000000000ull;
constexpr uint64_t FractionBits = 0x000FFFFFFFFFFFFFull;

uint64_t Bits(double x)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    return bits;
}

double FromBits(uint64_t bits)
{
    double x;
    memcpy(&x, &bits, sizeof x);
    return x;
}

bool IsFinite(double x) { return (Bits(x) & ExponentBits) != ExponentBits; }
bool IsNan(double x) { return x != x; }
bool IsNegative(double x) { return (Bits(x) & SignBit) != 0; }  // -0 too
double Abs(double x) { return FromBits(Bits(x) & ~SignBit); }
double WithSignOf(double x, double sign) { return FromBits((Bits(x) & ~SignBit) | (Bits(sign) & SignBit)); }

// 2^k for -1022 <= k <= 1023.
double TwoTo(int k) { return FromBits(uint64_t(k + 1023) << 52); }

// a + b exactly (Knuth: no condition on the sizes).
Pair TwoSum(double a, double b)
{
    double s = a + b;
    double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, for |a| >= |b| or a = 0 (Dekker).
Pair FastTwoSum(double a, double b)
{
    double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split: a = hi + lo, each with at most 26 significant bits. |a| < 2^996.
void Split(double a, double* hi, double* lo)
{
    double c = 0x1.0000002p+27 * a;  // 2^27 + 1
    *hi = c - (c - a);
    *lo = a - *hi;
}

// a * b exactly (Dekker; no fused multiply-add, which the build does not use).
Pair TwoProduct(double a, double b)
{
    double p = a * b;
    double ah, al, bh, bl;
    Split(a, &ah, &al);
    Split(b, &bh, &bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// ---------------------------------------------------------------------------
// Reduction by pi/2

constexpr double HalfPiHi = 0x1.921fb54442d18p+0, HalfPiLo = 0x1.1a62633145c07p-54;
constexpr double PiHi = 0x1.921fb54442d18p+1, PiLo = 0x1.1a62633145c07p-53;
constexpr double QuarterPi = 0x1.921fb54442d18p-1;
constexpr double TwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts; the first two have 33 significant bits, so k * part is exact
// for |k| < 2^20.
constexpr double HalfPi1 = 0x1.921fb54400000p+0, HalfPi2 = 0x1.0b4611a600000p-34,
                 HalfPi3 = 0x1.3198a2e037073p-69;
constexpr double MediumLimit = 0x1p20 * HalfPiHi;

// The bits of 2/pi after the point, most significant first: enough for the largest
// double (bit 32n + 1 is the top bit of word n).
constexpr uint32_t TwoOverPiBits[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// 32 bits of 2/pi starting at bit `from` (0: the first bit after the point).
uint32_t TwoOverPiWord(int from)
{
    int word = from / 32, shift = from % 32;
    if (shift == 0) return TwoOverPiBits[word];
    return TwoOverPiBits[word] << shift | TwoOverPiBits[word + 1] >> (32 - shift);
}

// 64 bits of a little-endian number of 32-bit limbs starting at bit `from`.
uint64_t Bits64(const uint32_t* limbs, int count, int from)
{
    uint64_t value = 0;
    for (int bit = 63; bit >= 0; bit--) {
        int at = from + bit;
        uint64_t b = (at >= 0 && at < 32 * count) ? (limbs[at / 32] >> (at % 32)) & 1u : 0;
        value = value << 1 | b;
    }
    return value;
}

// Payne and Hanek's reduction of a positive x >= 2^20: x * 2/pi taken modulo 4 from
// only the bits of 2/pi that reach below the point. Returns the quadrant; r is the
// rest times pi/2, |r| <= pi/4.
int ReduceLarge(double x, Pair* r)
{
    uint64_t bits = Bits(x);
    int e = int(bits >> 52) - 1075;  // x = m * 2^e, e >= -32 here
    uint64_t m = (bits & FractionBits) | (uint64_t(1) << 52);
    // Bits of 2/pi worth 2^-i with i <= e - 2 add multiples of 4 to x * 2/pi: skipped.
    int first = e >= 2 ? e - 1 : 1;
    uint32_t window[6];  // little-endian: 192 bits of 2/pi from bit `first` on
    for (int j = 0; j < 6; j++) window[5 - j] = TwoOverPiWord(first - 1 + 32 * j);
    uint32_t mLimbs[2] = {uint32_t(m), uint32_t(m >> 32)};
    uint32_t product[8] = {};
    for (int i = 0; i < 2; i++) {
        uint64_t carry = 0;
        for (int j = 0; j < 6; j++) {
            uint64_t t = uint64_t(mLimbs[i]) * window[j] + product[i + j] + carry;
            product[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        product[i + 6] = uint32_t(carry);
    }
    // product * 2^-point is x * 2/pi less a multiple of 4 (and less 2^-130 or so)
    int point = first + 191 - e;
    int quadrant = int(Bits64(product, 8, point) & 3);
    uint64_t f1 = Bits64(product, 8, point - 64), f2 = Bits64(product, 8, point - 128);
    bool negative = false;
    if (f1 >> 63) {  // the fraction is half or more: round up to the next quadrant
        quadrant++;
        negative = true;
        f2 = ~f2 + 1;
        f1 = ~f1 + (f2 == 0 ? 1 : 0);
    }
    // the fraction, now below one half, as hi + lo (each part exact)
    double parts[4] = {double(uint32_t(f1 >> 32)) * 0x1p-32, double(uint32_t(f1)) * 0x1p-64,
                       double(uint32_t(f2 >> 32)) * 0x1p-96, double(uint32_t(f2)) * 0x1p-128};
    Pair f = TwoSum(parts[0], parts[1]);
    f.lo += parts[2] + parts[3];
    f = FastTwoSum(f.hi, f.lo);
    Pair p = TwoProduct(f.hi, HalfPiHi);
    p.lo += f.hi * HalfPiLo + f.lo * HalfPiHi;
    *r = FastTwoSum(p.hi, p.lo);
    if (negative) *r = {-r->hi, -r->lo};
    return quadrant & 3;
}

// x = k * pi/2 + r with |r| <= pi/4 (a hair more in the medium range); returns k mod 4.
// x is finite.
int ReduceHalfPi(double x, Pair* r)
{
    double ax = Abs(x);
    if (ax <= QuarterPi) {
        *r = {x, 0.0};
        return 0;
    }
    int quadrant;
    if (ax < MediumLimit) {
        // Cody and Waite: k * part1 and k * part2 are exact, and so is x - k * part1.
        int32_t k = int32_t(ax * TwoOverPi + 0.5);
        double dk = double(k);
        Pair s = TwoSum(ax - dk * HalfPi1, -(dk * HalfPi2));
        *r = TwoSum(s.hi, s.lo - dk * HalfPi3);
        quadrant = k & 3;
    } else {
        quadrant = ReduceLarge(ax, r);
    }
    if (IsNegative(x)) {
        *r = {-r->hi, -r->lo};
        quadrant = (4 - quadrant) & 3;
    }
    return quadrant;
}

// ---------------------------------------------------------------------------
// Kernels on |r| <= pi/4 (plus a little): Taylor series to r^17 and r^18, whose next
// terms stay below 2^-62 of the result.

constexpr double SinTerms[8] = {
    -0x1.5555555555555p-3, 0x1.1111111111111p-7,  -0x1.a01a01a01a01ap-13, 0x1.71de3a556c734p-19,
    -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33, -0x1.ae7f3e733b81fp-41, 0x1.952c77030ad4ap-49,
};  // (-1)^k / (2k+1)!, k = 1..8
constexpr double CosTerms[8] = {
    0x1.5555555555555p-5,  -0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-16, -0x1.27e4fb7789f5cp-22,
    0x1.1eed8eff8d898p-29, -0x1.93974a8c07c9dp-37, 0x1.ae7f3e733b81fp-45, -0x1.6827863b97d97p-53,
};  // (-1)^k / (2k)!, k = 2..9

double Horner(const double* terms, int count, double z)
{
    double p = terms[count - 1];
    for (int i = count - 2; i >= 0; i--) p = terms[i] + z * p;
    return p;
}

double KernelSin(Pair r)
{
    double z = r.hi * r.hi;
    double tail = r.hi * (z * Horner(SinTerms, 8, z));
    // sin(hi + lo) = sin(hi) + lo * cos(hi), cos(hi) taken as 1 - z/2
    return r.hi + (tail + r.lo * (1.0 - 0.5 * z));
}

double KernelCos(Pair r)
{
    double z = r.hi * r.hi;
    double half = 0.5 * z;
    double w = 1.0 - half;
    double tail = z * z * Horner(CosTerms, 8, z);
    // (1 - w) - half is the rounding error of w, exactly; cos(hi + lo) = cos(hi) - lo * sin(hi)
    return w + (((1.0 - w) - half) + (tail - r.hi * r.lo));
}

// ---------------------------------------------------------------------------
// Arc tangent: atan(x) = atan(c) + atan((x - c) / (1 + x c)) with c the nearest
// eighth, so the series runs on |t| <= 1/16.

constexpr double AtanEighthHi[9] = {
    0.0,
    0x1.fd5ba9aac2f6ep-4, 0x1.f5b75f92c80ddp-3, 0x1.6f61941e4def1p-2, 0x1.dac670561bb4fp-2,
    0x1.1e00babdefeb4p-1, 0x1.4978fa3269ee1p-1, 0x1.700a7c5784634p-1, 0x1.921fb54442d18p-1,
};
constexpr double AtanEighthLo[9] = {
    0.0,
    -0x1.cd37686760c17p-59, 0x1.8ab6e3cf7afbdp-57, -0x1.c63aae6f6e918p-56, 0x1.a2b7f222f65e2p-56,
    -0x1.928df287a668fp-58, 0x1.2419a87f2a458p-56, -0x1.8c34d25aadef6p-56, 0x1.1a62633145c07p-55,
};
constexpr double AtanTerms[9] = {
    -0x1.5555555555555p-2, 0x1.999999999999ap-3, -0x1.2492492492492p-3, 0x1.c71c71c71c71cp-4,
    -0x1.745d1745d1746p-4, 0x1.3b13b13b13b14p-4, -0x1.1111111111111p-4, 0x1.e1e1e1e1e1e1ep-5,
    -0x1.af286bca1af28p-5,
};  // (-1)^k / (2k+1), k = 1..9

// atan(x) for x >= 0 (infinity included), as hi + lo.
Pair AtanPositive(double x)
{
    bool inverted = x > 1.0;
    double v = inverted ? 1.0 / x : x;  // atan(x) = pi/2 - atan(1/x)
    int k = int(v * 8.0 + 0.5);
    double c = double(k) * 0.125;
    double t = (v - c) / (1.0 + v * c);
    double z = t * t;
    double tail = AtanEighthLo[k] + t * (z * Horner(AtanTerms, 9, z));
    Pair a = FastTwoSum(AtanEighthHi[k], t);
    a = FastTwoSum(a.hi, a.lo + tail);
    if (!inverted) return a;
    Pair d = TwoSum(HalfPiHi, -a.hi);
    return FastTwoSum(d.hi, d.lo + (HalfPiLo - a.lo));
}

double Atan2(double y, double x)
{
    if (IsNan(x) || IsNan(y)) return x + y;
    if (y == 0.0) return (x > 0.0 || (x == 0.0 && !IsNegative(x))) ? y : WithSignOf(PiHi, y);
    if (x == 0.0) return WithSignOf(HalfPiHi, y);
    if (!IsFinite(x)) {
        if (!IsFinite(y)) return WithSignOf(x > 0.0 ? QuarterPi : 0x1.2d97c7f3321d2p+1, y);  // pi/4, 3pi/4
        return x > 0.0 ? WithSignOf(0.0, y) : WithSignOf(PiHi, y);
    }
    if (!IsFinite(y)) return WithSignOf(HalfPiHi, y);
    Pair a = AtanPositive(Abs(y) / Abs(x));  // an overflow gives pi/2, an underflow 0
    double angle;
    if (x > 0.0) {
        angle = a.hi + a.lo;
    } else {
        Pair d = TwoSum(PiHi, -a.hi);
        angle = d.hi + (d.lo + (PiLo - a.lo));
    }
    return WithSignOf(angle, y);
}

// ---------------------------------------------------------------------------
// Logarithm and exponential in more than double precision, for Pow.

constexpr double Ln2Hi = 0x1.62e42fefa3800p-1;  // 42 significant bits: k * Ln2Hi is exact
constexpr double Ln2Lo = 0x1.ef35793c76730p-45;
constexpr double InvLn2 = 0x1.71547652b82fep+0;
constexpr double Sqrt2 = 0x1.6a09e667f3bcdp+0;
constexpr double TwoThirdsHi = 0x1.5555555555555p-1, TwoThirdsLo = 0x1.5555555555555p-55;
constexpr double LogTerms[13] = {
    0x1.999999999999ap-2, 0x1.2492492492492p-2, 0x1.c71c71c71c71cp-3, 0x1.745d1745d1746p-3,
    0x1.3b13b13b13b14p-3, 0x1.1111111111111p-3, 0x1.e1e1e1e1e1e1ep-4, 0x1.af286bca1af28p-4,
    0x1.8618618618618p-4, 0x1.642c8590b2164p-4, 0x1.47ae147ae147bp-4, 0x1.2f684bda12f68p-4,
    0x1.1a7b9611a7b96p-4,
};  // 2 / (2k+1), k = 2..14
constexpr double ExpTerms[13] = {
    0x1.0000000000000p-1, 0x1.5555555555555p-3, 0x1.5555555555555p-5, 0x1.1111111111111p-7,
    0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-16, 0x1.71de3a556c734p-19,
    0x1.27e4fb7789f5cp-22, 0x1.ae64567f544e4p-26, 0x1.1eed8eff8d898p-29, 0x1.6124613a86d09p-33,
    0x1.93974a8c07c9dp-37,
};  // 1 / k!, k = 2..14

// log(x) for a finite x > 0, as hi + lo, to about 2^-65 of its size.
Pair LogPair(double x)
{
    int k = 0;
    if (x < 0x1p-1022) {  // subnormal: scale into the normal range first
        x *= 0x1p54;
        k = -54;
    }
    uint64_t bits = Bits(x);
    k += int(bits >> 52) - 1023;
    double m = FromBits((bits & FractionBits) | 0x3FF0000000000000ull);  // 1 <= m < 2
    if (m > Sqrt2) {
        m *= 0.5;  // exact
        k++;
    }
    // log(m) = 2 atanh(s), s = f / (2 + f) with f = m - 1 (exact), |s| <= 0.172
    double f = m - 1.0;
    Pair d = FastTwoSum(2.0, f);
    double sh = f / d.hi;
    Pair p = TwoProduct(sh, d.hi);
    double sl = ((f - p.hi) - p.lo - sh * d.lo) / d.hi;
    // 2s + (2/3) s^3 in pairs, the rest of the series in doubles
    Pair s2 = TwoProduct(sh, sh);
    s2.lo += 2.0 * sh * sl;
    Pair s3 = TwoProduct(s2.hi, sh);
    s3.lo += s2.lo * sh + s2.hi * sl;
    Pair cube = TwoProduct(s3.hi, TwoThirdsHi);
    cube.lo += s3.lo * TwoThirdsHi + s3.hi * TwoThirdsLo;
    double rest = s3.hi * s2.hi * Horner(LogTerms, 13, s2.hi);
    Pair sum = FastTwoSum(2.0 * sh, cube.hi);
    sum.lo += 2.0 * sl + cube.lo + rest;
    sum = FastTwoSum(sum.hi, sum.lo);
    // + k log 2
    double dk = double(k);
    Pair total = TwoSum(dk * Ln2Hi, sum.hi);
    total.lo += sum.lo + dk * Ln2Lo;
    return FastTwoSum(total.hi, total.lo);
}

// exp(t.hi + t.lo).
double ExpPair(Pair t)
{
    if (t.hi > 709.8) return FromBits(ExponentBits);  // beyond the largest double
    if (t.hi < -745.2) return 0.0;                     // below the smallest
    int k = int(t.hi * InvLn2 + (t.hi < 0.0 ? -0.5 : 0.5));
    double dk = double(k);
    // t - k log 2, |r| <= log(2)/2 (a hair more); t.hi - k * Ln2Hi is exact
    Pair r = TwoSum(t.hi - dk * Ln2Hi, t.lo - dk * Ln2Lo);
    // exp(hi + lo) = exp(hi) (1 + lo), exp(hi) = 1 + hi + q; 1 + hi is taken exactly
    double q = (r.hi * r.hi) * Horner(ExpTerms, 13, r.hi);
    Pair one = FastTwoSum(1.0, r.hi);
    double e = one.hi + (one.lo + (q + r.lo * (one.hi + q)));
    if (k > 1023) return e * TwoTo(1023) * TwoTo(k - 1023);
    if (k < -1021) return e * TwoTo(-1021) * TwoTo(k + 1021);
    return e * TwoTo(k);
}

// y is an integer; odd tells whether it is an odd one.
bool IsInteger(double y, bool* odd)
{
    double a = Abs(y);
    *odd = false;
    if (a >= 0x1p53) return true;  // every double this large is an even integer
    int64_t i = int64_t(a);
    if (double(i) != a) return false;
    *odd = (i & 1) != 0;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

double Sin(double x)
{
    if (!IsFinite(x)) return x - x;  // NaN
    if (Abs(x) < 0x1p-27) return x;  // sin x = x to the last bit, signed zeros kept
    Pair r;
    switch (ReduceHalfPi(x, &r)) {
    case 0: return KernelSin(r);
    case 1: return KernelCos(r);
    case 2: return -KernelSin(r);
    default: return -KernelCos(r);
    }
}

double Cos(double x)
{
    if (!IsFinite(x)) return x - x;
    Pair r;
    switch (ReduceHalfPi(x, &r)) {
    case 0: return KernelCos(r);
    case 1: return -KernelSin(r);
    case 2: return -KernelCos(r);
    default: return KernelSin(r);
    }
}

double Pow(double x, double y)
{
    if (y == 0.0 || x == 1.0) return 1.0;
    if (IsNan(x) || IsNan(y)) return x + y;
    bool odd;
    bool integer = IsInteger(y, &odd);
    if (!IsFinite(y)) {
        double a = Abs(x);
        if (a == 1.0) return 1.0;
        return (a < 1.0) == (y < 0.0) ? FromBits(ExponentBits) : 0.0;
    }
    // zeros and infinities keep their sign only under an odd integer power
    double sign = (IsNegative(x) && integer && odd) ? -1.0 : 1.0;
    if (x == 0.0) return sign * (y < 0.0 ? FromBits(ExponentBits) : 0.0);
    if (!IsFinite(x)) return sign * (y < 0.0 ? 0.0 : FromBits(ExponentBits));
    if (IsNegative(x)) {
        if (!integer) return (x - x) / (x - x);  // NaN
        x = -x;
    }
    Pair l = LogPair(x);
    double th = y * l.hi;
    if (th > 709.8 || th < -745.2) return sign * ExpPair({th, 0.0});
    Pair t = TwoProduct(y, l.hi);
    t.lo += y * l.lo;
    return sign * ExpPair(FastTwoSum(t.hi, t.lo));
}

float SinF(float x) { return float(Sin(double(x))); }
float CosF(float x) { return float(Cos(double(x))); }

float TanF(float x)
{
    double d = x;
    if (!IsFinite(d)) return float(d - d);
    if (d == 0.0) return x;
    Pair r;
    int quadrant = ReduceHalfPi(d, &r);
    double s = KernelSin(r), c = KernelCos(r);
    return float((quadrant & 1) ? -c / s : s / c);
}

float Atan2F(float y, float x) { return float(Atan2(double(y), double(x))); }

float AsinF(float x)
{
    double d = x;
    if (!(Abs(d) <= 1.0)) return float((d - d) / (d - d));  // NaN, also for a NaN
    if (d == 0.0) return x;
    // asin x = atan2(x, sqrt(1 - x^2)); 1 - d and 1 + d are exact for a float d (but a
    // tiny one, whose arc sine is d to far beyond float precision anyway)
    double w = (1.0 - d) * (1.0 + d);
    double root = w > 0.0 ? std::sqrt(w) : 0.0;
    return float(Atan2(d, root));
}
