#include "modules/effects/StereoFx.h"
#include "engine/Registry.h"
#include "support/DelayTrack.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vond
{
namespace
{
using namespace test;

constexpr double fs = 48000.0;
enum Shape { soft, hard, fold, tube };

int latencyOf (const ModuleRun& run)
{
    return static_cast<const StereoFx&> (*run.module).latency;
}

// The drive gain for a setting in dB and the make-up that follows it.
float driveGain (float db) { return std::pow (10.0f, db / 20.0f); }
float makeup (float g) { return 0.35f / std::tanh (0.35f * g); }

ModuleRun wetDrive (int shape, float amount, float tone = 1.0f)
{
    ModuleRun run (ModuleType::drive);
    run.set ("type", (float) shape).set ("amount", amount).set ("tone", tone).set ("mix", 1.0f);
    return run;
}

// The level of a signal at one frequency (one DFT bin over samples from..end), in dB.
double levelDbAt (const Signal& y, double hz, size_t from)
{
    return 20.0 * std::log10 (std::abs (component (y, hz, fs, from)) + 1e-30);
}

TEST (DriveTest, ShapesFollowTheirCurvesOnASlowSine)
{
    // A 20 Hz sine of 5 V through each curve, the tone filter off: the output is the curve
    // applied to the input (scaled to +-1), made up and scaled back, the oversampler's
    // latency later, within the filters' pass-band ripple (0.1 %, 5 mV).
    struct Case { const char* name; int shape; float amount; std::function<float (float)> curve; };
    const Case cases[] = {
        { "SOFT at 0 dB: a gentle saturation", soft, 0.0f, [] (float x) { return std::tanh (x); } },
        { "SOFT at 18 dB", soft, 0.5f, [] (float x) { return std::tanh (x); } },
        { "HARD at 18 dB: clipped at +-1", hard, 0.5f, [] (float x) { return std::clamp (x, -1.0f, 1.0f); } },
        { "FOLD at 7.2 dB: folded back past the peak", fold, 0.2f, [] (float x) { return std::sin (x * 1.5707964f); } },
    };
    for (const auto& c : cases)
    {
        auto run = wetDrive (c.shape, c.amount);
        run.patch ("left", source::sine (20.0, 5.0f));
        run.play (48000);
        const int lag = latencyOf (run);
        const float g = driveGain (c.amount * 36.0f);
        double worst = 0.0;
        for (size_t t = 24000; t < 48000; ++t)
        {
            const float x = 5.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 20.0 * (double) (t - (size_t) lag) / fs);
            const float expected = 5.0f * c.curve (g * 0.2f * x) * makeup (g);
            worst = std::max (worst, (double) std::abs (run.out ("left")[t] - expected));
        }
        EXPECT_LT (worst, 0.005) << c.name;
        EXPECT_EQ (run.out ("right"), run.out ("left")) << c.name;
    }
}

TEST (DriveTest, TubeAddsEvenHarmonicsAndNoOffset)
{
    for (const int shape : { soft, tube })
    {
        auto run = wetDrive (shape, 0.5f);
        run.patch ("left", source::sine (200.0, 5.0f));
        run.play (2 * 48000);
        const auto& y = run.out ("left");
        const double second = levelDbAt (y, 400.0, 48000) - levelDbAt (y, 200.0, 48000);
        if (shape == tube)
        {
            EXPECT_GT (second, -30.0) << "the lopsided curve makes even harmonics";
            EXPECT_LT (std::abs (dc (y, 48000)), 0.01) << "its offset is blocked";
        }
        else
            EXPECT_LT (second, -80.0) << "SOFT is symmetric: odd harmonics only";
    }
}

TEST (DriveTest, TubeOnSilenceIsSilent)
{
    for (const bool patched : { false, true })
        for (const float amount : { 0.0f, 0.4f, 1.0f })
        {
            auto run = wetDrive (tube, amount, 0.3f);
            if (patched)
                run.patch ("left", source::dc (0.0f)).patch ("cv", source::dc (3.0f));
            run.play (9600);
            EXPECT_EQ (peak (run.out ("left")) + peak (run.out ("right")), 0.0) << amount << (patched ? ", 0 V in" : "");
        }
}

TEST (DriveTest, ToneIsAOnePoleFromOneKilohertzAndOffAtTheTop)
{
    // Small signals through SOFT at 0 dB are all but linear: the level at a frequency against
    // the level at 100 Hz is the tone filter's response.
    const auto gainDb = [] (float tone, double hz)
    {
        auto run = wetDrive (soft, 0.0f, tone);
        run.patch ("left", source::sine (hz, 0.05f));
        run.play (24000);
        return 20.0 * std::log10 (rms (run.out ("left"), 4800) / (0.05 / std::sqrt (2.0)));
    };
    struct Case { float tone; double cornerHz; };
    for (const auto& c : { Case { 0.0f, 1000.0 }, Case { 0.5f, 1000.0 * std::sqrt (20.0) } })
        EXPECT_NEAR (gainDb (c.tone, c.cornerHz) - gainDb (c.tone, 100.0), -3.0, 0.3) << "tone " << c.tone;

    // At the top of the range the filter is out of the path, exactly.
    auto open = wetDrive (hard, 0.7f, 1.0f), nearlyOpen = wetDrive (hard, 0.7f, 0.996f), closing = wetDrive (hard, 0.7f, 0.99f);
    for (auto* run : { &open, &nearlyOpen, &closing })
        run->patch ("left", source::noise (5.0f)).play (4800);
    EXPECT_EQ (open.out ("left"), nearlyOpen.out ("left"));
    EXPECT_NE (open.out ("left"), closing.out ("left"));
    EXPECT_NEAR (gainDb (1.0f, 15000.0) - gainDb (1.0f, 100.0), 0.0, 0.05);
}

TEST (DriveTest, DryPathWaitsForTheOversamplerSoHalfMixHasNoComb)
{
    // A small click at MIX 0.5: dry and wet (all but linear here) add up at the same sample, so
    // the response is flat; one sample out of line, they would already lose 3 dB at 12 kHz.
    auto run = wetDrive (soft, 0.0f);
    run.set ("mix", 0.5f).patch ("left", source::gate ({ { 1000, 1001 } }, 0.01f));
    run.play (4096);
    const int lag = latencyOf (run);
    EXPECT_GT (lag, 0);
    const auto& y = run.out ("left");
    EXPECT_EQ (std::max_element (y.begin(), y.end()) - y.begin(), 1000 + lag);
    const double reference = levelDbAt (y, 100.0, 0);
    for (double hz = 50.0; hz < 16000.0; hz *= 1.25)
        EXPECT_NEAR (levelDbAt (y, hz, 0), reference, 0.1) << hz << " Hz";
}

TEST (DriveTest, AmtCvAddsThreePointSixDbPerVoltFromZeroToFortyEight)
{
    // HARD on a signal too small to clip is a plain gain: the drive times its make-up.
    struct Case { float amount, volts, db; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f }, { 0.0f, 5.0f, 18.0f }, { 0.0f, 10.0f, 36.0f }, { 0.0f, -5.0f, 0.0f },
        { 0.5f, -2.5f, 9.0f }, { 0.0f, 40.0f / 3.0f, 48.0f }, { 0.0f, 20.0f, 48.0f }, { 1.0f, 5.0f, 48.0f },
    };
    for (const auto& c : cases)
    {
        auto run = wetDrive (hard, c.amount);
        run.patch ("left", source::sine (1000.0, 0.01f)).patch ("cv", source::dc (c.volts));
        run.play (9600);
        const double measured = rms (run.out ("left"), 4800) / (0.01 / std::sqrt (2.0));
        const float g = driveGain (c.db);
        EXPECT_NEAR (measured, g * makeup (g), 0.005 * g * makeup (g)) << c.amount << " and " << c.volts << " V";
    }
}
} // namespace
} // namespace vond
