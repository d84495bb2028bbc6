#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vond
{
namespace
{
using namespace test;

ModuleRun wetCrush (float bits, float rate, double hostRate = 48000.0)
{
    ModuleRun run (ModuleType::crush, hostRate);
    run.set ("bits", bits).set ("rate", rate).set ("mix", 1.0f);
    return run;
}

// How many times per second the held value moves, on noise (which differs at every sample).
// The dry/wet blend at MIX 1 leaves rounding traces of the dry signal, far below a step.
double heldRate (const Signal& y, double hostRate)
{
    size_t changes = 0;
    for (size_t t = 1; t < y.size(); ++t)
        changes += std::abs (y[t] - y[t - 1]) > 1e-5f ? 1 : 0;
    return (double) changes * hostRate / (double) (y.size() - 1);
}

TEST (CrushTest, LevelsAreStepsOfFiveOverQVolts)
{
    // A slow ramp from -6 V to 6 V re-quantised at every sample: every output is a whole number
    // of steps of 5 / 2^(BITS - 1) V, every step on the way is taken, and beyond 5 V nothing clips.
    for (const float bits : { 1.0f, 2.0f, 2.5f, 4.0f, 8.0f })
    {
        auto run = wetCrush (bits, 48000.0f);
        run.patch ("left", [] (int, size_t i) { return -6.0f + 12.0f * (float) i / 48000.0f; });
        run.play (48001);
        const double step = 5.0 / std::pow (2.0, bits - 1.0);
        std::set<long> levels;
        for (const float y : run.out ("left"))
        {
            const double k = y / step;
            ASSERT_NEAR (k, std::round (k), 1e-4) << bits << " bits: " << y << " V";
            levels.insert (std::lround (k));
        }
        const long top = std::lround (6.0 / step);
        EXPECT_EQ (levels.size(), (size_t) (2 * top + 1)) << bits << " bits";
        EXPECT_EQ (*levels.rbegin(), top) << bits << " bits";
    }
}

TEST (CrushTest, HeldRateFollowsRateAndCvBetweenTwentyHertzAndTheHostRate)
{
    struct Case { double hostRate; float rate; bool cv; float volts; double expected; };
    const Case cases[] = {
        { 48000.0, 8000.0f, false, 0.0f, 8000.0 },
        { 48000.0, 1000.0f, true, 1.0f, 2000.0 },      // +1 V: an octave up
        { 48000.0, 1000.0f, true, -2.0f, 250.0 },
        { 48000.0, 100.0f, true, -3.0f, 20.0 },        // 12.5 Hz asked: held at the 20 Hz floor
        { 48000.0, 3000.0f, true, -1000.0f, 20.0 },
        { 48000.0, 30000.0f, true, 1.0f, 48000.0 },    // never above the host rate
        { 44100.0, 48000.0f, false, 0.0f, 44100.0 },
    };
    for (const auto& c : cases)
    {
        auto run = wetCrush (16.0f, c.rate, c.hostRate);
        run.patch ("left", source::noise (4.0f));
        if (c.cv)
            run.patch ("cv", source::dc (c.volts));
        run.play ((size_t) c.hostRate * 2 + 1);
        EXPECT_NEAR (heldRate (run.out ("left"), c.hostRate), c.expected, std::max (1.0, c.expected * 0.002))
            << c.rate << " Hz, " << c.volts << " V at " << c.hostRate;
    }
}

TEST (CrushTest, FirstSampleTakesAValueAtOnce)
{
    auto run = wetCrush (16.0f, 100.0f);
    run.patch ("left", [] (int, size_t i) { return 2.0f + 0.001f * (float) i; });
    run.play (1000);
    const auto& y = run.out ("left");
    EXPECT_NEAR (y[0], 2.0f, 2e-4f);       // not the 0 V held before
    for (size_t t = 1; t < 470; ++t)        // then held for about one period of 100 Hz
        ASSERT_NEAR (y[t], y[0], 1e-5f) << t;
    EXPECT_NEAR (y.back(), 2.96f, 0.01f);
    EXPECT_EQ (run.out ("right"), y);
}
} // namespace
} // namespace vond
