/*
 * Measures OnePole and its coefficient helpers by simulation. samplesToReach counts the samples of
 * a unit step until the output reaches a level. The second test feeds a sine through the pole and
 * compares input and output power once the start has died away.
 */
#include "engine/dsp/OnePole.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
// Samples until a step response from 0 to 1 first reaches `level`.
int samplesToReach (float a, float level)
{
    OnePole pole;
    int n = 0;
    // The cap of ten million samples ends the loop for a coefficient that never reaches the level.
    // The count is one-based, so a level reached on the very first sample gives 1.
    while (pole.process (1.0f, a) < level && n < 10000000)
        ++n;
    return n + 1;
}

TEST (OnePoleTest, StepResponseReachesItsMarksOnTime)
{
    struct Case { const char* name; float a; float level; double samples; };
    const double fs = 48000.0;
    const Case cases[] = {
        { "tau 1 ms: 63 % after 48 samples", onePoleCoefficient (0.001, fs), 1.0f - std::exp (-1.0f), 48.0 },
        { "tau 10 ms: 63 % after 480", onePoleCoefficient (0.01, fs), 1.0f - std::exp (-1.0f), 480.0 },
        { "a 100 ms segment: 99 % after 4800", onePoleCoefficientForTime (0.1, fs), 0.99f, 4800.0 },
        { "a 5 ms segment at 96 kHz: 99 % after 480", onePoleCoefficientForTime (0.005, 96000.0), 0.99f, 480.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (samplesToReach (c.a, c.level), c.samples, c.samples * 0.01 + 1.0) << c.name;

    EXPECT_EQ (onePoleCoefficient (0.0, fs), 1.0f) << "no time: the output follows at once";
    EXPECT_EQ (onePoleCoefficient (0.01, 0.0), 1.0f);
}

TEST (OnePoleTest, LowpassCoefficientPutsTheCornerAtItsFrequency)
{
    // A sine at the corner leaves at about -3 dB (the discrete pole lands a little below it
    // towards Nyquist), a decade above at about -20 dB.
    struct Case { float cutoff, frequency; double db, tolerance; };
    const Case cases[] = {
        { 100.0f, 100.0f, -3.0, 0.1 },
        { 100.0f, 1000.0f, -20.0, 0.3 },
        { 1000.0f, 10.0f, 0.0, 0.05 },
    };
    const float fs = 48000.0f;
    for (const auto& c : cases)
    {
        OnePole pole;
        const float a = onePoleLowpassCoefficient (c.cutoff, fs);
        double in = 0.0, out = 0.0;
        // The first second of output is left out, so the pole's start from 0 does not enter the
        // power ratio.
        const int settle = 48000, length = 96000;
        for (int i = 0; i < settle + length; ++i)
        {
            const float x = (float) std::sin (2.0 * 3.141592653589793 * c.frequency * i / fs);
            const float y = pole.process (x, a);
            if (i >= settle)
            {
                in += (double) x * x;
                out += (double) y * y;
            }
        }
        EXPECT_NEAR (10.0 * std::log10 (out / in), c.db, c.tolerance) << c.cutoff << " Hz corner, " << c.frequency << " Hz";
    }
}
} // namespace
} // namespace vond
