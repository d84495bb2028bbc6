#pragma once
// A sine without a library call, for sample loops that need one per sample or more (a folder's
// transfer, a glide's shape): the call and the registers it spills cost more than the series.

#include <algorithm>

namespace vond
{
// sin (x) for |x| <= pi/2 by its series to the 11th power: within 3e-7 of the true sine (the
// series' own error and float rounding).
inline float sineSeries (float x)
{
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f
                                               + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

// sin (x) for |x| below 2^22 (four million radians): whole turns taken off (2 pi in two parts, so
// that the many turns of a large x subtract exactly), the rest reflected into -pi/2..pi/2.
inline float fastSine (float x)
{
    constexpr float turnsPerRadian = 0.15915494f;
    constexpr float roundingShift = 12582912.0f;   // 1.5 x 2^23: adding it rounds to a whole number
    constexpr float turnHigh = 6.28125f;           // 2 pi = turnHigh + turnLow; turnHigh x any turn count is exact
    constexpr float turnLow = 0.0019353072f;
    constexpr float pi = 3.14159265f;

    const float turns = (x * turnsPerRadian + roundingShift) - roundingShift;
    float r = (x - turns * turnHigh) - turns * turnLow;   // -pi..pi
    r = std::min (r, pi - r);                             // above pi/2: reflected down
    r = std::max (r, -pi - r);                            // below -pi/2: reflected up
    return sineSeries (r);
}
} // namespace vond
