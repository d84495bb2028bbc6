#include "engine/dsp/LinearRamp.h"

#include <gtest/gtest.h>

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
        ramp.next (blocks[b].target, blocks[b].n);
        for (size_t i = 0; i < blocks[b].values.size(); ++i)
            EXPECT_FLOAT_EQ (ramp.at ((int) i), blocks[b].values[i]) << "block " << b << ", sample " << i;
        EXPECT_EQ (ramp.current(), blocks[b].end) << "block " << b;
    }

    ramp.reset();
    ramp.next (7.0f, 32);
    EXPECT_EQ (ramp.at (0), 7.0f) << "after a reset the ramp starts at its target again";
}
} // namespace
} // namespace vond
