#include "engine/dsp/PitchDrift.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
// Runs `blocks` sub-blocks of n samples with the same draw and returns the largest |offset| seen.
float widest (PitchDrift& drift, float r, float amount, int blocks, int n = 32)
{
    float most = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        drift.nextBlock (r, amount, n);
        for (int i = 0; i < n; ++i)
            most = std::max (most, std::abs (drift.next()));
    }
    return most;
}

TEST (PitchDriftTest, WandersAtMostTwelveCentsAndOnlyAsFarAsTheKnobSays)
{
    struct Case { float r; float amount; float cents; };
    const Case cases[] {
        { 0.999f, 1.0f, 12.0f },   // a walk pushed up all the way ends at +12 cents
        { 0.0f, 1.0f, 12.0f },     // and down at -12
        { 0.999f, 0.5f, 6.0f },
        { 0.999f, 0.0f, 0.0f },    // DRIFT at 0 never moves the pitch, whatever the walk does
    };
    for (const auto& c : cases)
    {
        PitchDrift drift;
        const float most = widest (drift, c.r, c.amount, 2000);
        EXPECT_NEAR (most * 1200.0f, c.cents, 0.01f) << "r " << c.r << ", amount " << c.amount;
        EXPECT_LE (std::abs (drift.walk), 1.0f);
    }
}

TEST (PitchDriftTest, GlidesToEachTargetByTheLastSampleOfTheSubBlock)
{
    PitchDrift drift;
    drift.nextBlock (1.0f, 1.0f, 4);   // walk 0.015: target 0.015 * 0.01 octaves
    const float target = 0.015f * 0.01f;
    float values[4];
    for (float& v : values)
        v = drift.next();
    EXPECT_NEAR (values[0], target / 4, 1e-9f);
    EXPECT_NEAR (values[3], target, 1e-9f);
}
} // namespace
} // namespace vond
