// The project's own elementary functions (renderer/maths.h) against correctly rounded
// results worked out at high precision (maths_table.inc, from maths_table.py), and
// C's rules for NaN, infinities and signed zeros. The same tables pass on Linux and
// under Wine: the functions give the same bits everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "renderer/maths.h"

namespace {

// These structs have to come before the table include below, since the tables are arrays of them.
// Members are filled by position, so their order must match the table rows.
struct FloatCase {
    float x, want;
};
// The order is y, then x, as atan2 takes its arguments; the pow cases below hold x first.
struct Float2Case {
    float y, x, want;
};
struct DoubleCase {
    double x, want;
};
struct Double2Case {
    double x, y, want;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

#include "tests/renderer/maths_table.inc"

// Copying the bytes is the defined way to read a float's representation; a pointer cast would
// break the aliasing rules.
uint32_t Bits(float x)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof bits);
    return bits;
}

uint64_t Bits(double x)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Doubles in the order of their values as integers: neighbours differ by one.
int64_t Ordered(double x)
{
    int64_t i = int64_t(Bits(x));
    // Negative doubles grow in magnitude as their bits grow, so they are mirrored to run downwards
    // from zero. -0.0 has just the sign bit and maps to 0, the same as +0.0, and the smallest
    // negative subnormal maps to -1.
    return i < 0 ? int64_t(0x8000000000000000ull) - i : i;
}

// Equal values give 0 and adjacent doubles give 1, also across zero. The two zeros are 0 apart, so
// a wrong zero sign goes unnoticed here; Same() is the check for that.
int64_t UlpDistance(double a, double b)
{
    int64_t d = Ordered(a) - Ordered(b);
    return d < 0 ? -d : d;
}

// The same value, or both NaN; a zero's sign counts.
bool Same(double got, double want)
{
    // Only NaN differs from itself. Any NaN is accepted when one is wanted, whatever its payload,
    // because comparing bits would reject a different one.
    if (want != want) return got != got;
    return Bits(got) == Bits(want);
}
bool Same(float got, float want)
{
    if (want != want) return got != got;
    return Bits(got) == Bits(want);
}

// N is deduced from the table, so the loop and the reported total follow its real size.
template <size_t N> void ExpectRounded(const char* name, float (*fn)(float), const FloatCase (&cases)[N])
{
    int wrong = 0;
    for (const FloatCase& c : cases) {
        float got = fn(c.x);
        // The increment runs only on a mismatch, because && stops early. Every wrong case is
        // counted, but just the first ten are printed, and the total is reported after the loop.
        if (!Same(got, c.want) && wrong++ < 10)
            ADD_FAILURE() << name << "(" << std::hexfloat << c.x << ") = " << got << ", correctly rounded "
                          << c.want;
    }
    EXPECT_EQ(wrong, 0) << name << ": of " << N << " cases";
}

template <size_t N>
void ExpectWithinUlp(const char* name, double (*fn)(double), const DoubleCase (&cases)[N])
{
    int wrong = 0;
    for (const DoubleCase& c : cases) {
        double got = fn(c.x);
        // One step either side of the rounded result is allowed, unlike the float check, which
        // wants identical bits.
        if (UlpDistance(got, c.want) > 1 && wrong++ < 10)
            ADD_FAILURE() << name << "(" << std::hexfloat << c.x << ") = " << got << ", correctly rounded "
                          << c.want;
    }
    EXPECT_EQ(wrong, 0) << name << ": of " << N << " cases";
}

