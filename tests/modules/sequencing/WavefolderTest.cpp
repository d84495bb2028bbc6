#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using namespace test;

constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

// RMS of 5 sin (drive x sin t) over a cycle: the level of a folded sine, whatever phase shifts
// the oversampling filters and the DC blocker give its harmonics.
double foldedRms (double drive)
{
    double sum = 0.0;
    constexpr int steps = 100000;
    for (int i = 0; i < steps; ++i)
    {
        const double y = 5.0 * std::sin (drive * std::sin (2.0 * pi * i / steps));
        sum += y * y;
    }
    return std::sqrt (sum / steps);
}

TEST (WavefolderTest, SlowSinesFollowTheSineTransfer)
{
    // FOLD 0: gain 1, so 5 V reaches sin (pi/2) x 5 = 5 V and 2.5 V sin (pi/4) x 5. FOLD 1: gain
    // 10, so 0.5 V already reaches the top and 1 V folds back down to 0 V at its peak.
    struct Case { float fold, volts; double peak; };
    const Case cases[] = { { 0.0f, 5.0f, 5.0 }, { 0.0f, 2.5f, 5.0 * std::sin (pi / 4) }, { 0.0f, 0.5f, 5.0 * std::sin (pi / 20) },
                           { 0.3f, 2.5f, 5.0 }, { 1.0f, 0.5f, 5.0 }, { 1.0f, 0.25f, 5.0 * std::sin (pi / 4) }, { 1.0f, 1.0f, 5.0 } };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::wavefolder);
        run.set ("fold", c.fold).patch ("in", source::sine (100.0, c.volts)).play (48000);
        const double gain = 1.0 + 9.0 * c.fold * c.fold;
        const auto& out = run.out ("out");
        EXPECT_NEAR (rms (out, 4800), foldedRms (c.volts * 0.2 * gain * pi / 2), 0.01) << "FOLD " << c.fold << ", " << c.volts << " V";
        EXPECT_NEAR (peak (out, 4800), c.peak, 0.04 * c.peak) << "FOLD " << c.fold << ", " << c.volts << " V";
        EXPECT_NEAR (dc (out, 4800), 0.0, 0.01);
    }

    // The fold back: a 1 V sine at FOLD 1 dips to 0 V where the input peaks, so its third
    // harmonic outweighs the fundamental.
    ModuleRun folded (ModuleType::wavefolder);
    folded.set ("fold", 1.0f).patch ("in", source::sine (100.0, 1.0f)).play (48000);
    EXPECT_GT (bandLevelDb (folded.out ("out"), rate, 290.0, 310.0, 14, 4800), bandLevelDb (folded.out ("out"), rate, 90.0, 110.0, 14, 4800));
}

