/*
 * Checks ModuleRun against a probe module whose outputs encode what each process call was handed,
 * so timing, channel counts, poison, MIDI placement, host position and cabling can be read back
 * from the recordings. Each test builds a fresh run around a new Probe, plays it, and compares
 * sample-exact values.
 */
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond::test
{
namespace
{
// Reports what it was handed: "echo" copies input "in" (every row it carries), "probe" sums
// every row of "in" over every sample of the buffer, "when" writes start, numSamples and
// blockSamples, "ppq" the position, "midi" the positions of its events (else -1).
const ModuleSpec& probeSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = "probe";
        s.params = { knob ("gain", "GAIN", { 0.0f, 2.0f }, 1.0f, Unit::plain, KnobSize::small, 0, 0) };
        s.inputs = { { "in", "IN", 0, 0 } };
        s.outputs = { { "echo", "ECHO", 0, 0 }, { "probe", "PROBE", 0, 0 }, { "when", "WHEN", 0, 0 },
                      { "ppq", "PPQ", 0, 0 }, { "midi", "MIDI", 0, 0 } };
        return s;
    }();
    return spec;
}

struct Probe : Module
{
    Probe() : Module (probeSpec()) {}

    void process (const ProcessContext& c) override
    {
        const auto& in = inputs[0];
        auto& echo = outputs[0];
        // At least one channel is written even when the input is unpatched, so echo is carried in
        // every sub-block.
        echo.channels = std::max (in.channels, 1);
        for (int v = 0; v < echo.channels; ++v)
            for (int i = 0; i < c.numSamples; ++i)
                echo.data[v][i] = inputRow (in, v)[i] * param (0);

        float sum = 0.0f;
        // Summing every row over the whole buffer, not just numSamples, makes the sum NaN whenever
        // any poison is left in the input.
        for (const auto& row : in.data)
            for (float x : row)
                sum += x;
        std::fill_n (outputs[1].data[0], c.numSamples, sum);

        for (int i = 0; i < c.numSamples; ++i)
        {
            // Start is scaled by 10000, numSamples by 100 and blockSamples by 1/1000: start 32,
            // length 16, block 80 give 320000 + 1600 + 0.08.
            outputs[2].data[0][i] = (float) (c.start * 10000 + c.numSamples * 100) + (float) c.blockSamples / 1000.0f;
            outputs[3].data[0][i] = (float) c.ppq;
            outputs[4].data[0][i] = -1.0f;
        }
        // Only events inside this sub-block are marked, at their offset from start, so an event
        // handed twice would be marked twice.
        if (c.midi != nullptr)
            for (const auto e : *c.midi)
                if (e.samplePosition >= c.start && e.samplePosition < c.start + c.numSamples)
                    outputs[4].data[0][e.samplePosition - c.start] = (float) e.samplePosition;
        connectedSeen = 0;
        // Bit o is set when output o is cabled, so all five cabled give 0b11111.
        for (size_t o = 0; o < outputs.size(); ++o)
            connectedSeen |= outputs[o].connected ? 1 << o : 0;
    }

    int connectedSeen = 0;
};

TEST (ModuleRunTest, FeedsSourcesByChannelAndPoisonsWhatAnInputDoesNotCarry)
{
    ModuleRun run (std::make_unique<Probe>());
    // Each value encodes channel * 1000 + run sample, so a misplaced channel or sample shows as a
    // wrong number.
    run.set ("gain", 2.0f).patch ("in", [] (int channel, size_t i) { return (float) (channel * 1000 + (int) i); }, 3);
    run.play (100);
    ASSERT_EQ (run.channels ("echo"), 3);
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < 100; ++i)
            ASSERT_EQ (run.out ("echo", c)[i], 2.0f * (float) (c * 1000 + (int) i)) << c << ", " << i;
    EXPECT_TRUE (std::isnan (run.out ("probe")[0])) << "rows 3..15 and the samples past the sub-block are poisoned";
    EXPECT_EQ (run.out ("echo", 5), Signal (100, 0.0f)) << "a channel never carried reads 0";

    run.unpatch ("in").play (10);
    EXPECT_EQ (run.channels ("echo"), 1);
    EXPECT_EQ (run.out ("echo")[105], 0.0f) << "an unpatched input reads the silent row through inputRow";
    // Channel 2 was carried for 100 samples and then stopped; play pads it with zeros to 110.
    EXPECT_EQ (run.out ("echo", 2).size(), 110u);
    EXPECT_EQ (run.out ("echo", 2)[105], 0.0f) << "a channel no longer carried reads 0";
}

