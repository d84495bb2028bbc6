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

ModuleRun flanger (float rate, float depth, float feedback, float mix)
{
    ModuleRun run (ModuleType::flanger);
    run.set ("rate", rate).set ("depth", depth).set ("feedback", feedback).set ("mix", mix);
    return run;
}

TEST (FlangerTest, DelaySweepsAQuarterMillisecondToFiveAndAQuarterRightAQuarterPeriodBehind)
{
    auto run = flanger (2.0f, 1.0f, 0.0f, 1.0f);
    run.patch ("left", ramp());
    run.play (50000);
    const auto left = delayTrack (run.out ("left"), 2000, 50000);   // two whole periods of 2 Hz
    const auto right = delayTrack (run.out ("right"), 2000, 50000);
    for (const auto* track : { &left, &right })
    {
        EXPECT_NEAR (*std::min_element (track->begin(), track->end()), 12.0f, 0.05f);    // 0.25 ms
        EXPECT_NEAR (*std::max_element (track->begin(), track->end()), 252.0f, 0.05f);   // 5.25 ms
        EXPECT_NEAR (frequency (*track, fs), 2.0, 0.01);
    }
    const double lead = std::arg (component (right, 2.0, fs) / component (left, 2.0, fs));
    EXPECT_NEAR (lead, -juce::MathConstants<double>::halfPi, 0.01) << "the right side lags";
}

TEST (FlangerTest, CombOnNoiseHasItsPeaksWhereFeedbackPutsThem)
{
    // DEPTH 0: a fixed 0.25 ms delay (12 samples), mixed half and half. Without feedback the
    // notches fall on the odd multiples of 2 kHz and the peaks on the multiples of 4 kHz. The
    // fed-back sample is the line's previous output, so the loop runs 13 samples: positive
    // feedback resonates on the multiples of 48 kHz / 13 (jet), negative feedback half way
    // between them (hollow).
    struct Case { float feedback; double peakHz, troughHz, atLeastDb; };
    const Case cases[] = {
        { 0.0f, 4000.0, 2000.0, 25.0 },
        { 0.9f, 48000.0 / 13.0, 24000.0 / 13.0, 10.0 },
        { -0.9f, 24000.0 / 13.0, 48000.0 / 13.0, 10.0 },
    };
    for (const auto& c : cases)
    {
        auto run = flanger (0.2f, 0.0f, c.feedback, 0.5f);
        run.patch ("left", source::noise (1.0f));
        run.play (96000);
        const auto& y = run.out ("left");
        const auto around = [&] (double hz) { return bandPowerDb (y, fs, hz - 40.0, hz + 40.0, 12, 4800); };
        EXPECT_GT (around (c.peakHz) - around (c.troughHz), c.atLeastDb) << "feedback " << c.feedback;
    }
}

TEST (FlangerTest, DepthChangeGlidesAcrossOneSubBlock)
{
    // At the LFO's start (sine 0) DEPTH 0 to 1 moves the delay from 0.25 ms (12 samples) to
    // 2.75 ms (132): spread over 32 samples, not one.
    auto run = flanger (0.02f, 0.0f, 0.0f, 1.0f);
    run.patch ("left", ramp());
    run.play (3200);
    run.set ("depth", 1.0f).play (3200);
    const auto track = delayTrack (run.out ("left"), 1000, 6400);
    float steepest = 0.0f;
    for (size_t t = 1; t < track.size(); ++t)
        steepest = std::max (steepest, std::abs (track[t] - track[t - 1]));
    EXPECT_NEAR (steepest, 120.0f / 32.0f, 0.3f);
    const auto sweptTo = [] (size_t t)   // 0.25 ms plus 5 ms times the sine's place, in samples
    { return 12.0 + 240.0 * (0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.02 * (double) (t + 1) / fs)); };
    EXPECT_NEAR (track[3231 - 1000], sweptTo (3231), 0.05);   // the last sample of the changed sub-block
    EXPECT_NEAR (track.back(), sweptTo (6399), 0.05);
}

TEST (FlangerTest, RateCvAddsOctaves)
{
    struct Case { float volts; double hz; };
    for (const auto& c : { Case { 1.0f, 4.0 }, Case { -1.0f, 1.0 }, Case { 20.0f, 2.0 * 1024.0 / 100.0 } })
    {
        // RATE 2 Hz, or 0.02 Hz where the CV is beyond 10 V (held at 10 V: times 1024).
        auto run = flanger (c.volts > 10.0f ? 0.02f : 2.0f, 1.0f, 0.0f, 1.0f);
        run.patch ("left", ramp()).patch ("cv", source::dc (c.volts));
        run.play (100000);
        EXPECT_NEAR (frequency (delayTrack (run.out ("left"), 2000, 100000), fs), c.hz, c.hz * 0.005) << c.volts << " V";
    }
}
} // namespace
} // namespace vond
