/*
 * Tests the voice helpers on a FakeModule. takeVoicesFromInputs counts voices from the wider of
 * two inputs and sets every output to that count, but at least one. culledVoice decides whether a
 * voice is skipped and, if so, zeroes that voice's samples for the sub-block.
 */
#include "engine/dsp/Voices.h"
#include "support/RackBuilders.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (VoicesTest, TheWidestInputDecidesAndOutputsCarryAtLeastOneVoice)
{
    struct Case { int in, gate, voices, outputChannels; };
    const Case cases[] { { 0, 0, 0, 1 }, { 1, 0, 1, 1 }, { 3, 1, 3, 3 }, { 1, 16, 16, 16 } };
    for (const auto& c : cases)
    {
        test::FakeModule module;
        module.inputs[0].channels = c.in;
        module.inputs[1].channels = c.gate;
        EXPECT_EQ (takeVoicesFromInputs (module), c.voices) << c.in << " " << c.gate;
        for (const auto& out : module.outputs)
            EXPECT_EQ (out.channels, c.outputChannels);
    }
}

TEST (VoicesTest, OnlyAPolyphonicModuleCullsAndThenSilencesTheVoice)
{
    struct Case { int channels; bool culling; uint32_t active; int voice; bool culled; };
    // In these cases a voice is culled when culling is on, the module has more than one channel
    // and the voice's bit is clear: voice 1 of 0b0101 is clear, voice 2 is set.
    const Case cases[] {
        { 4, true, 0b0101, 1, true },
        { 4, true, 0b0101, 2, false },
        { 4, false, 0b0101, 1, false },   // culling off
        { 1, true, 0b0000, 0, false },    // one voice always plays
        { 0, true, 0b0000, 0, false },
    };
    for (const auto& c : cases)
    {
        test::FakeModule module;
        for (auto& out : module.outputs)
            std::fill (&out.data[0][0], &out.data[0][0] + maxChannels * maxBlock, 7.0f);
        ProcessContext ctx;
        ctx.numSamples = 20;
        ctx.voiceCulling = c.culling;
        ctx.activeVoices = c.active;
        EXPECT_EQ (culledVoice (module, ctx, c.channels, c.voice), c.culled) << c.channels << " " << c.voice;
        for (const auto& out : module.outputs)
        {
            EXPECT_EQ (out.data[c.voice][19], c.culled ? 0.0f : 7.0f);
            EXPECT_EQ (out.data[c.voice][20], 7.0f) << "beyond the sub-block nothing is touched";
        }
    }
}
} // namespace
} // namespace vond
