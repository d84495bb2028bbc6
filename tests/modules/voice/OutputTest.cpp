#include "engine/OutputModule.h"
#include "engine/Registry.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vond
{
namespace
{
constexpr double rate = 48000.0;

// An OUTPUT fed by generators per input channel (volts as a function of the sample index);
// collects what it writes.
struct Rig
{
    explicit Rig (float levelDb = 0.0f)
    {
        module->prepare (rate);
        module->setParam (0, levelDb);
    }

    using Source = std::function<float (int)>;

    void run (int samples, const std::vector<Source>& leftVoices, const std::vector<Source>& rightVoices = {})
    {
        ProcessContext context;
        context.sampleRate = rate;
        for (int done = 0; done < samples;)
        {
            const int n = std::min (maxBlock, samples - done);
            context.numSamples = n;
            feed (module->inputs[0], leftVoices, done, n);
            feed (module->inputs[1], rightVoices, done, n);
            module->process (context);
            left.insert (left.end(), module->left, module->left + n);
            right.insert (right.end(), module->right, module->right + n);
            done += n;
        }
    }

    static void feed (InputPort& in, const std::vector<Source>& voices, int offset, int n)
    {
        in.channels = (int32_t) voices.size();
        for (size_t c = 0; c < voices.size(); ++c)
            for (int i = 0; i < n; ++i)
                in.data[c][i] = voices[c] (offset + i);
    }

    std::unique_ptr<OutputModule> module = std::make_unique<OutputModule>();
    test::Signal left, right;
};

Rig::Source constant (float volts)
{
    return [volts] (int) { return volts; };
}

Rig::Source sine (float volts, double hz)
{
    return [volts, hz] (int i) { return volts * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); };
}

TEST (OutputModule, IsTheRegisteredOutputType)
{
    const auto* spec = findSpec ("output");
    ASSERT_NE (spec, nullptr);
    EXPECT_EQ (spec, &outputSpec());
    EXPECT_EQ (spec->title, "OUTPUT");
    EXPECT_EQ (spec->widthHp, 8);
    ASSERT_EQ (spec->inputs.size(), 2u);
    EXPECT_EQ (spec->inputs[0].id, "left");
    EXPECT_EQ (spec->inputs[1].id, "right");
    EXPECT_TRUE (spec->outputs.empty());
    ASSERT_EQ (spec->params.size(), 1u);
    EXPECT_EQ (spec->params[0].id, "level");
    EXPECT_EQ (spec->params[0].defaultValue, -12.0f);

    auto module = createModule ("output");
    auto* output = dynamic_cast<OutputModule*> (module.get());
    ASSERT_NE (output, nullptr);
    EXPECT_FALSE (output->gainStarted);
    EXPECT_EQ (output->dcCoefficient, 0.9993f);
}

TEST (OutputModule, PrepareSetsTheFiveHertzPoleButKeepsTheGainRamp)
{
    OutputModule module;
    ProcessContext context;
    context.numSamples = maxBlock;
    module.process (context);
    const float gain = module.gain;

    module.prepare (48000.0);
    EXPECT_NEAR (module.dcCoefficient, 0.9993457f, 1e-7f);
    EXPECT_EQ (module.sampleRate, 48000.0);
    EXPECT_TRUE (module.gainStarted);
    EXPECT_EQ (module.gain, gain);
}

TEST (OutputModule, DcBlockerRemovesOffsetAndPassesAudio)
{
    Rig offset (0.0f);
    offset.run (48000, { constant (2.0f) });
    EXPECT_NEAR (offset.left[0], 0.4f, 1e-6f);   // the step passes at first
    EXPECT_LT (std::abs (offset.left[4799]), 0.4f * 0.06f);   // 100 ms: about e^-3.1
    EXPECT_LT (std::abs (offset.left.back()), 1e-6f);

    Rig tone (0.0f);
    tone.run (48000, { [] (int i) { return 2.0f + 2.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate); } });
    EXPECT_NEAR (test::dc (tone.left, 24000), 0.0, 1e-4);
    EXPECT_NEAR (test::rms (tone.left, 24000), 0.4 / std::sqrt (2.0), 0.4 * 0.002);
    EXPECT_NEAR (test::frequency (tone.left, rate, 24000), 1000.0, 1.0);
}

TEST (OutputModule, SoftKneeKeepsEverySampleInsideFullScale)
{
    // First sample at 0 dB: volts x 0.2 reaches the knee untouched by the DC blocker.
    struct Case { float volts; float expected; bool clip; };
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
        rig.run (1, { constant (c.volts) });
        EXPECT_NEAR (rig.left[0], c.expected, 1e-6f) << c.volts;
        EXPECT_LE (std::abs (rig.left[0]), 1.0f) << c.volts;
        EXPECT_EQ (rig.right[0], rig.left[0]) << c.volts;
        EXPECT_EQ (rig.module->displayValues[2].load(), c.clip ? 1.0f : 0.0f) << c.volts;
        EXPECT_FLOAT_EQ (rig.module->displayValues[0].load(), std::abs (rig.left[0])) << c.volts;
    }

    Rig loud (6.0f);
    loud.run (4800, { sine (20.0f, 440.0) });
    EXPECT_LE (test::peak (loud.left), 1.0);
    EXPECT_GT (test::peak (loud.left), 0.99);
    EXPECT_TRUE (test::allFinite (loud.left));
}