TEST (WavefolderTest, OversamplingKeepsTheFoldsAliasesDown)
{
    // 5 kHz at 5 V and FOLD 1: the sine's argument swings over +-5 pi, whose harmonics reach far
    // past Nyquist. The same fold computed at 48 kHz shows what aliasing would be without
    // oversampling.
    constexpr double hz = 5000.0;
    ModuleRun run (ModuleType::wavefolder);
    run.set ("fold", 1.0f).patch ("in", source::sine (hz, 5.0f)).play (48000);

    Signal plain (48000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = 5.0f * (float) std::sin (5.0 * pi * std::sin (2.0 * pi * hz * (double) i / rate) * 0.5);

    const double oversampled = inharmonicDb (run.out ("out"), rate, hz, 40.0, 15, 4800);
    const double naive = inharmonicDb (plain, rate, hz, 40.0, 15, 4800);
    EXPECT_LT (oversampled, naive - 10.0) << "oversampled " << oversampled << " dB, plain " << naive << " dB";
    EXPECT_TRUE (allFinite (run.out ("out")));
}

TEST (WavefolderTest, DcBlockerTakesOutTheOffsetOfAnAsymmetricFold)
{
    // SYMMETRY 1 shifts the sine by pi/4: silence becomes 3.54 V, which the blocker lets decay by
    // 0.999 a sample.
    ModuleRun silent (ModuleType::wavefolder);
    silent.set ("symmetry", 1.0f).play (48000);
    const auto& decay = silent.out ("out");
    EXPECT_NEAR (decay[1000], 5.0 * std::sin (pi / 4) * std::pow (0.999, 1000), 0.05);
    EXPECT_NEAR (decay[1000] / decay[2000], std::pow (0.999, -1000), 0.01);
    EXPECT_LT (peak (decay, 24000), 0.01);

    ModuleRun run (ModuleType::wavefolder);
    run.set ("symmetry", 0.6f).set ("fold", 0.7f).patch ("in", source::sine (220.0, 5.0f)).play (96000);
    EXPECT_NEAR (dc (run.out ("out"), 48000), 0.0, 0.01);
    EXPECT_GT (rms (run.out ("out"), 48000), 1.0);
}

TEST (WavefolderTest, FoldCvAddsPerVoice)
{
    // One audio cable, four CV voices: 10 V at a CV setting of 100 % adds the whole FOLD range.
    ModuleRun run (ModuleType::wavefolder);
    run.set ("fold", 0.0f).set ("cv", 1.0f);
    run.patch ("in", source::sine (100.0, 2.5f)).patch ("cv", [] (int v, size_t) { return 10.0f * (float) v / 3.0f; }, 4);
    run.play (9600);
    ASSERT_EQ (run.channels ("out"), 4);

    for (const float fold : { 0.0f, 1.0f })
    {
        ModuleRun knob (ModuleType::wavefolder);
        knob.set ("fold", fold).patch ("in", source::sine (100.0, 2.5f)).play (9600);
        const int voice = fold == 0.0f ? 0 : 3;
        for (size_t i = 0; i < 9600; ++i)
            ASSERT_NEAR (run.out ("out", voice)[i], knob.out ("out")[i], 1e-4f) << "voice " << voice << " at " << i;
    }
    EXPECT_NE (rms (run.out ("out", 1)), rms (run.out ("out", 2)));
}

TEST (WavefolderTest, FoldKnobGlidesAcrossASubBlock)
{
    // A steady 0.5 V folds to 5 sin (0.05 pi) = 0.78 V at FOLD 0 and to 5 sin (pi/2) = 5 V at
    // FOLD 1, rising all the way. Turned between two sub-blocks, the rise spreads over the next
    // 32 samples; the filters alone would smear a jump over a few.
    ModuleRun run (ModuleType::wavefolder);
    run.hostBlock = 32;
    run.set ("fold", 0.0f).patch ("in", source::dc (0.5f)).play (4800);
    run.set ("fold", 1.0f).play (96);
    const auto& out = run.out ("out");
    const double before = out[4799], after = out[4800 + 95];
    EXPECT_GT (after - before, 0.9 * (5.0 - 5.0 * std::sin (0.05 * pi))) << "less what the blocker took meanwhile";
    size_t from = 0, to = 0;
    for (size_t i = 4800; i < out.size(); ++i)
    {
        if (from == 0 && out[i] > before + 0.1 * (after - before))
            from = i;
        if (to == 0 && out[i] > before + 0.9 * (after - before))
            to = i;
    }
    EXPECT_GE (to - from, 16u) << "10 to 90 % of the rise";
    EXPECT_LE (to, 4800u + 40u);
}

TEST (WavefolderTest, CullingRunsVoicesUpToTheHighestSoundingOne)
{
    ModuleRun run (ModuleType::wavefolder);
    run.host.voiceCulling = true;
    run.host.activeVoices = 1u << 2;
    run.patch ("in", source::sine (200.0, 4.0f), 8).play (4800);
    ASSERT_EQ (run.channels ("out"), 8);
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ (peak (run.out ("out", v)) > 1.0, v == 2) << "voice " << v;

    // Without culling every voice folds.
    run.host.voiceCulling = false;
    run.play (4800);
    for (int v = 0; v < 8; ++v)
        EXPECT_GT (peak (run.out ("out", v), 4800 + 480), 1.0) << "voice " << v;
}
} // namespace
} // namespace vond
