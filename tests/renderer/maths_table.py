#!/usr/bin/env python3
# Writes tests/renderer/maths_table.inc: arguments of the functions in renderer/maths.h
# with their correctly rounded results, worked out with mpmath (Debian's python3-mpmath)
# at hundreds of bits. The arguments are the program's own (the backdrop's camera and
# rotation, the logo's colour cycle over the whole tick range, the light table's
# powers), values near multiples of pi/2 where the reduction is hardest, and random
# values of every size. Run it from the top of the tree after changing the choice:
#     python3 tests/renderer/maths_table.py > tests/renderer/maths_table.inc
import random
import struct

from mpmath import mp, mpf

mp.prec = 2400  # enough for pi/2 against the largest double


def f32(x):
    """The float nearest to x (a Python float or int)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def rounded(v, bits):
    """v rounded to nearest with `bits` significant bits (ties to even), as a Python float."""
    if v == 0:
        return 0.0
    e = int(mp.floor(mp.log(abs(v), 2)))
    scale = mpf(2) ** (bits - 1 - e)
    return float(mp.nint(v * scale) / scale)  # exact: the quotient has `bits` bits


def hexf(x):
    if x != x:
        return "NaN"
    if x in (float("inf"), float("-inf")):
        return ("-" if x < 0 else "") + "Inf"
    mantissa, exponent = x.hex().split("p")
    return (mantissa.rstrip("0").rstrip(".") + "p" + exponent)


rng = random.Random(20240515)
deg = f32(0.017453292)


def program_angles():
    """Radians the backdrop's camera and grid take, computed in float as the renderer does."""
    out = [f32(f32(90.0) * deg), f32(f32(f32(70.0) * deg) / f32(2.0)), -f32(1.5707964)]
    k2 = f32(1.0 / 140.0)
    for ticks in [0, 1, 4, 40000, 1234568, 2**20, 2**24 + 3, 2**28, 2**31 - 1, -(2**31)]:
        roll = f32(f32(float(ticks)) * k2)
        out.append(f32(-f32(roll * deg)))
    return out


def float_arguments():
    out = program_angles()
    out += [f32(rng.uniform(-4, 4)) for _ in range(60)]
    out += [f32(rng.uniform(-200, 200)) for _ in range(30)]
    out += [f32(rng.choice([-1, 1]) * 2.0 ** rng.uniform(-30, 30)) for _ in range(40)]
    out += [f32(rng.choice([-1, 1]) * 2.0 ** rng.uniform(30, 127.9)) for _ in range(15)]
    # the floats nearest to multiples of pi/2, some far out
    for k in [1, 2, 3, 4, 5, 7, 100, 355, 1000, 12345, 2**20 + 7, 2**30 + 1, 10**9]:
        centre = float(k * mp.pi / 2)
        out += [f32(centre), f32(-centre)]
    return out


def double_arguments():
    out = []
    k = float(f32(1.0 / 13000.0))
    for ticks in [0, 1, 1000, 40000, 1234568, 2**24, 2**30, 2**31 - 1, -(2**31)] + [
        rng.randrange(-(2**31), 2**31) for _ in range(20)
    ]:
        a = ticks * k
        out += [a, 1.12312 * a, 0.21999 * a]
    pi = 3.14159265358979323846
    out += [j * pi / 512.0 for j in range(0, 256, 15)]
    out += [rng.uniform(-4, 4) for _ in range(40)]
    out += [rng.choice([-1, 1]) * 2.0 ** rng.uniform(-40, 60) for _ in range(30)]
    out += [rng.choice([-1, 1]) * 2.0 ** rng.uniform(60, 1023.9) for _ in range(15)]
    for k in [1, 2, 3, 7, 355, 12345, 2**20 + 7, 2**40 + 3]:
        centre = float(k * mp.pi / 2)
        out += [centre, -centre]
    return out


def pow_arguments():
    pi = 3.14159265358979323846
    y = float(f32(0.85))
    out = [(rounded(mp.cos(mpf(j * pi / 512.0)), 53), y) for j in range(256)]  # the light table's
    out += [(rng.uniform(0, 4), rng.uniform(-12, 12)) for _ in range(30)]
    out += [(2.0 ** rng.uniform(-1000, 1000), rng.uniform(-0.7, 0.7)) for _ in range(15)]
    # large |y log x|, up to 700
    for _ in range(15):
        x = 2.0 ** rng.uniform(-20, 20)
        t = rng.uniform(-700, 700)
        out.append((x, t / float(mp.log(x))) if x != 1.0 else (2.0, 3.0))
    out += [(2.0, 10.0), (10.0, -3.0), (0.5, 1074.0), (1.0000001, 1e9), (-2.0, 3.0), (-0.5, -4.0)]
    return out


def emit_float(name, fn, args):
    print(f"const FloatCase {name}[] = {{")
    for x in args:
        want = rounded(fn(mpf(x)), 24)
        if want == 0.0 and x == 0.0:
            want = x  # mpmath has no signed zero; sin, tan and asin keep the argument's
        print(f"    {{{hexf(x)}f, {hexf(want)}f}},")
    print("};")


def emit_double(name, fn, args):
    print(f"const DoubleCase {name}[] = {{")
    for x in args:
        print(f"    {{{hexf(x)}, {hexf(rounded(fn(mpf(x)), 53))}}},")
    print("};")


def main():
    print("// maths_table.inc: written by tests/renderer/maths_table.py; do not edit.")
    print("// {argument(s), correctly rounded result}")
    floats = float_arguments()
    emit_float("SinFCases", mp.sin, floats)
    emit_float("CosFCases", mp.cos, floats)
    emit_float("TanFCases", mp.tan, floats)
    asin_args = [f32(rng.uniform(-1, 1)) for _ in range(60)]
    asin_args += [f32(rng.choice([-1, 1]) * 2.0 ** rng.uniform(-40, -1)) for _ in range(20)]
    asin_args += [f32(s * (1 - 2.0**-e)) for s in (1, -1) for e in (24, 20, 12, 6)] + [1.0, -1.0]
    emit_float("AsinFCases", mp.asin, asin_args)

    print("const Float2Case Atan2FCases[] = {")
    pairs = [(0.0, -50.0), (-50.0, 0.0), (1.0, 1.0), (-1.0, -1.0), (f32(3e-30), f32(-2e30))]
    for _ in range(100):
        y = f32(rng.choice([-1, 1]) * 2.0 ** rng.uniform(-20, 20))
        x = f32(rng.choice([-1, 1]) * 2.0 ** rng.uniform(-20, 20))
        pairs.append((y, x))
    for y, x in pairs:
        print(f"    {{{hexf(y)}f, {hexf(x)}f, {hexf(rounded(mp.atan2(mpf(y), mpf(x)), 24))}f}},")
    print("};")

    doubles = double_arguments()
    emit_double("SinCases", mp.sin, doubles)
    emit_double("CosCases", mp.cos, doubles)

    print("const Double2Case PowCases[] = {")
    for x, y in pow_arguments():
        print(f"    {{{hexf(x)}, {hexf(y)}, {hexf(rounded(mp.power(mpf(x), mpf(y)), 53))}}},")
    print("};")


main()
