#include "engine/dsp/SineSeries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
// Largest and RMS error against the double sine of the same float input, over a range. A float
// near 1 is good to 6e-8, so 3e-7 is a few steps of float rounding.
struct Error
{
    double worst = 0.0, rms = 0.0;
};

template <typename Sine>
Error errorOver (Sine sine, double from, double to, int points = 200001)
{
    Error e;
    double sumSquares = 0.0;
    for (int k = 0; k < points; ++k)
    {
        const auto x = (float) (from + (to - from) * k / (points - 1));
        const double error = sine (x) - std::sin ((double) x);
        e.worst = std::max (e.worst, std::abs (error));
        sumSquares += error * error;
    }
    e.rms = std::sqrt (sumSquares / points);
    return e;
}

TEST (SineSeriesTest, MatchesTheSineToFloatPrecisionOverEveryRange)
{
    struct Case { const char* what; bool reduced; double from, to, worst, rms; };
    const Case cases[] = {
        { "series over a half turn", false, -1.5707963, 1.5707963, 3e-7, 1e-7 },
        { "one turn", true, -3.1415927, 3.1415927, 3e-7, 1e-7 },
        { "a folder's swing at +-5 V", true, -20.0, 20.0, 3e-7, 1e-7 },
        { "+-1000 V folded", true, -3200.0, 3200.0, 3e-7, 1e-7 },
    };
    for (const auto& c : cases)
    {
        const auto e = c.reduced ? errorOver (fastSine, c.from, c.to) : errorOver (sineSeries, c.from, c.to);
        EXPECT_LT (e.worst, c.worst) << c.what;
        EXPECT_LT (e.rms, c.rms) << c.what;
    }
}

TEST (SineSeriesTest, KeepsTheSinesLandmarks)
{
    struct Case { float x, expected, tolerance; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { 1e-20f, 1e-20f, 0.0f },   // slope 1 at 0, no rounding away of tiny inputs
        { 1.5707964f, 1.0f, 2e-7f },
        { -1.5707964f, -1.0f, 2e-7f },
        { 3.1415927f, 0.0f, 2e-7f },
        { 100.0f * 3.1415927f, 0.0f, 3e-5f },   // the float of 100 pi lies that far from it
    };
    for (const auto& c : cases)
        EXPECT_NEAR (fastSine (c.x), c.expected, c.tolerance) << c.x;
    for (float x = 0.01f; x < 50.0f; x += 0.37f)
        ASSERT_EQ (fastSine (-x), -fastSine (x)) << x << ": odd";
}
} // namespace
} // namespace vond
