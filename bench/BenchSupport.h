#pragma once
// What every module benchmark reports: the time per voice-sample, as the counter
// "per_voice_sample" (printed with an SI prefix: "25n" is 25 ns).

#include "engine/Module.h"

#include <benchmark/benchmark.h>

namespace vond::bench
{
inline void reportPerVoiceSample (benchmark::State& state, double voiceSamplesPerIteration)
{
    state.counters["per_voice_sample"] = benchmark::Counter ((double) state.iterations() * voiceSamplesPerIteration,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// An oscillator's cost: full sub-blocks at 48 kHz with every output cabled and a chord of
// `voices` notes spread over three octaves on its first input (V/OCT).
inline void playChord (benchmark::State& state, Module& module, int voices)
{
    module.prepare (48000.0);
    for (auto& out : module.outputs)
        out.connected = true;

    auto& voct = module.inputs[0];
    voct.channels = voices;
    for (int v = 0; v < voices; ++v)
        for (int i = 0; i < maxBlock; ++i)
            voct.data[v][i] = (float) (v - 8) * 0.19f;

    ProcessContext context;
    context.sampleRate = 48000.0;
    context.numSamples = maxBlock;

    for (auto _ : state)
    {
        module.process (context);
        benchmark::DoNotOptimize (module.outputs[0].data[0][0]);
        benchmark::ClobberMemory();
    }

    reportPerVoiceSample (state, (double) voices * maxBlock);
}
} // namespace vond::bench
