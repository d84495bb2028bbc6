#pragma once
// What every module benchmark reports: the time per voice-sample, as the counter
// "per_voice_sample" (printed with an SI prefix: "25n" is 25 ns).

#include <benchmark/benchmark.h>

namespace vond::bench
{
inline void reportPerVoiceSample (benchmark::State& state, double voiceSamplesPerIteration)
{
    state.counters["per_voice_sample"] = benchmark::Counter ((double) state.iterations() * voiceSamplesPerIteration,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace vond::bench
