/*
 * Checks timeDomain's grid: each frame holds 2048 samples, sample i at phase i/2048 and frame n at
 * position n/(frames-1), so frame 3 of frames 0 to 4 sits at 0.75 and a lone frame at 0.
 */
#include "modules/tables/TableRecipes.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (TableRecipesTest, TimeDomainSamplesPhaseAndPositionOfEachFrame)
{
    const auto frames = timeDomain (5, [] (float phase, float position) { return phase + 10.0f * position; });
    ASSERT_EQ (frames.size(), 5u);
    for (size_t n = 0; n < 5; ++n)
    {
        ASSERT_EQ (frames[n].size(), 2048u);
        EXPECT_FLOAT_EQ (frames[n][0], 10.0f * (float) n / 4.0f);
        EXPECT_FLOAT_EQ (frames[n][1024] - frames[n][0], 0.5f);
        EXPECT_FLOAT_EQ (frames[n][2047] - frames[n][0], 2047.0f / 2048.0f);
    }
    EXPECT_FLOAT_EQ (timeDomain (1, [] (float, float p) { return p; })[0][7], 0.0f);
}
} // namespace
} // namespace vond
