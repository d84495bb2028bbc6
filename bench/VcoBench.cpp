// The VCO's cost per voice and sample at 48 kHz in 32-sample sub-blocks, without and with
// unison, with all four outputs cabled or the saw alone (as the basic voice path has it). The
// "per_voice_sample" counter is the time per voice-sample (printed with an SI prefix: "25n" is
// 25 ns).

#include "bench/BenchSupport.h"
#include "engine/Registry.h"

#include <benchmark/benchmark.h>

namespace
{
void vcoPerVoiceSample (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const bool unison = state.range (1) != 0;

    auto vco = vond::createModule (vond::ModuleType::vco);
    vco->setParam (4, 0.3f);                    // drift
    vco->setParam (7, unison ? 0.5f : 0.0f);    // unison
    constexpr int sawOut = 2;
    vond::bench::playChord (state, *vco, voices, state.range (2) != 0 ? sawOut : -1);
}
BENCHMARK (vcoPerVoiceSample)->ArgNames ({ "voices", "unison", "sawOnly" })->ArgsProduct ({ { 1, 8, 16 }, { 0, 1 }, { 0, 1 } });
} // namespace
