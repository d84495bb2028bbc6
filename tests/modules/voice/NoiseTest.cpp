/*
 * Tests the NOISE module's white, pink and red outputs through test::ModuleRun. The cases cover
 * seeding, independence between modules, continuity across sub-block sizes, the range and
 * distribution of white, and each colour's level and slope. The global seedCounter is read and
 * written directly: noiseWithSeed sets it around the construction of one module and puts it back
 * afterwards. seedBefore picks the seed that leaves the generator in a chosen state after its
 * first draw.
 */
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
using namespace test;

constexpr const char* white = "white";
constexpr const char* pink = "pink";
constexpr const char* red = "red";

// A NOISE module whose generator starts from `seed`.
ModuleRun noiseWithSeed (uint64_t seed)
{
    // A module reads seedCounter when it is made, so setting the counter only around the
    // constructor fixes this module's seed and leaves the counter as it was for every later
    // module.
    const auto saved = seedCounter.load();
    seedCounter.store (seed);
    ModuleRun run (ModuleType::noise);
    seedCounter.store (saved);
    return run;
}

// The seed whose first draw leaves the 48-bit generator in `state`.
uint64_t seedBefore (uint64_t state)
{
    // Solves state = seed × multiplier + 11 modulo 2^48 for the seed, undoing one step.
    const uint64_t multiplier = 0x5deece66dULL;
    // An odd number is its own inverse modulo 8, so the start is correct to 3 bits. Each step
    // doubles that, so six steps give 192 bits, more than the 64 needed.
    uint64_t inverse = multiplier;   // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - multiplier * inverse;
    return ((state - 11) * inverse) & 0xffffffffffffULL;
}

// Normalised correlation at lag 0 over the shorter of the two signals.
double correlation (const Signal& a, const Signal& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb);
}

TEST (NoiseTest, TakesOneSeedAndDrawsItsWhiteFromIt)
{
    const uint64_t seed = seedCounter.load();
    ModuleRun m (ModuleType::noise);
    // The counter advances by 7919 each time a module is made.
    EXPECT_EQ (seedCounter.load(), seed + 7919) << "one seed, taken when the module is made";

    // Asking for five channels is overridden; each port still plays one channel.
    for (auto& port : m.module->outputs)
        port.channels = 5;
    m.play (1000);
    EXPECT_EQ (seedCounter.load(), seed + 7919) << "no seed taken while playing";
    for (const char* port : { white, pink, red })
        EXPECT_EQ (m.channels (port), 1) << port;

    // White must equal (2 × nextFloat - 1) × 5 from a juce::Random given the same seed, which maps
    // [0, 1) onto [-5, 5).
    juce::Random reference ((juce::int64) seed);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ (m.out (white)[i], (2.0f * reference.nextFloat() - 1.0f) * 5.0f) << "sample " << i;
}

TEST (NoiseTest, EveryModulePlaysItsOwnNoise)
{
    ModuleRun a (ModuleType::noise), b (ModuleType::noise);
    a.play (8192);
    b.play (8192);
    for (const char* port : { white, pink, red })
    {
        // Two modules made one after the other differ on every port, and their white outputs must
        // correlate below 0.05.
        EXPECT_NE (a.out (port), b.out (port)) << port;
        if (port == white)
            EXPECT_LT (std::abs (correlation (a.out (port), b.out (port))), 0.05);
    }
}

TEST (NoiseTest, ColoursCarryTheirFilterStateAcrossSubBlocks)
{
    // The same seed cut into sub-blocks of 7 and of 32 samples plays the same three signals.
    const uint64_t seed = 12345;
    auto uneven = noiseWithSeed (seed), even = noiseWithSeed (seed);
    // The same seed cut into 7-sample sub-blocks must match the default cut, so the filters keep
    // their state between calls.
    uneven.subBlock = 7;
    uneven.play (4096);
    even.play (4096);
    for (const char* port : { white, pink, red })
        EXPECT_EQ (uneven.out (port), even.out (port)) << port;
}

TEST (NoiseTest, WhiteReachesMinusFiveButNeverPlusFive)
{
    EXPECT_EQ (noiseWithSeed (seedBefore (11)).play (1).out (white)[0], -5.0f) << "the lowest draw, 0";
    // The largest 48-bit state gives the highest draw, which lands just under +5 but never on it.
    const float top = noiseWithSeed (seedBefore (0xffffffffffffULL)).play (1).out (white)[0];
    EXPECT_LT (top, 5.0f) << "the highest draw";
    EXPECT_GT (top, 4.9999f) << "the highest draw";

    ModuleRun m (ModuleType::noise);
    m.play (1 << 20);
    const auto [low, high] = std::minmax_element (m.out (white).begin(), m.out (white).end());
    EXPECT_GE (*low, -5.0f);
    EXPECT_LT (*high, 5.0f);
    EXPECT_LT (*low, -4.99f);
    EXPECT_GT (*high, 4.99f);
    EXPECT_TRUE (allFinite (m.out (pink)));
    EXPECT_TRUE (allFinite (m.out (red)));
}

TEST (NoiseTest, EachColourHasItsLevelAndWhiteIsUniformAndUncorrelated)
{
    ModuleRun m (ModuleType::noise);
    m.play (1 << 20);
    const auto& x = m.out (white);

    EXPECT_NEAR (dc (x), 0.0, 0.05);
    // Uniform noise across ±5 has an rms of 5 / √3 ≈ 2.887 V.
    EXPECT_NEAR (rms (x), 5.0 / std::sqrt (3.0), 0.02);

    int bins[10] {};
    for (float v : x)
        ++bins[std::clamp ((int) std::floor ((v + 5.0f)), 0, 9)];
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR (bins[k], (double) x.size() / 10.0, (double) x.size() / 400.0) << "bin " << k;

    // The signal shifted by one sample, for a lag-1 correlation.
    const Signal later (x.begin() + 1, x.end());
    EXPECT_LT (std::abs (correlation (x, later)), 0.02);

    // White of variance 1/3 through each filter: pink 0.969 V rms, red (DC gain 10, pole 0.995)
    // 17.5 x 0.05 x sqrt (1/3) / sqrt (1 - 0.995^2) = 5.06 V rms.
    EXPECT_NEAR (rms (m.out (pink)), 0.969, 0.03);
    EXPECT_NEAR (rms (m.out (red)), 5.06, 0.25);
}

TEST (NoiseTest, PinkFallsThreeAndRedSixDecibelsPerOctave)
{
    // Octave bands two octaves apart: the slope between them scatters by about 0.05 dB per
    // octave over half a million samples.
    ModuleRun m (ModuleType::noise);
    m.play (1 << 19);
    // Bands are one octave wide (centre / √2 to centre × √2) with centres two octaves apart, so
    // the level difference is halved to give dB per octave.
    const double centres[] = { 250.0, 1000.0, 4000.0 };

    struct Case { const char* port; double dbPerOctave; };
    for (const auto& c : { Case { white, 0.0 }, Case { pink, -3.0 }, Case { red, -6.0 } })
    {
        double previous = 0.0;
        for (size_t k = 0; k < std::size (centres); ++k)
        {
            const double level = bandPowerDb (m.out (c.port), 48000.0, centres[k] / std::sqrt (2.0), centres[k] * std::sqrt (2.0));
            if (k > 0)
                EXPECT_NEAR ((level - previous) / 2.0, c.dbPerOctave, 0.3) << "port " << c.port << ", up to " << centres[k] << " Hz";
            previous = level;
        }
    }
}
} // namespace
} // namespace vond
