/*
 * Requires nextRandomBits and nextRandomFloat, each stepping its own int64_t seed state, to equal
 * juce::Random's nextInt and nextFloat for 1000 draws from four seeds, one of them 48 bits wide.
 */
#include "engine/dsp/RandomBits.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (RandomBitsTest, FollowsJuceRandomFromTheSameSeed)
{
    for (int64_t seed : { (int64_t) 0, (int64_t) 1, (int64_t) 123456789, (int64_t) 0xffffffffffffLL })
    {
        juce::Random bits (seed), floats (seed);
        int64_t a = seed, b = seed;
        for (int i = 0; i < 1000; ++i)
        {
            ASSERT_EQ ((int) nextRandomBits (a), bits.nextInt()) << "seed " << seed << ", draw " << i;
            ASSERT_EQ (nextRandomFloat (b), floats.nextFloat()) << "seed " << seed << ", draw " << i;
        }
    }
}
} // namespace
} // namespace vond
