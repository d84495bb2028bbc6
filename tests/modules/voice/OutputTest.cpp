/*
 * Tests the OUTPUT module: its registration, the gain ramp across prepare, the DC blocker, the
 * soft knee and clip lamp, the level glide, the voice sum, unpatched inputs, and the peak meters.
 * Rig drives a ModuleRun, taps the module's left and right buffers as recorded rows, and feeds
 * each input from one generator per voice. Each generator's sample index restarts at 0 on every
 * play, and an input with no voices is unpatched. At 0 dB the module scales volts by 0.2, so 2 V
 * leaves at 0.4 and 5 V reaches 1.0.
 */
#include "engine/OutputModule.h"
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vond
{
namespace
{
using namespace test;

constexpr double rate = 48000.0;

// An OUTPUT fed by generators per input channel (volts as a function of the sample index,
// counted from each play); records the module's left and right rows.
struct Rig
{
    explicit Rig (float levelDb = 0.0f, double sampleRate = rate)
        : run (ModuleType::output, sampleRate), module (dynamic_cast<OutputModule*> (run.module.get()))
    {
        run.set ("level", levelDb);
        // The taps record the module's own left and right buffers, read after each sub-block.
        run.tap ("left", [] (const Module& m) { return (const float*) static_cast<const OutputModule&> (m).left; });
        run.tap ("right", [] (const Module& m) { return (const float*) static_cast<const OutputModule&> (m).right; });
    }

    using Voice = std::function<float (int)>;

    void play (int samples, const std::vector<Voice>& leftVoices, const std::vector<Voice>& rightVoices = {})
    {
        patch ("left", leftVoices);
        patch ("right", rightVoices);
        run.play ((size_t) samples);
    }

    void patch (const char* input, const std::vector<Voice>& voices)
    {
        if (voices.empty())
            run.unpatch (input);
        else
            run.patch (input, [voices, from = run.now()] (int c, size_t i) { return voices[(size_t) c] ((int) (i - from)); },
                       (int) voices.size());
    }

    const Signal& left() const { return run.out ("left"); }
    const Signal& right() const { return run.out ("right"); }
    float display (int slot) const { return run.display (slot); }

    ModuleRun run;
    OutputModule* module;
};

Rig::Voice constant (float volts)
{
    return [volts] (int) { return volts; };
}

Rig::Voice sine (float volts, double hz)
{
    return [volts, hz] (int i) { return volts * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); };
}

TEST (OutputModule, IsTheRegisteredOutputType)
{
    const auto* spec = findSpec (ModuleType::output);
    ASSERT_NE (spec, nullptr);
    EXPECT_EQ (spec, &outputSpec());
    ASSERT_EQ (spec->inputs.size(), 2u);
    EXPECT_EQ (spec->inputs[0].id, "left");
    EXPECT_EQ (spec->inputs[1].id, "right");
    EXPECT_TRUE (spec->outputs.empty());
    ASSERT_EQ (spec->params.size(), 1u);
    EXPECT_EQ (spec->params[0].id, "level");
    EXPECT_EQ (spec->params[0].defaultValue, -12.0f);

    auto module = createModule (ModuleType::output);
    auto* output = dynamic_cast<OutputModule*> (module.get());
    ASSERT_NE (output, nullptr);
    EXPECT_FALSE (output->gainStarted);
    // A fresh module has not started its gain.
    EXPECT_EQ (output->dcCoefficient, 0.9993f);
}

TEST (OutputModule, PrepareKeepsTheGainRamp)
{
    OutputModule module;
    ProcessContext context;
    context.numSamples = maxBlock;
    module.process (context);
    // Gain reached after one processed block.
    const float gain = module.gain;

    // prepare sets the rate but keeps both the started flag and the gain, so a re-prepare does not
    // restart the level ramp.
    module.prepare (48000.0);
    EXPECT_EQ (module.sampleRate, 48000.0);
    EXPECT_TRUE (module.gainStarted);
    EXPECT_EQ (module.gain, gain);
}

TEST (OutputModule, DcBlockerLetsAStepDecayWithAFiveHertzTimeConstant)
{
    // A 2 V step at 0 dB leaves at 0.4 and falls as e^(-2 pi 5 t): to 1/e after 31.8 ms at
    // every rate, to nothing within a second.
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        Rig offset (0.0f, sampleRate);
        offset.play ((int) sampleRate, { constant (2.0f) });
        const auto& y = offset.left();
        EXPECT_NEAR (y[0], 0.4f, 1e-6f) << sampleRate << ": the step passes at first";
        size_t fallen = 0;
        // Finds the first sample that falls below 0.4 / e, which should come after one time
        // constant, 1 / (2π × 5) ≈ 31.8 ms.
        while (fallen < y.size() && y[fallen] > 0.4f * std::exp (-1.0f))
            ++fallen;
        EXPECT_NEAR ((double) fallen / sampleRate, 1.0 / (2.0 * juce::MathConstants<double>::pi * 5.0), 0.0002) << sampleRate;
        EXPECT_LT (std::abs (y.back()), 1e-6f) << sampleRate;
        // The decay must never rise, so the blocker does not overshoot.
        for (size_t i = 1; i < y.size(); ++i)
            ASSERT_LE (y[i], y[i - 1]) << sampleRate << ": no overshoot, sample " << i;
    }

    Rig tone (0.0f);
    // A 1 kHz sine riding on a 2 V offset; the second half, after the offset has decayed, must
    // keep the sine's level and frequency with no DC.
    tone.play (48000, { [] (int i) { return 2.0f + 2.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate); } });
    EXPECT_NEAR (test::dc (tone.left(), 24000), 0.0, 1e-4);
    EXPECT_NEAR (test::rms (tone.left(), 24000), 0.4 / std::sqrt (2.0), 0.4 * 0.002);
    EXPECT_NEAR (test::frequency (tone.left(), rate, 24000), 1000.0, 1.0);
}

