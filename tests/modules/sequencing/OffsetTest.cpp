/*
 * Checks the offset module's two rows. Each row gives, per voice, amount × input + offset, and its
 * output is as wide as its input. An unpatched row gives the offset alone on one channel, knob
 * moves glide across the next sub-block, and the two rows don't affect each other.
 */
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
using namespace test;

// Voice v carries (v + 1) V plus a wobble, so every voice and sample can be told apart.
float voiceVolts (int v, size_t i)
{
    // The i % 17 term adds up to 0.16 V, so neighbouring samples differ.
    return (float) (v + 1) + 0.01f * (float) (i % 17);
}

TEST (OffsetTest, EachRowScalesItsInputAndAddsItsOffset)
{
    struct Case { const char* what; float amount, offset; int channels; };
    const Case cases[] = {
        { "defaults pass through", 1.0f, 0.0f, 3 },
        { "inverted", -1.0f, 0.0f, 2 },
        { "nothing of the input, 2.5 V", 0.0f, 2.5f, 4 },
        { "half, lifted", 0.5f, -1.25f, 1 },
    };
    for (const auto& c : cases)
        for (int row = 1; row <= 2; ++row)
        {
            // The row's digit builds the ids amountN, offsetN, inN and outN for the same run.
            const auto digit = juce::String (row);
            ModuleRun run (ModuleType::offset);
            run.set (("amount" + digit).toRawUTF8(), c.amount).set (("offset" + digit).toRawUTF8(), c.offset);
            run.patch (("in" + digit).toRawUTF8(), voiceVolts, c.channels).play (100);
            const auto out = "out" + digit;
            ASSERT_EQ (run.channels (out.toRawUTF8()), c.channels) << c.what;
            for (int v = 0; v < c.channels; ++v)
                for (size_t i = 0; i < 100; ++i)
                    ASSERT_FLOAT_EQ (run.out (out.toRawUTF8(), v)[i], c.amount * voiceVolts (v, i) + c.offset)
                        << c.what << ", row " << row << ", voice " << v << ", sample " << i;
        }
}

TEST (OffsetTest, UnpatchedRowIsAConstantVoltageOnOneChannel)
{
    ModuleRun run (ModuleType::offset);
    run.set ("offset1", 5.0f).set ("offset2", -3.3f).play (64);
    for (const char* id : { "out1", "out2" })
        EXPECT_EQ (run.channels (id), 1) << id;
    // With nothing patched, the output must be exactly the offset on every sample.
    EXPECT_EQ (run.out ("out1"), Signal (64, 5.0f));
    EXPECT_EQ (run.out ("out2"), Signal (64, -3.3f));
}

TEST (OffsetTest, KnobMovesGlideAcrossTheNextSubBlock)
{
    ModuleRun run (ModuleType::offset);
    run.hostBlock = 32;
    run.patch ("in2", source::dc (2.0f));
    run.play (32);
    run.set ("offset1", 5.0f).set ("amount2", 0.0f).play (32);
    for (size_t k = 0; k < 32; ++k)
    {
        // OFFSET1 glides from 0 to 5 V in 32 steps, ending exactly on 5 V: k = 0 gives 5/32 =
        // 0.15625 V. At the same time, out2 falls as AMOUNT2 goes from 1 to 0 on its 2 V input.
        EXPECT_FLOAT_EQ (run.out ("out1")[32 + k], 5.0f * (float) (k + 1) / 32.0f) << k;
        EXPECT_NEAR (run.out ("out2")[32 + k], 2.0f * (1.0f - (float) (k + 1) / 32.0f), 1e-6f) << k;
    }
    // Before the move, row 1 shows the default offset of 0 V.
    EXPECT_EQ (run.out ("out1")[31], 0.0f);
}

TEST (OffsetTest, RowsAreIndependentInWidthAndSetting)
{
    ModuleRun run (ModuleType::offset);
    run.set ("amount2", -1.0f).patch ("in2", voiceVolts, 6).play (64);
    EXPECT_EQ (run.channels ("out2"), 6);
    EXPECT_EQ (run.channels ("out1"), 1);
    EXPECT_EQ (peak (run.out ("out1")), 0.0);
    // Row 2 is inverted across all 6 voices, while row 1 stays a single 0 V channel.
    EXPECT_FLOAT_EQ (run.out ("out2", 5)[10], -voiceVolts (5, 10));
}
} // namespace
} // namespace vond
