#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using namespace test;

constexpr double fs = 48000.0;
enum Mode { fwd, rev, both, freeze };

ModuleRun cloud (int mode, float size, float density, float pitch, float spray)
{
    ModuleRun run (ModuleType::grain);
    run.set ("mode", (float) mode).set ("size", size).set ("density", density).set ("pitch", pitch).set ("spray", spray).set ("mix", 1.0f);
    return run;
}

Signal slice (const Signal& x, size_t from, size_t length)
{
    return Signal (x.begin() + (long) from, x.begin() + (long) std::min (from + length, x.size()));
}

// The power-weighted mean frequency within lo..hi Hz, over half-overlapping 2^14-sample frames
// from `from` on: the grains' windows and random starts spread a tone over neighbouring bins,
// evenly on both sides once enough grains are averaged.
double centreHz (const Signal& y, size_t from, double lo, double hi)
{
    constexpr size_t frame = 1 << 14;
    double power = 0.0, moment = 0.0;
    for (size_t at = from; at + frame <= y.size(); at += frame / 2)
    {
        const auto mags = spectrum (y, 14, at);
        for (size_t k = 1; k < mags.size(); ++k)
        {
            const double f = (double) k * fs / (double) frame;
            if (f >= lo && f <= hi)
            {
                power += mags[k] * mags[k];
                moment += f * mags[k] * mags[k];
            }
        }
    }
    return moment / std::max (power, 1e-30);
}

TEST (GrainTest, GrainsStartAtTheDensity)
{
    // 10 ms grains on a steady 1 V never overlap here: each start is one bump of the window.
    // Each start comes 0.75 to 1.25 mean intervals after the one before, evenly spread, so over
    // N starts the count strays by about 0.14 sqrt (N).
    for (const float density : { 1.0f, 5.0f, 20.0f, 50.0f })
    {
        auto run = cloud (fwd, 10.0f, density, 0.0f, 0.0f);
        run.patch ("left", source::dc (1.0f));
        run.play (10 * 48000);
        Signal both = run.out ("left");
        for (size_t t = 0; t < both.size(); ++t)
            both[t] += run.out ("right")[t];
        const auto starts = (double) risingEdges (both, 0.5f).size();
        EXPECT_NEAR (starts, 10.0 * density, 1.0 + 0.45 * std::sqrt (10.0 * density)) << density << " per second";
    }
}

TEST (GrainTest, PitchTransposesTheGrainsBothWays)
{
    struct Case { int mode; float pitch; bool cv; float volts; double hz; };
    const Case cases[] = {
        { fwd, 0.0f, false, 0.0f, 500.0 },  { fwd, 12.0f, false, 0.0f, 1000.0 }, { fwd, -12.0f, false, 0.0f, 250.0 },
        { fwd, 7.0f, false, 0.0f, 500.0 * std::pow (2.0, 7.0 / 12.0) },
        { rev, 12.0f, false, 0.0f, 1000.0 }, { both, -12.0f, false, 0.0f, 250.0 },
        { fwd, 0.0f, true, 1.0f, 1000.0 },   // the PITCH input: 1 V per octave
        { fwd, 24.0f, true, 1.0f, 4000.0 },  // 36 semitones, the most there is
    };
    for (const auto& c : cases)
    {
        auto run = cloud (c.mode, 90.0f, 40.0f, c.pitch, 0.0f);
        run.patch ("left", source::sine (500.0, 5.0f));
        if (c.cv)
            run.patch ("pitch", source::dc (c.volts));
        run.play (4 * 48000);
        const auto& y = run.out ("left");
        EXPECT_NEAR (centreHz (y, 48000, 0.8 * c.hz, 1.25 * c.hz), c.hz, 0.005 * c.hz)
            << "mode " << c.mode << ", " << c.pitch << " semitones, " << c.volts << " V";
        if (c.hz != 500.0)
            EXPECT_GT (bandPowerDb (y, fs, 0.97 * c.hz, 1.03 * c.hz, 12, 48000), bandPowerDb (y, fs, 485.0, 515.0, 12, 48000) + 20.0)
                << "nothing left at 500 Hz";
    }

    // +24 and +2 V ask for 48 semitones: the same as 36.
    auto most = cloud (fwd, 90.0f, 40.0f, 24.0f, 0.3f), beyond = cloud (fwd, 90.0f, 40.0f, 24.0f, 0.3f);
    most.patch ("left", source::noise (5.0f)).patch ("pitch", source::dc (1.0f)).play (48000);
    beyond.patch ("left", source::noise (5.0f)).patch ("pitch", source::dc (2.0f)).play (48000);
    EXPECT_EQ (most.out ("left"), beyond.out ("left"));
}