TEST (ModuleRunTest, CutsHostBlocksIntoSubBlocksAndMovesThePositionWhilePlaying)
{
    ModuleRun run (std::make_unique<Probe>());
    run.hostBlock = 80;
    run.host.bpm = 150.0;           // 0.4 s per beat: 19200 samples
    run.host.playing = true;
    run.host.ppq = 2.0;
    run.midi (5, juce::MidiMessage::noteOn (1, 60, 1.0f)).midi (90, juce::MidiMessage::noteOff (1, 60));
    run.play (200);

    // Host blocks 0..79, 80..159, 160..199; sub-blocks of 32, 32, 16 within each.
    struct Case { size_t sample; int start, length, block; };
    // Sample 195 lies in the third host block (160..199, 40 long) at offset 35, within the second
    // sub-block, which starts at 32 and runs 8 samples.
    const Case cases[] = { { 0, 0, 32, 80 }, { 40, 32, 32, 80 }, { 70, 64, 16, 80 }, { 80, 0, 32, 80 }, { 195, 32, 8, 40 } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (run.out ("when")[c.sample], (float) (c.start * 10000 + c.length * 100) + (float) c.block / 1000.0f) << c.sample;

    EXPECT_DOUBLE_EQ (run.out ("ppq")[79], 2.0);
    // ppq moves on only between host blocks, so sample 80 reads the start plus one 80-sample
    // block.
    EXPECT_NEAR (run.out ("ppq")[80], 2.0 + 80.0 / 19200.0, 1e-6);
    EXPECT_NEAR (run.out ("ppq")[199], 2.0 + 160.0 / 19200.0, 1e-6);
    EXPECT_NEAR (run.host.ppq, 2.0 + 200.0 / 19200.0, 1e-9) << "the next host block's position";

    EXPECT_EQ (run.out ("midi")[5], 5.0f);
    EXPECT_EQ (run.out ("midi")[90], 10.0f) << "positions count from the host block's start";
    int events = 0;
    for (float m : run.out ("midi"))
        events += m >= 0.0f ? 1 : 0;
    // Exactly two marks means no event was handed over twice across sub-blocks or host blocks.
    EXPECT_EQ (events, 2);
}

TEST (ModuleRunTest, CablesOnlyTheNamedOutputsAndRecordsTaps)
{
    ModuleRun run (std::make_unique<Probe>());
    run.play (1);
    EXPECT_EQ (static_cast<Probe&> (*run.module).connectedSeen, 0b11111) << "every output cabled by default";

    run.cable ({ "echo", "ppq" }).tap ("gainTimesTwo", [] (const Module& m) {
        // The row is static so the pointer still holds the values when the run reads it after each
        // sub-block.
        static float row[maxBlock];
        std::fill_n (row, maxBlock, m.param (0) * 2.0f);
        return (const float*) row;
    });
    run.set ("gain", 0.5f).play (40);
    // echo is output 0 and ppq output 3, so bits 0 and 3 give 0b01001.
    EXPECT_EQ (static_cast<Probe&> (*run.module).connectedSeen, 0b01001);
    // The tap was added after one sample had played, so it holds that leading zero plus 40
    // samples.
    ASSERT_EQ (run.out ("gainTimesTwo").size(), 41u);
    EXPECT_EQ (run.out ("gainTimesTwo")[0], 0.0f) << "a tap reads 0 before it was added";
    EXPECT_EQ (run.out ("gainTimesTwo")[40], 1.0f);
}
} // namespace
} // namespace vond::test
