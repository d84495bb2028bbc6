/*
 * Checks the mixer module, which scales four inputs by their levels and MASTER and sums them into
 * one output as wide as the widest input. The tests cover the 0.8 default level, knob moves
 * gliding across the next sub-block, mono inputs reaching every voice, sums without clipping, and
 * silencing of voices the host marks inactive.
 */
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
using namespace test;

// A cable whose voice v carries (v + 1) x `volts`, so every voice can be told apart by its level.
Source voices (float volts)
{
    return [volts] (int channel, size_t) { return volts * (float) (channel + 1); };
}

TEST (MixerTest, DefaultLevelsPlayFromTheFirstSample)
{
    ModuleRun run (ModuleType::mixer);
    run.patch ("in1", source::dc (5.0f)).play (64);
    // Every sample from 0 is checked, so there is no fade in from silence.
    for (size_t i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (run.out ("out")[i], 4.0f) << "0.8 x 5 V at sample " << i;
}

TEST (MixerTest, LevelMovesGlideAcrossTheNextSubBlock)
{
    ModuleRun run (ModuleType::mixer);
    run.hostBlock = 64;
    run.patch ("in1", source::dc (1.0f));
    run.play (32);
    // The level moves after 32 samples. Sample 32 + k is 0.8 × (31 − k) / 32, so k = 0 gives 0.775
    // and k = 31 reaches 0.
    run.set ("level1", 0.0f).play (64);

    const auto& out = run.out ("out");
    for (size_t k = 0; k < 32; ++k)
        EXPECT_NEAR (out[32 + k], 0.8 * (31.0 - (double) k) / 32.0, 1e-6) << "sample " << k << " of the glide";
    EXPECT_EQ (peak (out, 64), 0.0) << "shut after it";

    // MASTER scales every channel and glides the same way.
    ModuleRun master (ModuleType::mixer);
    master.patch ("in2", source::dc (1.0f)).patch ("in3", source::dc (1.0f));
    master.play (32);
    master.set ("master", 0.5f).play (32);
    // Two inputs at the default 0.8 add to 1.6. As MASTER glides to 0.5, the first sample is 1.6 −
    // 0.8 / 32 = 1.575 and the last is 0.8.
    EXPECT_NEAR (master.out ("out")[32], 1.6 - 0.8 / 32.0, 1e-6);
    EXPECT_NEAR (master.out ("out")[63], 0.8, 1e-6);
}

TEST (MixerTest, OutputIsAsWideAsTheWidestInput)
{
    struct Case { const char* what; int in1, in2; int channels; };
    const Case cases[] = {
        { "nothing patched", 0, 0, 1 },
        { "mono only", 1, 1, 1 },
        { "4 voices and mono", 4, 1, 4 },
        { "2 and 3 voices", 2, 3, 3 },
    };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::mixer);
        // Levels at 1 let the sums below be the plain voltages.
        run.set ("level1", 1.0f).set ("level2", 1.0f);
        if (c.in1 > 0)
            run.patch ("in1", voices (1.0f), c.in1);
        if (c.in2 > 0)
            run.patch ("in2", voices (100.0f), c.in2);
        run.play (64);
        ASSERT_EQ (run.channels ("out"), c.channels) << c.what;

        for (int v = 0; v < c.channels; ++v)
        {
            // A mono cable reaches every voice; a polyphonic one only its own.
            float expected = 0.0f;
            // For example, "4 voices and mono" gives voice 2 3 + 100 = 103 V, while "2 and 3
            // voices" gives voice 2 only in2's 300 V.
            if (c.in1 == 1 || v < c.in1)
                expected += c.in1 == 1 ? 1.0f : (float) (v + 1);
            if (c.in2 == 1 || v < c.in2)
                expected += c.in2 == 1 ? 100.0f : 100.0f * (float) (v + 1);
            EXPECT_EQ (run.out ("out", v)[40], expected) << c.what << ", voice " << v;
        }
    }
}

TEST (MixerTest, FourFullInputsAddUpWithoutLimit)
{
    ModuleRun run (ModuleType::mixer);
    for (const char* id : { "level1", "level2", "level3", "level4" })
        run.set (id, 1.0f);
    for (const char* id : { "in1", "in2", "in3", "in4" })
        run.patch (id, source::dc (5.0f));
    run.play (32);
    // Four inputs of 5 V add to 20 V without clipping.
    EXPECT_EQ (run.out ("out")[10], 20.0f);
}

TEST (MixerTest, CullsSilentVoicesOnlyOfAPolyphonicMix)
{
    struct Case { const char* what; int channels; uint32_t active; std::vector<bool> sounding; };
    const Case cases[] = {
        { "4 voices, voice 0 active", 4, 0x1, { true, false, false, false } },
        { "4 voices, voices 1 and 3 active", 4, 0xa, { false, true, false, true } },
        { "mono, none active", 1, 0x0, { true } },
    };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::mixer);
        run.host.voiceCulling = true;
        run.host.activeVoices = c.active;
        // The mono 0.5 V on in2 reaches every voice, so a voice is silent only if it was culled.
        // The mono case stays sounding even with no bit set.
        run.patch ("in1", voices (1.0f), c.channels).patch ("in2", source::dc (0.5f));
        run.play (32);
        ASSERT_EQ (run.channels ("out"), c.channels) << c.what;
        for (int v = 0; v < c.channels; ++v)
            EXPECT_EQ (peak (run.out ("out", v)) > 0.0, c.sounding[(size_t) v]) << c.what << ", voice " << v;
    }
}
} // namespace
} // namespace vond