TEST (GrainTest, FreezeHoldsTheLinesUntilItIsLeft)
{
    // 300 Hz for 2 s, then 700 Hz. FREEZE from 2 s to 4 s keeps the grains on the 300 Hz the
    // lines hold; leaving it records the 700 Hz.
    auto run = cloud (fwd, 90.0f, 20.0f, 0.0f, 0.3f);
    run.patch ("left", [] (int, size_t i)
               { return 5.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (i < 96000 ? 300.0 : 700.0) * (double) i / fs); });
    run.play (96000);
    run.set ("mode", (float) freeze).play (96000);
    run.set ("mode", (float) fwd).play (96000);
    const auto& y = run.out ("left");
    EXPECT_NEAR (centreHz (y, 120000, 240.0, 375.0), 300.0, 1.5) << "frozen";
    EXPECT_LT (bandLevelDb (y, fs, 650.0, 750.0, 15, 120000), -40.0) << "frozen";
    EXPECT_NEAR (centreHz (y, 240000, 560.0, 875.0), 700.0, 3.5) << "recording again";
    EXPECT_LT (bandLevelDb (y, fs, 250.0, 350.0, 15, 240000), -40.0) << "recording again";
}

TEST (GrainTest, PreparedGrainsDrawTheSameCloud)
{
    // Two GRAINs have seeds of their own, but prepare restarts both on the same draws: the
    // same input gives the same grains at the same samples with the same pans. A module
    // prepared again starts over.
    ModuleRun a (ModuleType::grain), b (ModuleType::grain);
    for (auto* run : { &a, &b })
        run->set ("mode", (float) both).set ("spray", 0.7f).patch ("left", source::noise (5.0f)).patch ("right", source::sine (200.0, 3.0f));
    a.play (96000);
    b.play (96000);
    EXPECT_EQ (a.out ("left"), b.out ("left"));
    EXPECT_EQ (a.out ("right"), b.out ("right"));

    a.module->prepare (fs);
    const size_t from = a.now();
    a.patch ("left", [noise = source::noise (5.0f), from] (int c, size_t i) { return noise (c, i - from); })
        .patch ("right", [sine = source::sine (200.0, 3.0f), from] (int c, size_t i) { return sine (c, i - from); });
    a.play (96000);
    EXPECT_EQ (slice (a.out ("left"), from, 96000), b.out ("left"));
}

TEST (GrainTest, GrainsNeverReadAcrossTheRecordingHead)
{
    // The longest reach: SIZE 500 ms, PITCH +24 and +1 V (ratio 8), SPRAY 1. The left input is
    // a clock (its value is the time it was recorded), the right a steady 1 V, so within a grain
    // left / right is the recording time times a fixed pan ratio (0.5 to 2): it moves by at most
    // 8 x 2 clock steps per sample. A read across the head would jump by the whole 4 s line.
    constexpr float tick = 1e-5f;   // V per sample of the clock
    for (const int mode : { fwd, rev, both, freeze })
    {
        auto run = cloud (mode == freeze ? fwd : mode, 500.0f, 1.0f, 24.0f, 1.0f);
        run.patch ("left", [] (int, size_t i) { return tick * (float) i; }).patch ("right", source::dc (1.0f)).patch ("pitch", source::dc (1.0f));
        run.play (5 * 48000);
        if (mode == freeze)
            run.set ("mode", (float) freeze);
        run.play (10 * 48000);

        const auto& left = run.out ("left");
        const auto& right = run.out ("right");
        double worst = 0.0;
        size_t grains = 0;
        for (size_t t = 5 * 48000; t < left.size(); ++t)
        {
            // Where the window is above 5 %.
            if (right[t] < 0.04f || right[t - 1] < 0.04f)
            {
                grains += right[t] >= 0.04f ? 1 : 0;
                continue;
            }
            worst = std::max (worst, std::abs ((double) left[t] / right[t] - (double) left[t - 1] / right[t - 1]));
        }
        EXPECT_GE (grains, 6u) << "mode " << mode;
        EXPECT_LT (worst, 20.0 * tick) << "mode " << mode;
    }
}
} // namespace
} // namespace vond
