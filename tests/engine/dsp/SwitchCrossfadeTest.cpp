/*
 * Checks SwitchCrossfade. advance moves position toward a target by at most the step that stepFor
 * derives from a time and a rate, then holds it there. raisedCosine maps a position from 0 to 1 to
 * a weight that is 0, 0.5 and 1 at the start, middle and end, and sums to 1 with its mirror.
 */
#include "engine/dsp/SwitchCrossfade.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (SwitchCrossfadeTest, WalksTheWholeWayInItsTimeAndLandsOnTheTarget)
{
    struct Case { const char* name; double seconds, fs; float from, target; int samples; };
    const Case cases[] = {
        { "10 ms up at 48 kHz", 0.01, 48000.0, 0.0f, 1.0f, 480 },
        { "5 ms down at 48 kHz", 0.005, 48000.0, 1.0f, 0.0f, 240 },
        { "5 ms down at 44.1 kHz", 0.005, 44100.0, 1.0f, 0.0f, 221 },   // 220.5 samples: the last step is short
        { "shorter than a sample: one step", 0.00001, 48000.0, 0.0f, 1.0f, 1 },
        { "already there", 0.01, 48000.0, 1.0f, 1.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SwitchCrossfade fade { c.from };
        const float step = SwitchCrossfade::stepFor (c.seconds, c.fs);
        int n = 0;
        float previous = c.from;
        // The loop stops only on exact equality, so advance must land on the target itself; the
        // 100000 cap ends the loop otherwise, and the count check below then fails.
        while (fade.position != c.target && n < 100000)
        {
            const float p = fade.advance (c.target, step);
            EXPECT_LE (std::abs (p - previous), step * 1.0001f) << c.name;
            previous = p;
            ++n;
        }
        EXPECT_NEAR (n, c.samples, 1) << c.name << ": a float step may leave the last sample's worth";
        EXPECT_EQ (fade.advance (c.target, step), c.target) << c.name << ": it stays";
    }
}

TEST (SwitchCrossfadeTest, RaisedCosineIsSmoothAtBothEnds)
{
    struct Case { float p, weight; };
    // At 0.25 the weight is 0.5 - 0.5 cos(pi/4), about 0.1464; near 0 it grows with the square of
    // p, hence the small 0.00024672 at 0.01.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f }, { 0.25f, 0.14644661f }, { 0.01f, 0.00024672f } };
    for (const auto& c : cases)
        EXPECT_NEAR (SwitchCrossfade::raisedCosine (c.p), c.weight, 1e-6f) << c.p;
    for (float p = 0.0f; p < 1.0f; p += 0.01f)
        EXPECT_NEAR (SwitchCrossfade::raisedCosine (p) + SwitchCrossfade::raisedCosine (1.0f - p), 1.0f, 1e-6f) << p;
}
} // namespace
} // namespace vond