TEST (OutputModule, SoftKneeKeepsEverySampleInsideFullScale)
{
    // First sample at 0 dB: volts x 0.2 reaches the knee untouched by the DC blocker.
    struct Case { float volts; float expected; bool clip; };
    // Above 0.8 the cases follow 0.8 + 0.2 × tanh((x - 0.8) / 0.2). For 5 V, x = 1.0 gives 0.8 +
    // 0.2 × tanh(1) ≈ 0.9523; for 6 V, x = 1.2 gives the tanh(2) case. The clip lamp lights for 6
    // V but not for exactly 1.0.
    const Case cases[] = {
        { 2.0f, 0.4f, false },
        { 4.0f, 0.8f, false },                       // the knee itself is linear
        { 5.0f, 0.9523188f, false },                 // exactly 1.0 does not light the lamp
        { -5.0f, -0.9523188f, false },
        { 6.0f, 0.8f + 0.2f * std::tanh (2.0f), true },
        { -1000.0f, -1.0f, true },
    };
    for (const auto& c : cases)
    {
        Rig rig (0.0f);
        rig.play (1, { constant (c.volts) });
        EXPECT_NEAR (rig.left()[0], c.expected, 1e-6f) << c.volts;
        EXPECT_LE (std::abs (rig.left()[0]), 1.0f) << c.volts;
        EXPECT_EQ (rig.right()[0], rig.left()[0]) << c.volts;
        EXPECT_EQ (rig.display (MeterDisplay::clip), c.clip ? 1.0f : 0.0f) << c.volts;
        EXPECT_FLOAT_EQ (rig.display (MeterDisplay::peakLeft), std::abs (rig.left()[0])) << c.volts;
    }

    // At +6 dB a 20 V sine is driven far past the knee, yet its peak stays within 1.0.
    Rig loud (6.0f);
    loud.play (4800, { sine (20.0f, 440.0) });
    EXPECT_LE (test::peak (loud.left()), 1.0);
    EXPECT_GT (test::peak (loud.left()), 0.99);
    EXPECT_TRUE (test::allFinite (loud.left()));
}

TEST (OutputModule, FirstBlockPlaysAtTargetLaterChangesGlideOverOneSubBlock)
{
    // Divide by a module held at the old level to factor out the DC blocker.
    Rig steady (-12.0f), moved (-12.0f);
    steady.play (maxBlock, { constant (1.0f) });
    moved.play (maxBlock, { constant (1.0f) });
    // At -12 dB the gain is 0.2 × 10^(-12/20) ≈ 0.0502.
    const float minus12 = 0.2f * std::pow (10.0f, -12.0f / 20.0f);
    EXPECT_NEAR (minus12, 0.0502377f, 1e-7f);
    EXPECT_EQ (moved.left()[0], minus12);   // no ramp up from 0 on the first sub-block
    EXPECT_EQ (moved.module->gain, minus12);

    moved.run.set ("level", 0.0f);
    steady.play (maxBlock, { constant (1.0f) });
    moved.play (maxBlock, { constant (1.0f) });
    for (int i = 0; i < maxBlock; ++i)
    {
        const float ratio = moved.left()[(size_t) (maxBlock + i)] / steady.left()[(size_t) (maxBlock + i)];
        // The gain moves linearly from the old level and reaches the new one on the last sample:
        // sample i uses old + (i + 1) × (new - old) / maxBlock.
        const float expected = (minus12 + (float) (i + 1) * (0.2f - minus12) / maxBlock) / minus12;
        EXPECT_NEAR (ratio, expected, 1e-4f) << i;
    }
    EXPECT_NEAR (moved.module->gain, 0.2f, 1e-7f);
}

