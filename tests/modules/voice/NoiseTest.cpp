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

constexpr int white = 0, pink = 1, red = 2;

// A NOISE module whose generator starts from `seed`.
std::unique_ptr<Module> noiseWithSeed (uint64_t seed)
{
    const auto saved = seedCounter.load();
    seedCounter.store (seed);
    auto m = createModule (ModuleType::noise);
    seedCounter.store (saved);
    return m;
}

// The seed whose first draw leaves the 48-bit generator in `state`.
uint64_t seedBefore (uint64_t state)
{
    const uint64_t multiplier = 0x5deece66dULL;
    uint64_t inverse = multiplier;   // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - multiplier * inverse;
    return ((state - 11) * inverse) & 0xffffffffffffULL;
}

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
    auto m = createModule (ModuleType::noise);
    EXPECT_EQ (seedCounter.load(), seed + 7919) << "one seed, taken when the module is made";

    for (auto& port : m->outputs)
        port.channels = 5;
    const auto r = run (*m, 1000);
    EXPECT_EQ (seedCounter.load(), seed + 7919) << "no seed taken while playing";
    EXPECT_EQ (r.channels, std::vector<int> ({ 1, 1, 1 }));

    juce::Random reference ((juce::int64) seed);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ (r.at (white)[i], (2.0f * reference.nextFloat() - 1.0f) * 5.0f) << "sample " << i;
}

TEST (NoiseTest, EveryModulePlaysItsOwnNoise)
{
    auto a = createModule (ModuleType::noise);
    auto b = createModule (ModuleType::noise);
    const auto ra = run (*a, 8192), rb = run (*b, 8192);
    for (int port : { white, pink, red })
    {
        EXPECT_NE (ra.at (port), rb.at (port)) << "port " << port;
        if (port == white)
            EXPECT_LT (std::abs (correlation (ra.at (port), rb.at (port))), 0.05);
    }
}

TEST (NoiseTest, PinkAndRedAreFilteredFromTheWhiteOfAFreshModule)
{
    // Sub-blocks of 7 samples: the filters carry their state across sub-blocks.
    auto m = createModule (ModuleType::noise);
    const auto r = run (*m, 4096, {}, {}, 7);

    // Both filters start from rest: the first pink sample is the sum of the seven input gains
    // (1.6471856) times the first white value, the first red one 0.05 times it, at their levels.
    const double w0 = r.at (white)[0] / 5.0;
    EXPECT_NEAR (r.at (pink)[0], 0.55 * 1.6471856 * w0, 1e-6);
    EXPECT_NEAR (r.at (red)[0], 17.5 * 0.05 * w0, 1e-6);

    double b[7] {}, lowpass = 0.0;
    for (size_t i = 0; i < 4096; ++i)
    {
        const double w = r.at (white)[i] / 5.0;
        b[0] = 0.99886 * b[0] + 0.0555179 * w;
        b[1] = 0.99332 * b[1] + 0.0750759 * w;
        b[2] = 0.96900 * b[2] + 0.1538520 * w;
        b[3] = 0.86650 * b[3] + 0.3104856 * w;
        b[4] = 0.55000 * b[4] + 0.5329522 * w;
        b[5] = -0.7616 * b[5] - 0.0168980 * w;
        const double p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362 * w;
        b[6] = 0.115926 * w;
        lowpass = 0.995 * lowpass + 0.05 * w;
        ASSERT_NEAR (r.at (pink)[i], 0.55 * p, 1e-4) << "sample " << i;
        ASSERT_NEAR (r.at (red)[i], 17.5 * lowpass, 1e-3) << "sample " << i;
    }
}

TEST (NoiseTest, WhiteReachesMinusFiveButNeverPlusFive)
{
    EXPECT_EQ (run (*noiseWithSeed (seedBefore (11)), 1).at (white)[0], -5.0f) << "the lowest draw, 0";
    const float top = run (*noiseWithSeed (seedBefore (0xffffffffffffULL)), 1).at (white)[0];
    EXPECT_LT (top, 5.0f) << "the highest draw";
    EXPECT_GT (top, 4.9999f) << "the highest draw";

    auto m = createModule (ModuleType::noise);
    const auto r = run (*m, 1 << 20);
    const auto [low, high] = std::minmax_element (r.at (white).begin(), r.at (white).end());
    EXPECT_GE (*low, -5.0f);
    EXPECT_LT (*high, 5.0f);
    EXPECT_LT (*low, -4.99f);
    EXPECT_GT (*high, 4.99f);
    EXPECT_TRUE (allFinite (r.at (pink)));
    EXPECT_TRUE (allFinite (r.at (red)));
}

TEST (NoiseTest, EachColourHasItsLevelAndWhiteIsUniformAndUncorrelated)
{
    auto m = createModule (ModuleType::noise);
    const auto r = run (*m, 1 << 20);
    const auto& x = r.at (white);

    EXPECT_NEAR (dc (x), 0.0, 0.05);
    EXPECT_NEAR (rms (x), 5.0 / std::sqrt (3.0), 0.02);

    int bins[10] {};
    for (float v : x)
        ++bins[std::clamp ((int) std::floor ((v + 5.0f)), 0, 9)];
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR (bins[k], (double) x.size() / 10.0, (double) x.size() / 400.0) << "bin " << k;

    const Signal later (x.begin() + 1, x.end());
    EXPECT_LT (std::abs (correlation (x, later)), 0.02);

    // White of variance 1/3 through each filter: pink 0.969 V rms, red (DC gain 10, pole 0.995)
    // 17.5 x 0.05 x sqrt (1/3) / sqrt (1 - 0.995^2) = 5.06 V rms.
    EXPECT_NEAR (rms (r.at (pink)), 0.969, 0.03);
    EXPECT_NEAR (rms (r.at (red)), 5.06, 0.25);
}

TEST (NoiseTest, PinkFallsThreeAndRedSixDecibelsPerOctave)
{
    // Octave bands two octaves apart: the slope between them scatters by about 0.05 dB per
    // octave over half a million samples.
    auto m = createModule (ModuleType::noise);
    const auto r = run (*m, 1 << 19);
    const double centres[] = { 250.0, 1000.0, 4000.0 };

    struct Case { int port; double dbPerOctave; };
    for (const auto& c : { Case { white, 0.0 }, Case { pink, -3.0 }, Case { red, -6.0 } })
    {
        double previous = 0.0;
        for (size_t k = 0; k < std::size (centres); ++k)
        {
            const double level = bandPowerDb (r.at (c.port), 48000.0, centres[k] / std::sqrt (2.0), centres[k] * std::sqrt (2.0));
            if (k > 0)
                EXPECT_NEAR ((level - previous) / 2.0, c.dbPerOctave, 0.3) << "port " << c.port << ", up to " << centres[k] << " Hz";
            previous = level;
        }
    }
}
} // namespace
} // namespace vond