TEST (OutputModule, FirstBlockPlaysAtTargetLaterChangesGlideOverOneSubBlock)
{
    // Divide by a module held at the old level to factor out the DC blocker.
    Rig steady (-12.0f), moved (-12.0f);
    steady.run (maxBlock, { constant (1.0f) });
    moved.run (maxBlock, { constant (1.0f) });
    const float minus12 = 0.2f * std::pow (10.0f, -12.0f / 20.0f);
    EXPECT_NEAR (minus12, 0.0502377f, 1e-7f);
    EXPECT_EQ (moved.left[0], minus12);   // no ramp up from 0 on the first sub-block
    EXPECT_EQ (moved.module->gain, minus12);

    moved.module->setParam (0, 0.0f);
    steady.run (maxBlock, { constant (1.0f) });
    moved.run (maxBlock, { constant (1.0f) });
    for (int i = 0; i < maxBlock; ++i)
    {
        const float ratio = moved.left[(size_t) (maxBlock + i)] / steady.left[(size_t) (maxBlock + i)];
        const float expected = (minus12 + (float) (i + 1) * (0.2f - minus12) / maxBlock) / minus12;
        EXPECT_NEAR (ratio, expected, 1e-4f) << i;
    }
    EXPECT_NEAR (moved.module->gain, 0.2f, 1e-7f);
}

TEST (OutputModule, LowestLevelIsExactSilenceAndRisesFromZero)
{
    for (float level : { -60.0f, -59.9f })
    {
        Rig rig (level);
        rig.run (256, { constant (5.0f), sine (5.0f, 300.0) });
        for (float s : rig.left)
            ASSERT_EQ (s, 0.0f) << level;
        EXPECT_EQ (rig.module->displayValues[0].load(), 0.0f);
    }

    Rig rising (-60.0f), reference (0.0f);
    rising.run (maxBlock, { constant (1.0f) });
    reference.run (maxBlock, { constant (1.0f) });
    rising.module->setParam (0, 0.0f);
    rising.run (maxBlock, { constant (1.0f) });
    reference.run (maxBlock, { constant (1.0f) });
    for (int i = 0; i < maxBlock; ++i)
        EXPECT_NEAR (rising.left[(size_t) (maxBlock + i)] / reference.left[(size_t) (maxBlock + i)],
                     (float) (i + 1) / maxBlock, 1e-4f) << i;
}

TEST (OutputModule, VoicesSumAndAnUnpatchedRightCopiesTheLeft)
{
    Rig two (0.0f), one (0.0f);
    two.run (480, { sine (1.0f, 220.0), sine (1.0f, 220.0) });
    one.run (480, { sine (2.0f, 220.0) });
    for (size_t i = 0; i < one.left.size(); ++i)
        ASSERT_NEAR (two.left[i], one.left[i], 1e-6f) << i;
    EXPECT_EQ (two.left, two.right);

    Rig rightOnly (0.0f);
    rightOnly.run (480, {}, { sine (2.0f, 220.0) });
    EXPECT_EQ (test::peak (rightOnly.left), 0.0);
    EXPECT_NEAR (test::rms (rightOnly.right), test::rms (one.left), 1e-6);

    Rig nothing (0.0f);
    nothing.run (480, {});
    EXPECT_EQ (test::peak (nothing.left), 0.0);
    EXPECT_EQ (test::peak (nothing.right), 0.0);
    EXPECT_EQ (nothing.module->displayValues[0].load(), 0.0f);
    EXPECT_EQ (nothing.module->displayValues[1].load(), 0.0f);
}

TEST (OutputModule, PeaksHoldUntilTheMeterTakesThem)
{
    Rig rig (0.0f);
    rig.run (maxBlock, { sine (4.0f, 1000.0) }, { sine (1.0f, 1000.0) });
    const float loudLeft = rig.module->displayValues[0].load();
    const float loudRight = rig.module->displayValues[1].load();
    EXPECT_NEAR (loudLeft, test::peak (rig.left), 1e-7);
    EXPECT_NEAR (loudRight, test::peak (rig.right), 1e-7);
    EXPECT_GT (loudLeft, loudRight);

    rig.run (maxBlock, { sine (0.5f, 1000.0) }, { sine (0.1f, 1000.0) });
    EXPECT_EQ (rig.module->displayValues[0].load(), loudLeft);

    EXPECT_EQ (rig.module->displayValues[0].exchange (0.0f), loudLeft);
    rig.run (maxBlock, { sine (0.5f, 1000.0) }, { sine (0.1f, 1000.0) });
    EXPECT_GT (rig.module->displayValues[0].load(), 0.0f);
    EXPECT_LT (rig.module->displayValues[0].load(), loudLeft);
    for (int d = 3; d < displayValueCount; ++d)
        EXPECT_EQ (rig.module->displayValues[(size_t) d].load(), 0.0f);
}
} // namespace
} // namespace vond
