/*
 * Checks padeTanh at fixed points (zero, exactly ±1 at ±3, clamped beyond). On 0.05 to 3 it checks
 * that the function is odd to the bit, and measures its largest and RMS error against std::tanh.
 */
#include "engine/dsp/PadeTanh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
TEST (PadeTanhTest, IsOddSaturatingAndExactAtThree)
{
    struct Case { float x, expected, tolerance; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { 3.0f, 1.0f, 0.0f },
        { -3.0f, -1.0f, 0.0f },
        { 50.0f, 1.0f, 0.0f },      // clamped
        { -1e30f, -1.0f, 0.0f },
        { 0.001f, 0.001f, 1e-9f },  // slope 1 at 0
    };
    for (const auto& c : cases)
        EXPECT_NEAR (padeTanh (c.x), c.expected, c.tolerance) << c.x;

    double worst = 0.0, sumSquares = 0.0;
    int count = 0;
    // count grows with x, so it ends as the number of points summed for the RMS.
    for (float x = 0.05f; x < 3.0f; x += 0.05f, ++count)
    {
        EXPECT_EQ (padeTanh (-x), -padeTanh (x)) << x;
        const double error = padeTanh (x) - std::tanh ((double) x);
        worst = std::max (worst, std::abs (error));
        sumSquares += error * error;
    }
    EXPECT_LT (worst, 0.03);
    EXPECT_LT (std::sqrt (sumSquares / count), 0.02);
}
} // namespace
} // namespace vond
