// maths.h: sine, cosine, tangent, arc tangent, arc sine and power of our own, for the
// renderer's geometry and light tables and the title logo's colour cycle.
//
// A frame is compared pixel for pixel on every platform, and the C libraries do not
// agree in the last bit (glibc's and mingw's sinf, atan2f or pow give other results
// for the same argument). These use only IEEE 754 additions, multiplications and
// divisions in double precision, which every platform computes alike (SSE2, no fused
// multiply-add: the build keeps -ffp-contract=off), so they give the same bits
// everywhere. Square roots stay the C library's: IEEE 754 defines them exactly.
//
// Accuracy, checked against correctly rounded values (tests/renderer/maths_tests.cpp):
// the float functions return the correctly rounded result (they are computed in
// double to far more than float precision); Sin and Cos are within one unit in the
// last place, Pow within one for |y * log(x)| up to 700. Arguments of every size are
// reduced exactly. NaN, infinities and signed zeros follow C's rules.
#pragma once

float SinF(float x);
float CosF(float x);
float TanF(float x);
float Atan2F(float y, float x);  // the angle of (x, y), -pi..pi
float AsinF(float x);            // NaN outside -1..1

double Sin(double x);
double Cos(double x);
double Pow(double x, double y);
