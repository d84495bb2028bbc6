// What the stereo effects owe the audio thread: no heap use in process, silence from silence,
// and tails that fade away (denormals flushed, as the engine runs modules).

#include "engine/Registry.h"
#include "support/AllocationCounter.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using namespace test;

struct Move
{
    const char* id;
    float a, b;   // the parameter alternates between these
};

struct Effect
{
    juce::String type;
    std::vector<Move> moves;
};

const std::vector<Effect>& effects()
{
    static const std::vector<Effect> list {
        { ModuleType::chorus, { { "rate", 0.1f, 8.0f }, { "depth", 0.0f, 1.0f }, { "mix", 0.0f, 1.0f } } },
        { ModuleType::delay, { { "time", 0.0f, 9.0f }, { "feedback", 0.0f, 0.95f }, { "mix", 0.0f, 1.0f },
                               { "tone", 500.0f, 20000.0f }, { "pingpong", 0.0f, 1.0f } } },
        { ModuleType::reverb, { { "size", 0.0f, 1.0f }, { "damp", 0.0f, 1.0f }, { "width", 0.0f, 1.0f },
                                { "mix", 0.0f, 1.0f }, { "freeze", 0.0f, 1.0f } } },
    };
    return list;
}

TEST (EffectsRealtimeTest, ProcessAllocatesNothing)
{
    for (const auto& e : effects())
    {
        auto m = createModule (e.type);
        ASSERT_NE (m, nullptr) << e.type;
        m->prepare (48000.0);   // lines and the library reverb are sized here
        for (auto& out : m->outputs)
            out.connected = true;

        // 16 voices on L, one on R and, where there is one, on the CV input.
        for (size_t k = 0; k < m->inputs.size(); ++k)
        {
            auto& in = m->inputs[k];
            in.channels = k == 0 ? maxChannels : 1;
            for (int v = 0; v < maxChannels; ++v)
                for (int i = 0; i < maxBlock; ++i)
                    in.data[v][i] = (k == 2 ? 1.0f : 4.0f) * std::sin (0.05f * (float) ((v + 1) * (i + 7)));
        }

        std::vector<int> moved;
        for (const auto& move : e.moves)
            moved.push_back (indexOfId (m->spec.params, move.id));

        ProcessContext context;
        int64_t allocations = 0, deallocations = 0;
        {
            AllocationCounter counter;
            for (int block = 0; block < 6000; ++block)   // 4 s, every parameter moved every 0.13 s
            {
                if (block % 200 == 0)
                    for (size_t k = 0; k < moved.size(); ++k)
                        m->setParam (moved[k], (block / 200) % 2 == 0 ? e.moves[k].b : e.moves[k].a);
                context.bpm = block < 3000 ? 120.0 : 61.0;
                context.numSamples = 1 + block % maxBlock;
                m->process (context);
            }
            allocations = counter.allocations();
            deallocations = counter.deallocations();
        }
        EXPECT_EQ (allocations, 0) << e.type;
        EXPECT_EQ (deallocations, 0) << e.type;
    }
}

TEST (EffectsRealtimeTest, SilenceGivesSilenceAndTailsDieOut)
{
    // As the engine runs every module: denormals flushed to zero.
    juce::ScopedNoDenormals noDenormals;
    constexpr size_t burst = 4800, length = 20 * 48000;   // 0.1 s of noise, then silence

    // After `quietFrom` samples no output sample is above `floor` volts.
    struct Case { juce::String type; std::vector<std::pair<const char*, float>> settings; size_t quietFrom; float floor; };
    const Case cases[] = {
        { ModuleType::chorus, {}, burst + 913, 0.0f },   // the longest sweep is 19 ms
        { ModuleType::delay, { { "time", 0.0f }, { "feedback", 0.4f } }, 7 * 48000, 0.0f },
        { ModuleType::delay, { { "time", 0.0f }, { "feedback", 0.95f }, { "tone", 500.0f } }, 15 * 48000, 1e-6f },
        // The library reverb's own undenormalising (values rounded to steps of 0.1 x 2^-24) holds
        // the last of the tail circulating near 3.5 uV, -123 dB below full level: normal
        // numbers, which cost no more than silence.
        { ModuleType::reverb, {}, 7 * 48000, 1e-5f },
    };
    for (const auto& c : cases)
    {
        for (const bool patched : { false, true })
        {
            ModuleRun quiet (c.type);
            for (const auto& [id, value] : c.settings)
                quiet.set (id, value);
            if (patched)
                quiet.patch ("left", source::dc (0.0f));
            quiet.play (48000);
            EXPECT_EQ (peak (quiet.out ("left")) + peak (quiet.out ("right")), 0.0) << c.type << (patched ? ", 0 V in" : "");
        }

        ModuleRun run (c.type);
        for (const auto& [id, value] : c.settings)
            run.set (id, value);
        run.patch ("left", [noise = source::noise (5.0f)] (int ch, size_t i) { return i < burst ? noise (ch, i) : 0.0f; });
        run.play (length);
        for (const char* side : { "left", "right" })
        {
            const auto& y = run.out (side);
            EXPECT_GT (peak (y), 0.1) << c.type << " " << side;
            EXPECT_LE (peak (y, c.quietFrom), c.floor) << c.type << " " << side;
        }
    }
}
} // namespace
} // namespace vond
