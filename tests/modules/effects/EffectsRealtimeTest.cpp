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
        { ModuleType::drive, { { "type", 0.0f, 3.0f }, { "amount", 0.0f, 1.0f }, { "tone", 0.0f, 1.0f }, { "mix", 0.0f, 1.0f } } },
        { ModuleType::crush, { { "bits", 1.0f, 16.0f }, { "rate", 100.0f, 48000.0f }, { "mix", 0.0f, 1.0f } } },
        { ModuleType::flanger, { { "rate", 0.02f, 5.0f }, { "depth", 0.0f, 1.0f }, { "feedback", -0.95f, 0.95f },
                                 { "mix", 0.0f, 1.0f } } },
        { ModuleType::phaser, { { "rate", 0.02f, 8.0f }, { "depth", 0.0f, 1.0f }, { "feedback", 0.0f, 0.9f },
                                { "mix", 0.0f, 1.0f } } },
        { ModuleType::ringMod, { { "freq", 5.0f, 5000.0f }, { "mix", 0.0f, 1.0f } } },
        { ModuleType::stutter, { { "slice", 0.0f, 5.0f }, { "pitch", -12.0f, 12.0f }, { "decay", 0.0f, 1.0f },
                                 { "hold", 0.0f, 1.0f }, { "mix", 0.0f, 1.0f } } },
        { ModuleType::grain, { { "mode", 0.0f, 3.0f }, { "size", 10.0f, 500.0f }, { "density", 1.0f, 80.0f },
                               { "pitch", -24.0f, 24.0f }, { "spray", 0.0f, 1.0f }, { "mix", 0.0f, 1.0f } } },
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
        // The oversampler's filters ring for a few samples; its fractional delay (an all-pass)
        // then settles near the smallest normal number, 1e-38.
        { ModuleType::drive, {}, burst + 200, 1e-30f },
        { ModuleType::drive, { { "type", 3.0f }, { "tone", 0.0f } }, burst + 48000, 1e-30f },
        { ModuleType::crush, { { "rate", 100.0f } }, burst + 480, 0.0f },
        // 0.95 of the level comes back every 0.25 to 5.25 ms.
        { ModuleType::flanger, { { "feedback", 0.95f } }, 12 * 48000, 0.0f },
        { ModuleType::flanger, { { "feedback", -0.95f } }, 12 * 48000, 0.0f },
        { ModuleType::phaser, { { "feedback", 0.9f } }, 3 * 48000, 0.0f },
        { ModuleType::ringMod, {}, burst, 0.0f },
        // HOLD repeats the burst until the 4.5 s line is written over.
        { ModuleType::stutter, { { "hold", 1.0f } }, 5 * 48000, 0.0f },
        // Grains read the 4 s line up to 1.5 s further back than their head room.
        { ModuleType::grain, { { "spray", 1.0f }, { "size", 500.0f } }, burst + 5 * 48000, 0.0f },
        { ModuleType::grain, { { "mode", 1.0f } }, burst + 5 * 48000, 0.0f },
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
TEST (EffectsRealtimeTest, ThousandVoltInputsGiveFiniteBoundedOutputs)
{
    // The engine clamps every input to +-1000 V: noise at that level on L, steps on R, and steps
    // or noise on the effect's further input. Each bound is the effect's own: DRIVE's shapes stay
    // within +-5.2 V, which its half-band filters may overshoot on clipped noise; feedback adds at
    // most 5 V; the phaser's all-passes keep the level but let single peaks add up; a ring
    // modulator's outside carrier multiplies (times 0.2); 48 grains at the widest pan.
    struct Case { juce::String type; std::vector<std::pair<const char*, float>> settings; const char* extra; Source source; double bound; };
    const Source steps = [] (int, size_t i) { return (i / 300) % 2 == 0 ? 1000.0f : -1000.0f; };
    const Source loud = source::noise (1000.0f, 7);
    const Case cases[] = {
        { ModuleType::drive, { { "type", 0.0f }, { "amount", 1.0f } }, "cv", steps, 12.0 },
        { ModuleType::drive, { { "type", 1.0f }, { "tone", 1.0f } }, "cv", loud, 12.0 },
        { ModuleType::drive, { { "type", 2.0f }, { "tone", 1.0f } }, "cv", loud, 12.0 },
        { ModuleType::drive, { { "type", 3.0f }, { "tone", 1.0f } }, "cv", loud, 12.0 },
        { ModuleType::crush, { { "bits", 1.0f } }, "cv", loud, 1005.0 },
        { ModuleType::crush, { { "bits", 16.0f } }, "cv", steps, 1000.1 },
        { ModuleType::flanger, { { "feedback", 0.95f }, { "mix", 1.0f } }, "cv", loud, 1005.0 },
        { ModuleType::flanger, { { "feedback", -0.95f }, { "mix", 1.0f } }, "cv", steps, 1005.0 },
        { ModuleType::phaser, { { "feedback", 0.9f }, { "mix", 1.0f } }, "cv", loud, 4 * 1005.0 },
        { ModuleType::phaser, { { "feedback", 0.9f }, { "mix", 1.0f } }, "cv", steps, 4 * 1005.0 },
        { ModuleType::ringMod, {}, "cv", steps, 1000.0 },
        { ModuleType::ringMod, {}, "carrier", loud, 200000.0 },   // two +-1000 V signals multiplied, times 0.2
        { ModuleType::stutter, { { "pitch", 12.0f } }, "gate", steps, 1000.0 },
        { ModuleType::grain, { { "density", 80.0f }, { "size", 500.0f }, { "mix", 1.0f } }, "pitch", steps, 48 * 1265.0 },
        { ModuleType::grain, { { "density", 80.0f }, { "size", 10.0f }, { "mode", 2.0f } }, "pitch", loud, 48 * 1265.0 },
    };
    for (const auto& c : cases)
    {
        ModuleRun run (c.type);
        for (const auto& [id, value] : c.settings)
            run.set (id, value);
        run.patch ("left", loud).patch ("right", steps).patch (c.extra, c.source);
        run.play (3 * 48000);
        for (const char* side : { "left", "right" })
        {
            const auto& y = run.out (side);
            ASSERT_TRUE (allFinite (y)) << c.type << " " << side;
            EXPECT_LE (peak (y), c.bound) << c.type << " " << side;
        }
    }
}
} // namespace
} // namespace vond
