// Cable copies follow the voices that change: a row its source reports steady is not copied
// again into an input that already holds it, and every input still holds what its source holds
// while voices start, sound, glide, bend, release and rest in the basic patch.

#include "engine/Rack.h"
#include "engine/Registry.h"
#include "support/EngineHost.h"
#include "support/RackBuilders.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vond
{
namespace
{
using test::EngineHost;

// Writes whatever the test puts in `rows` to 4 channels of "out", reporting `steady`.
struct SteadySource : Module
{
    SteadySource() : Module (test::fakeSpec()) {}

    void process (const ProcessContext&) override
    {
        auto& out = outputs[0];
        out.channels = 4;
        for (int c = 0; c < 4; ++c)
            std::copy (std::begin (rows[c]), std::end (rows[c]), out.data[c]);
        out.steadyRows = steady;
    }

    float rows[4][maxBlock] {};
    uint32_t steady = 0;
};

TEST (RackSteadyRowsTest, SteadyRowsAreCopiedOnceAndChangedRowsAgain)
{
    Rack rack;
    auto source = std::make_shared<SteadySource>();
    auto sink = std::make_shared<test::FakeModule>();
    const int from = test::placeModule (rack, source, 0, 0);
    const int to = test::placeModule (rack, sink, 0, 10);
    rack.connect (from, 0, to, 0, 0);
    EngineHost host (rack);

    const auto fill = [&] (float volts)
    {
        for (auto& row : source->rows)
            std::fill (std::begin (row), std::end (row), volts);
    };
    const auto inputRowIs = [&] (int c, float volts)
    {
        for (int i = 0; i < maxBlock; ++i)
            if (sink->inputs[0].data[c][i] != volts)
                return false;
        return true;
    };

    // Past the 64-sample fade-in of the new cable, at 1 V.
    fill (1.0f);
    for (int block = 0; block < 3; ++block)
        host.run (maxBlock);
    for (int c = 0; c < 4; ++c)
        ASSERT_TRUE (inputRowIs (c, 1.0f));

    // Steady rows the input holds in full are left alone: a mark in them stays.
    for (int c = 0; c < 4; ++c)
        sink->inputs[0].data[c][0] = 7.0f;
    source->steady = 0xf;
    host.run (maxBlock);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (sink->inputs[0].data[c][0], 7.0f) << c;
    EXPECT_EQ (sink->inputs[0].steadyRows, 0xfu);

    // A row that changes is copied; the others still are not.
    std::fill (std::begin (source->rows[2]), std::end (source->rows[2]), 3.0f);
    source->steady = 0xb;
    host.run (maxBlock);
    EXPECT_TRUE (inputRowIs (2, 3.0f));
    EXPECT_EQ (sink->inputs[0].data[1][0], 7.0f);

    // A short sub-block copies only part of a row, so the next one copies it again even when
    // the source calls it steady.
    fill (2.0f);
    source->steady = 0;
    host.run (maxBlock / 2);
    source->steady = 0xf;
    host.run (maxBlock);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE (inputRowIs (c, 2.0f)) << c;
}

// The basic patch with 16 voices, a glide, and voices that start, sustain, bend, release and rest.
void loadPlayedPatch (Rack& rack)
{
    rack.loadBasicPatch();
    for (auto& p : rack.placements)
    {
        const auto set = [&] (const char* id, float value) { p.module->setParam (indexOfId (p.module->spec.params, id), value); };
        if (p.module->spec.type == ModuleType::midiIn)
        {
            set ("voices", 15.0f);   // 16 voices
            set ("glide", 40.0f);    // ms
        }
        if (p.module->spec.type == ModuleType::adsr)
        {
            set ("decay", 20.0f);     // ms: notes reach their sustain level
            set ("release", 30.0f);   // ms
        }
        if (p.module->spec.type == ModuleType::vco)
            set ("drift", 0.0f);     // the drift walk moves once per sub-block
    }
}

// Sample -> MIDI.
struct Event
{
    int sample;
    test::Bytes bytes;
};
const Event playedEvents[] = {
    { 128, test::noteOn (1, 60, 100) },   { 1920, test::noteOn (1, 64, 90) },  { 1952, test::noteOn (1, 67, 80) },
    { 1984, test::noteOn (1, 71, 70) },   { 2880, { 0xe0, 0x00, 0x50 } },      { 3840, test::noteOff (1, 64) },
    { 3872, test::noteOn (1, 48, 110) },  { 4800, test::noteOff (1, 60) },     { 4800, test::noteOff (1, 67) },
    { 4832, test::noteOff (1, 71) },      { 4864, test::noteOff (1, 48) },     { 8320, test::noteOn (1, 62, 100) },
    { 9600, test::noteOff (1, 62) },
};

// Runs host blocks of n samples until `length` samples, with the played events; calls `after`
// after every block.
std::vector<float> play (Rack& rack, int n, int length, const std::function<void (int block)>& after = {})
{
    EngineHost host (rack);
    std::vector<float> out;
    for (int start = 0, block = 0; start < length; start += n, ++block)
    {
        for (const auto& e : playedEvents)
            if (e.sample >= start && e.sample < start + n)
                test::add (host.midi, e.bytes, e.sample - start);
        host.run (n);
        const auto left = host.channel (0);
        out.insert (out.end(), left.begin(), left.begin() + n);
        if (after)
            after (block);
    }
    return out;
}

// After every 32-sample block, each input of the basic patch holds exactly its source's
// output (no cable there feeds back), whatever the voices do.
TEST (RackSteadyRowsTest, EveryInputHoldsItsSourceWhileVoicesComeAndGo)
{
    Rack rack;
    loadPlayedPatch (rack);
    int checked = 0;
    play (rack, maxBlock, 12800, [&] (int block)
    {
        ASSERT_NE (rack.current, nullptr);
        for (const auto& b : rack.current->bindings)
        {
            if (b.source == nullptr || b.input->fadeRemaining > 0)
                continue;
            ASSERT_EQ (b.input->channels, b.source->channels);
            for (int c = 0; c < b.input->channels; ++c)
                for (int i = 0; i < maxBlock; ++i)
                    ASSERT_EQ (b.input->data[c][i], b.source->data[c][i]) << "block " << block << " channel " << c;
            ++checked;
        }
    });
    EXPECT_GT (checked, 1000);
}

// Rows are only ever left alone after a whole 32-sample sub-block: in host blocks of 20 samples
// nothing is, and every voice is computed every time. Without voice culling (whose timing
// follows the sub-blocks) both runs give the same output to the bit.
TEST (RackSteadyRowsTest, LeavingRowsAloneChangesNothingHeard)
{
    Rack whole, partial;
    for (auto* rack : { &whole, &partial })
    {
        rack->cullingEnabled = false;
        loadPlayedPatch (*rack);
    }
    const auto a = play (whole, maxBlock, 12800);
    const auto b = play (partial, 20, 12800);
    ASSERT_EQ (a.size(), b.size());
    EXPECT_GT (test::rms (a), 0.01);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
}
} // namespace
} // namespace vond