TEST (OutputModule, LowestLevelIsExactSilenceAndRisesFromZero)
{
    // Both the bottom of the range and a value just above it play exact zeros and leave the meter
    // at 0.
    for (float level : { -60.0f, -59.9f })
    {
        Rig rig (level);
        rig.play (256, { constant (5.0f), sine (5.0f, 300.0) });
        for (float s : rig.left())
            ASSERT_EQ (s, 0.0f) << level;
        EXPECT_EQ (rig.display (MeterDisplay::peakLeft), 0.0f);
    }

    Rig rising (-60.0f), reference (0.0f);
    rising.play (maxBlock, { constant (1.0f) });
    reference.play (maxBlock, { constant (1.0f) });
    rising.run.set ("level", 0.0f);
    rising.play (maxBlock, { constant (1.0f) });
    reference.play (maxBlock, { constant (1.0f) });
    // Starting from silence, the ramp gives the ratio (i + 1) / maxBlock against a module already
    // at 0 dB.
    for (int i = 0; i < maxBlock; ++i)
        EXPECT_NEAR (rising.left()[(size_t) (maxBlock + i)] / reference.left()[(size_t) (maxBlock + i)],
                     (float) (i + 1) / maxBlock, 1e-4f) << i;
}

TEST (OutputModule, VoicesSumAndAnUnpatchedRightCopiesTheLeft)
{
    Rig two (0.0f), one (0.0f);
    // Two 1 V voices on one input sum to the same signal as one 2 V voice.
    two.play (480, { sine (1.0f, 220.0), sine (1.0f, 220.0) });
    one.play (480, { sine (2.0f, 220.0) });
    for (size_t i = 0; i < one.left().size(); ++i)
        ASSERT_NEAR (two.left()[i], one.left()[i], 1e-6f) << i;
    // With right unpatched, the right row copies the left.
    EXPECT_EQ (two.left(), two.right());

    Rig rightOnly (0.0f);
    rightOnly.play (480, {}, { sine (2.0f, 220.0) });
    // Only the right input is patched, and the left stays silent; the copy runs from left to right
    // only.
    EXPECT_EQ (test::peak (rightOnly.left()), 0.0);
    EXPECT_NEAR (test::rms (rightOnly.right()), test::rms (one.left()), 1e-6);

    Rig nothing (0.0f);
    nothing.play (480, {});
    EXPECT_EQ (test::peak (nothing.left()), 0.0);
    EXPECT_EQ (test::peak (nothing.right()), 0.0);
    EXPECT_EQ (nothing.display (MeterDisplay::peakLeft), 0.0f);
    EXPECT_EQ (nothing.display (MeterDisplay::peakRight), 0.0f);
}

TEST (OutputModule, PeaksHoldUntilTheMeterTakesThem)
{
    Rig rig (0.0f);
    rig.play (maxBlock, { sine (4.0f, 1000.0) }, { sine (1.0f, 1000.0) });
    const float loudLeft = rig.display (MeterDisplay::peakLeft);
    const float loudRight = rig.display (MeterDisplay::peakRight);
    EXPECT_NEAR (loudLeft, test::peak (rig.left()), 1e-7);
    EXPECT_NEAR (loudRight, test::peak (rig.right()), 1e-7);
    EXPECT_GT (loudLeft, loudRight);

    // A quieter block does not lower a peak that the meter has not yet taken.
    rig.play (maxBlock, { sine (0.5f, 1000.0) }, { sine (0.1f, 1000.0) });
    EXPECT_EQ (rig.display (MeterDisplay::peakLeft), loudLeft);

    // Exchanging the slot with 0 takes the peak as the meter would; the next block then reports
    // its own smaller peak.
    EXPECT_EQ (rig.module->displayValues[MeterDisplay::peakLeft].exchange (0.0f), loudLeft);
    rig.play (maxBlock, { sine (0.5f, 1000.0) }, { sine (0.1f, 1000.0) });
    EXPECT_GT (rig.display (MeterDisplay::peakLeft), 0.0f);
    EXPECT_LT (rig.display (MeterDisplay::peakLeft), loudLeft);
    // Display slots beyond the meter's own stay at 0.
    for (int d = MeterDisplay::slotCount; d < displayValueCount; ++d)
        EXPECT_EQ (rig.module->displayValues[(size_t) d].load(), 0.0f);
}
} // namespace
} // namespace vond
