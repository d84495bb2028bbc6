#pragma once
// The hyperbolic tangent for shapers that run it many times per sample (DRIVE at 8x on two
// channels): within about 1e-7 of the exact value everywhere, with no library call and no
// branch, so a loop over it runs in vector registers. padeTanh is the cheaper, rougher curve.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vond
{
// Bit patterns of single-precision floats, for selections that must stay branch-free (a float
// `?:` or std::min compiles to a jump, which keeps the loop around it out of vector registers).
inline int32_t floatBits (float x)
{
    int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline float bitsFloat (int32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// e^y for 0 <= y <= 20: 2^k e^r with |r| <= ln 2 / 2, e^r by its polynomial (single precision).
inline float expForTanh (float y)
{
    const auto k = (int32_t) (y * 1.44269504f + 0.5f);   // y >= 0, so truncation rounds
    const float kf = (float) k;
    const float r = (y - kf * 0.693359375f) + kf * 2.12194440e-4f;   // ln 2 in two parts
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    return p * bitsFloat ((k + 127) << 23);
}

inline float fastTanh (float x)
{
    // |x| held at 10 (tanh 10 is 1 in single precision); positive floats order as their bits.
    const float a = bitsFloat (std::min (floatBits (std::fabs (x)), floatBits (10.0f)));

    // Near 0 an odd polynomial, which keeps the relative accuracy that 1 - 2 / (e^2a + 1) loses.
    const float z = a * a;
    float small = -5.70498872745e-3f;
    small = small * z + 2.06390887954e-2f;
    small = small * z - 5.37397155531e-2f;
    small = small * z + 1.33314422036e-1f;
    small = small * z - 3.33332819422e-1f;
    small = small * z * a + a;
    const float large = 1.0f - 2.0f / (expForTanh (2.0f * a) + 1.0f);

    const int32_t nearZero = -(int32_t) (a < 0.625f);
    return std::copysign (bitsFloat ((floatBits (small) & nearZero) | (floatBits (large) & ~nearZero)), x);
}
} // namespace vond
