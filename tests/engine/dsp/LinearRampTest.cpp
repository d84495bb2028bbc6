/*
 * Checks LinearRamp, which spreads the move to each new target over a sub-block so that its last
 * sample lands on the target, and startRamp, which does the same on value, step and started fields
 * the caller owns. The first test walks a fixed run of sub-blocks and then a reset; the second
 * compares the two forms sample by sample.
 */
#include "engine/dsp/LinearRamp.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vond
{
namespace
{
TEST (LinearRampTest, StartsAtTargetThenReachesEachNewTargetOnTheLastSample)
{
    // Sub-blocks in turn: the target, the length, and the values the ramp gives.
    struct Block { float target; int n; std::vector<float> values; float end; };
    const Block blocks[] = {
        { 0.5f, 4, { 0.5f, 0.5f, 0.5f, 0.5f }, 0.5f },       // the first sub-block plays at the target
        { 1.5f, 4, { 0.75f, 1.0f, 1.25f, 1.5f }, 1.5f },
        { -0.5f, 2, { 0.5f, -0.5f }, -0.5f },
        { -0.5f, 0, {}, -0.5f },                              // an empty sub-block keeps the value
        { 1.5f, 0, {}, -0.5f },                               // ... even with a new target
        { 0.5f, 1, { 0.5f }, 0.5f },
    };
    LinearRamp ramp;
    for (size_t b = 0; b < std::size (blocks); ++b)
    {
        // For example, from 0.5 to 1.5 over 4 samples the step is 0.25, so at(0) is already 0.75
        // and at(3) is the target; a sub-block of 0 samples leaves current() where it was.
        ramp.next (blocks[b].target, blocks[b].n);
        for (size_t i = 0; i < blocks[b].values.size(); ++i)
            EXPECT_FLOAT_EQ (ramp.at ((int) i), blocks[b].values[i]) << "block " << b << ", sample " << i;
        EXPECT_EQ (ramp.current(), blocks[b].end) << "block " << b;
    }

    ramp.reset();
    ramp.next (7.0f, 32);
    EXPECT_EQ (ramp.at (0), 7.0f) << "after a reset the ramp starts at its target again";
}

TEST (LinearRampTest, RampOnNamedFieldsMatchesTheRampObject)
{
    LinearRamp ramp;
    float value = 0.0f, step = 0.0f;
    bool started = false;
    const std::pair<float, int> blocks[] = { { 0.25f, 32 }, { 1.0f, 32 }, { 1.0f, 7 }, { -3.0f, 5 }, { 2.0f, 0 }, { 0.0f, 1 } };
    for (const auto& [target, n] : blocks)
    {
        ramp.next (target, n);
        // startRamp returns the value before the sub-block and updates value and step, so sample i
        // lies i + 1 steps past it; EXPECT_EQ asks for the very same float as the ramp object.
        const float start = startRamp (target, n, value, step, started);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (start + (float) (i + 1) * step, ramp.at (i)) << target << ", sample " << i;
        EXPECT_EQ (value, ramp.current()) << target;
        EXPECT_TRUE (started);
    }
}
} // namespace
} // namespace vond
