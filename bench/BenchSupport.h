#pragma once
// What every module benchmark reports: the time per voice-sample, as the counter
// "per_voice_sample" (printed with an SI prefix: "25n" is 25 ns). And what the module benchmarks
// share to set a module up and drive it as a host does.

#include "engine/Registry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace vond::bench
{
inline void reportPerVoiceSample (benchmark::State& state, double voiceSamplesPerIteration)
{
    state.counters["per_voice_sample"] = benchmark::Counter ((double) state.iterations() * voiceSamplesPerIteration,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr double benchRate = 48000.0;   // Hz
constexpr int hostBlock = 512;          // samples

// A fresh module of a type, prepared at 48 kHz, with every output cabled.
inline std::unique_ptr<Module> prepared (const juce::String& type)
{
    auto m = createModule (type);
    m->prepare (benchRate);
    for (auto& out : m->outputs)
        out.connected = true;
    return m;
}

inline void setParam (Module& m, const char* id, float value)
{
    if (const int index = indexOfId (m.spec.params, id); index >= 0)
        m.setParam (index, value);
}

// The host's side: full sub-blocks at 120 BPM, and when synced a playing transport whose position
// moves on per host block while `start` counts the sub-blocks within it.
struct Host
{
    explicit Host (bool synced)
    {
        ctx.sampleRate = benchRate;
        ctx.numSamples = maxBlock;
        ctx.hostPositionValid = synced;
        ctx.playing = synced;
    }

    void next()
    {
        ctx.start += maxBlock;
        if (ctx.start == hostBlock)
        {
            ctx.start = 0;
            ctx.ppq = std::fmod (ctx.ppq + hostBlock * ctx.bpm / (60.0 * benchRate), 64.0);
        }
    }

    ProcessContext ctx;
};
} // namespace vond::bench
