/*
 * Tests the DC blocker's one-pole high-pass: dcBlockerCoefficient turns a cutoff and rate into a
 * pole. The DcBlocker struct and the free dcBlock function, which keeps its history in the
 * caller's two floats, must give the same output for the same input.
 */
#include "engine/dsp/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
// A unit step's output decays as R^n, the time constant 1 / (2 pi fc) seconds: after that
// long it is at e^-1; a 1 kHz sine passes.
TEST (DcBlockerTest, StepDecaysWithTheCornersTimeConstantAndAudioPasses)
{
    struct Case { double cutoff, fs; };
    const Case cases[] = { { 5.0, 48000.0 }, { 5.0, 44100.0 }, { 20.0, 96000.0 }, { 2.0, 48000.0 } };
    for (const auto& c : cases)
    {
        const float pole = dcBlockerCoefficient (c.cutoff, c.fs);
        DcBlocker blocker;
        EXPECT_EQ (blocker.process (1.0f, pole), 1.0f) << "the step passes at first";
        // The time constant in samples: at 5 Hz and 48 kHz, 48000 / (2π·5) ≈ 1527.9 rounds to
        // 1528, after which a step's output should be near e^-1 ≈ 0.368.
        const int tau = (int) std::lround (c.fs / (2.0 * 3.141592653589793 * c.cutoff));
        float y = 1.0f;
        for (int i = 1; i <= tau; ++i)
            y = blocker.process (1.0f, pole);
        EXPECT_NEAR (y, std::exp (-1.0), 0.002) << c.cutoff << " Hz at " << c.fs;
        for (int i = 0; i < 10 * tau; ++i)
            y = blocker.process (1.0f, pole);
        EXPECT_LT (std::abs (y), 1e-4f) << c.cutoff << " Hz at " << c.fs;

        blocker.reset();
        double in = 0.0, out = 0.0;
        for (int i = 0; i < (int) c.fs; ++i)
        {
            const float x = (float) std::sin (2.0 * 3.141592653589793 * 1000.0 * i / c.fs);
            const float z = blocker.process (x, pole);
            // Only the second half-second is measured, so the start-up transient after reset stays
            // out of the RMS ratio.
            if (i > (int) c.fs / 2)
            {
                in += (double) x * x;
                out += (double) z * z;
            }
        }
        EXPECT_NEAR (std::sqrt (out / in), 1.0, 0.001) << c.cutoff << " Hz at " << c.fs;
    }
}

TEST (DcBlockerTest, FieldFormAndStructAgree)
{
    float lastIn = 0.0f, lastOut = 0.0f;
    DcBlocker blocker;
    const float pole = dcBlockerCoefficient (5.0, 48000.0);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = (float) ((i * 7919) % 200 - 100) * 0.01f;
        ASSERT_EQ (dcBlock (x, lastIn, lastOut, pole), blocker.process (x, pole)) << i;
    }
    EXPECT_EQ (blocker.lastIn, lastIn);
    EXPECT_EQ (blocker.lastOut, lastOut);
}
} // namespace
} // namespace vond
