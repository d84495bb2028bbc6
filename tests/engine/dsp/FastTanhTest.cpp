/*
 * Checks fastTanh against std::tanh over −20..20, bounding its worst and RMS absolute error and
 * its relative error inside ±1. It also checks its shape: odd, non-decreasing and never above 1 in
 * magnitude, exactly ±1 for large or infinite inputs and exact for tiny ones.
 */
#include "engine/dsp/FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vond
{
namespace
{
TEST (FastTanhTest, FollowsTanhWithinSinglePrecision)
{
    // Absolute error over the whole curve, relative error near 0 where the curve is small.
    double worst = 0.0, sumSquares = 0.0, worstRelative = 0.0;
    int count = 0;
    for (double x = -20.0; x <= 20.0; x += 1.0 / 4096.0, ++count)
    {
        const double exact = std::tanh (x);
        const double error = fastTanh ((float) x) - exact;
        worst = std::max (worst, std::abs (error));
        sumSquares += error * error;
        // The ratio is skipped at 0, where the exact value is 0 and it would divide by zero;
        // beyond ±1 only the absolute bound applies.
        if (x != 0.0 && std::abs (x) < 1.0)
            worstRelative = std::max (worstRelative, std::abs (error / exact));
    }
    EXPECT_LT (worst, 1.5e-7);
    EXPECT_LT (std::sqrt (sumSquares / count), 3e-8);
    EXPECT_LT (worstRelative, 3e-7);
}

TEST (FastTanhTest, IsOddMonotonicAndSaturatesAtOne)
{
    float previous = -1.0f;
    for (float x = -12.0f; x <= 12.0f; x += 1.0f / 1024.0f)
    {
        const float y = fastTanh (x);
        EXPECT_EQ (fastTanh (-x), -y) << x;
        EXPECT_GE (y, previous) << x;
        EXPECT_LE (std::abs (y), 1.0f) << x;
        previous = y;
    }

    struct Case { float x, expected; };
    const float huge = std::numeric_limits<float>::max();
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 10.0f, 1.0f }, Case { 1000.0f, 1.0f }, Case { -huge, -1.0f },
                           Case { std::numeric_limits<float>::infinity(), 1.0f }, Case { 1e-30f, 1e-30f } })
        EXPECT_EQ (fastTanh (c.x), c.expected) << c.x;
}
} // namespace
} // namespace vond
