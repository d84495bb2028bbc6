/*
 * Runs the chorus module fully wet through ModuleRun and reads its delay back as a track in
 * samples (576 is 12 ms at 48 kHz). The tests cover the fixed echo at depth 0, the 12 to 19 ms
 * sweep on both sides, a gliding depth change, and the rate CV in octaves clamped at ±10 V.
 */
#include "engine/Registry.h"
#include "support/DelayTrack.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using namespace test;

constexpr double fs = 48000.0;

ModuleRun wetChorus (float rate, float depth)
{
    ModuleRun run (ModuleType::chorus);
    run.set ("rate", rate).set ("depth", depth).set ("mix", 1.0f);
    return run;
}

TEST (ChorusTest, DepthZeroIsATwelveMillisecondEcho)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        ModuleRun run (ModuleType::chorus, rate);
        run.set ("depth", 0.0f).set ("mix", 1.0f).patch ("left", source::gate ({ { 1000, 1001 } }, 1.0f));
        run.play (4000);
        for (const char* side : { "left", "right" })
        {
            // The click's energy arrives 12 ms later, split between two samples where 12 ms is
            // not a whole number of them.
            const auto& y = run.out (side);
            // weight sums the samples and moment/weight is the click's centre. At 44.1 kHz, 12 ms
            // is 529.2 samples, so the centre must be 1529.2, which splits the click 0.8 and 0.2
            // between samples 1529 and 1530.
            double weight = 0.0, moment = 0.0;
            for (size_t t = 0; t < y.size(); ++t)
            {
                weight += y[t];
                moment += (double) t * y[t];
            }
            EXPECT_NEAR (weight, 1.0, 1e-5) << side << " at " << rate << " Hz";
            EXPECT_NEAR (moment / weight, 1000.0 + 0.012 * rate, 0.01) << side << " at " << rate << " Hz";
            // Nothing may come out before the whole-sample part of the delay: at 48 kHz, samples
            // up to 1575 stay silent.
            EXPECT_EQ (peak (Signal (y.begin(), y.begin() + 1000 + (long) (0.012 * rate))), 0.0) << side;
        }
    }
}

TEST (ChorusTest, SidesSweepTwelveToNineteenMillisecondsAQuarterPeriodApart)
{
    auto run = wetChorus (2.0f, 1.0f);
    run.patch ("left", ramp());
    run.play (50000);
    const auto left = delayTrack (run.out ("left"), 2000, 50000);    // two whole periods of 2 Hz
    const auto right = delayTrack (run.out ("right"), 2000, 50000);

    for (const auto* track : { &left, &right })
    {
        // Depth 1 sweeps the whole range, so each side's extremes are the 12 and 19 ms ends,
        // within half a sample.
        EXPECT_NEAR (*std::min_element (track->begin(), track->end()), 576.0f, 0.5f);   // 12 ms
        EXPECT_NEAR (*std::max_element (track->begin(), track->end()), 912.0f, 0.5f);   // 19 ms
        EXPECT_NEAR (frequency (*track, fs), 2.0, 0.01);
    }

    // The right side is the cosine: a quarter period ahead of the left.
    const double lead = std::arg (component (right, 2.0, fs) / component (left, 2.0, fs));
    EXPECT_NEAR (lead, juce::MathConstants<double>::halfPi, 0.01);
}

TEST (ChorusTest, DepthChangeGlidesAcrossOneSubBlock)
{
    auto run = wetChorus (0.05f, 0.0f);
    run.patch ("left", ramp());
    run.play (3200);
    run.set ("depth", 1.0f).play (3200);
    const auto track = delayTrack (run.out ("left"), 1000, 6400);

    // Half the 7 ms sweep (the sine starts at 0) is 168 samples: spread over 32 samples, not one.
    float steepest = 0.0f;
    for (size_t t = 1; t < track.size(); ++t)
        steepest = std::max (steepest, std::abs (track[t] - track[t - 1]));
    // The steepest step, 168/32 or 5.25 samples, shows the jump spread evenly over one 32-sample
    // sub-block.
    EXPECT_LT (steepest, 168.0f / 32.0f + 0.5f);
    EXPECT_GT (steepest, 168.0f / 32.0f - 0.5f);
    const auto sweptTo = [] (size_t t)   // 12 ms plus 7 ms times the sine's place, in samples
    { return 576.0 + 336.0 * (0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.05 * (double) t / fs)); };
    // The track starts at sample 1000, so sample 3231, the 32nd after the change at 3200, sits at
    // index 2231.
    EXPECT_NEAR (track[3231 - 1000], sweptTo (3231), 0.5);   // the last sample of the changed sub-block
    EXPECT_NEAR (track.back(), sweptTo (6399), 0.5);
}

TEST (ChorusTest, RateCvAddsOctavesUpToTenVolts)
{
    struct Rate { float volts; double hz; };
    for (const auto& c : { Rate { 0.0f, 2.0 }, Rate { 1.0f, 4.0 }, Rate { -1.0f, 1.0 }, Rate { 3.0f, 16.0 } })
    {
        auto run = wetChorus (2.0f, 1.0f);
        run.patch ("left", ramp()).patch ("cv", source::dc (c.volts));
        run.play (100000);
        // Each volt doubles the 2 Hz rate: 3 V gives 2 × 2³ = 16 Hz, within 0.5 %.
        EXPECT_NEAR (frequency (delayTrack (run.out ("left"), 2000, 100000), fs), c.hz, c.hz * 0.005) << c.volts << " V";
    }

    struct Clamp { float volts, limit; };
    for (const auto& c : { Clamp { 12.0f, 10.0f }, Clamp { 1000.0f, 10.0f }, Clamp { -12.0f, -10.0f } })
    {
        // Output for a CV beyond the limit must equal the output at exactly ±10 V, on both sides.
        auto beyond = wetChorus (0.6f, 1.0f), atLimit = wetChorus (0.6f, 1.0f);
        beyond.patch ("left", source::sine (440.0, 5.0f)).patch ("cv", source::dc (c.volts)).play (9600);
        atLimit.patch ("left", source::sine (440.0, 5.0f)).patch ("cv", source::dc (c.limit)).play (9600);
        EXPECT_EQ (beyond.out ("left"), atLimit.out ("left")) << c.volts << " V";
        EXPECT_EQ (beyond.out ("right"), atLimit.out ("right")) << c.volts << " V";
    }
}
} // namespace
} // namespace vond
