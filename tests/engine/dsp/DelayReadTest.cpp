#include "engine/dsp/DelayRead.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (DelayReadTest, InterpolatesBetweenNeighboursAndWrapsBothWays)
{
    const float line[] = { 0.0f, 10.0f, 20.0f, 30.0f, 40.0f };   // length 5
    struct Case { double position; float value; };
    const Case cases[] = {
        { 0.0, 0.0f },
        { 2.0, 20.0f },
        { 2.25, 22.5f },
        { 4.5, 20.0f },      // between the last sample and the first
        { 5.0, 0.0f },       // one length on: the start again
        { 7.75, 27.5f },
        { -0.5, 20.0f },     // behind the start: from the end
        { -5.0, 0.0f },
        { -12.25, 27.5f },
        { -1e-20, 0.0f },    // a hair behind the start rounds onto it
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (readDelay (line, 5, c.position), c.value) << c.position << " (double)";
        EXPECT_FLOAT_EQ (readDelay (line, 5, (float) c.position), c.value) << c.position << " (float)";
    }
}

TEST (DelayReadTest, OneTapReadsBothSidesOfAStereoLineAlike)
{
    const float left[] = { 0.0f, 10.0f, 20.0f, 30.0f, 40.0f };
    const float right[] = { 4.0f, -3.0f, 2.0f, -1.0f, 0.0f };
    for (const double position : { 0.0, 1.5, 4.75, -0.25, -4.5, 9.125, -17.5 })
    {
        const DelayTap tap (5, position);
        EXPECT_EQ (tap.read (left), readDelay (left, 5, position)) << position;
        EXPECT_EQ (tap.read (right), readDelay (right, 5, position)) << position;
        EXPECT_TRUE (tap.i0 >= 0 && tap.i0 < 5 && tap.i1 == (tap.i0 + 1) % 5) << position;
        EXPECT_TRUE (tap.frac >= 0.0 && tap.frac < 1.0) << position;
    }
}

TEST (DelayReadTest, ADelayedSineComesOutDelayed)
{
    // A 48-sample line written with a 1 kHz sine, read 10.5 samples behind the write position.
    constexpr int length = 48;
    float line[length];
    const double fs = 48000.0, hz = 1000.0, delay = 10.5;
    double worst = 0.0;
    for (int n = 0; n < 4 * length; ++n)
    {
        line[n % length] = (float) std::sin (2.0 * 3.141592653589793 * hz * n / fs);
        if (n < length)
            continue;
        const float y = readDelay (line, length, (double) (n % length) - delay);
        const double expected = std::sin (2.0 * 3.141592653589793 * hz * (n - delay) / fs);
        worst = std::max (worst, std::abs (y - expected));
    }
    EXPECT_LT (worst, 0.005);   // linear interpolation's error at 1/48 of the rate
}
} // namespace
} // namespace vond