TEST(Maths, FloatFunctionsAreCorrectlyRounded)
{
    ExpectRounded("SinF", SinF, SinFCases);
    ExpectRounded("CosF", CosF, CosFCases);
    ExpectRounded("TanF", TanF, TanFCases);
    ExpectRounded("AsinF", AsinF, AsinFCases);
    int wrong = 0;
    for (const Float2Case& c : Atan2FCases) {
        float got = Atan2F(c.y, c.x);
        if (!Same(got, c.want) && wrong++ < 10)
            ADD_FAILURE() << "Atan2F(" << std::hexfloat << c.y << ", " << c.x << ") = " << got
                          << ", correctly rounded " << c.want;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Maths, DoubleFunctionsAreWithinOneUlp)
{
    ExpectWithinUlp("Sin", Sin, SinCases);
    ExpectWithinUlp("Cos", Cos, CosCases);
    int wrong = 0;
    for (const Double2Case& c : PowCases) {
        // Pow takes the base first, so c.x is the base and c.y the exponent.
        double got = Pow(c.x, c.y);
        if (UlpDistance(got, c.want) > 1 && wrong++ < 10)
            ADD_FAILURE() << "Pow(" << std::hexfloat << c.x << ", " << c.y << ") = " << got
                          << ", correctly rounded " << c.want;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Maths, SpecialValuesFollowC)
{
    const float fnan = std::numeric_limits<float>::quiet_NaN(), finf = std::numeric_limits<float>::infinity();
    // These are pi / 2 and pi rounded to float, written in hexadecimal so that no decimal
    // conversion can shift the last bit.
    const float halfPi = 0x1.921fb6p+0f, pi = 0x1.921fb6p+1f;
    // The calls are made while the array is being filled, so each row already holds its result.
    // AsinF(1.0000001f) is just above 1 and outside the domain, hence NaN. For Atan2F(1e-30, 1e30)
    // the quotient 1e-60 is far below the smallest float and becomes 0.
    struct Unary {
        const char* what;
        float got, want;
    } unary[] = {
        {"SinF(-0)", SinF(-0.0f), -0.0f},      {"SinF(inf)", SinF(finf), fnan},
        {"CosF(-0)", CosF(-0.0f), 1.0f},       {"CosF(nan)", CosF(fnan), fnan},
        {"TanF(-0)", TanF(-0.0f), -0.0f},      {"TanF(-inf)", TanF(-finf), fnan},
        {"AsinF(-0)", AsinF(-0.0f), -0.0f},    {"AsinF(1)", AsinF(1.0f), halfPi},
        {"AsinF(-1)", AsinF(-1.0f), -halfPi},  {"AsinF(1.0000001)", AsinF(1.0000001f), fnan},
        {"AsinF(nan)", AsinF(fnan), fnan},
        // the backdrop's camera looks straight down: atan2 of two zeros, signs kept
        {"Atan2F(0, 0)", Atan2F(0.0f, 0.0f), 0.0f},        {"Atan2F(-0, 0)", Atan2F(-0.0f, 0.0f), -0.0f},
        {"Atan2F(0, -0)", Atan2F(0.0f, -0.0f), pi},        {"Atan2F(-0, -0)", Atan2F(-0.0f, -0.0f), -pi},
        {"Atan2F(0, -1)", Atan2F(0.0f, -1.0f), pi},        {"Atan2F(-1, 0)", Atan2F(-1.0f, 0.0f), -halfPi},
        {"Atan2F(inf, inf)", Atan2F(finf, finf), 0x1.921fb6p-1f},
        {"Atan2F(-inf, -inf)", Atan2F(-finf, -finf), -0x1.2d97c8p+1f},
        {"Atan2F(1, -inf)", Atan2F(1.0f, -finf), pi},      {"Atan2F(-1, inf)", Atan2F(-1.0f, finf), -0.0f},
        {"Atan2F(inf, 3)", Atan2F(finf, 3.0f), halfPi},    {"Atan2F(nan, 1)", Atan2F(fnan, 1.0f), fnan},
        {"Atan2F(1e-30, 1e30)", Atan2F(1e-30f, 1e30f), 0.0f},
    };
    for (const Unary& u : unary) EXPECT_TRUE(Same(u.got, u.want)) << u.what << " = " << std::hexfloat << u.got;

    // The sign for a negative base depends on whether the exponent is an odd integer: -10 to the
    // 401 overflows to -Inf, but -2 to the 1e300 gives +Inf, since every double that large is
    // even. A finite negative base with a fraction such as 1/3 gives NaN. An exponent of 0 or a
    // base of 1 gives 1 even when the other argument is NaN.
    struct PowCase {
        double x, y, want;
    } pows[] = {
        {NaN, 0.0, 1.0},   {1.0, NaN, 1.0},   {NaN, 1.0, NaN},   {2.0, NaN, NaN},
        {-8.0, 1.0 / 3, NaN}, {-0.0, -3.0, -Inf}, {-0.0, -2.0, Inf}, {-0.0, 3.0, -0.0},
        {-0.0, 0.5, 0.0},  {0.0, -0.5, Inf},  {-Inf, 3.0, -Inf}, {-Inf, 0.5, Inf},
        {-Inf, -3.0, -0.0}, {-Inf, -2.0, 0.0}, {Inf, -1.0, 0.0}, {-1.0, Inf, 1.0},
        {0.5, Inf, 0.0},   {0.5, -Inf, Inf},  {2.0, -Inf, 0.0},  {2.0, Inf, Inf},
        {-2.0, 1e300, Inf}, {10.0, 400.0, Inf}, {10.0, -400.0, 0.0}, {-10.0, 401.0, -Inf},
    };
    for (const PowCase& p : pows)
        EXPECT_TRUE(Same(Pow(p.x, p.y), p.want)) << "Pow(" << p.x << ", " << p.y << ") = " << Pow(p.x, p.y);
    // Same() compares bits here, so returning +0.0 would fail, although +0.0 == -0.0 is true.
    EXPECT_TRUE(Same(Sin(-0.0), -0.0));
    EXPECT_TRUE(Same(Cos(Inf), NaN));
}

}  // namespace
