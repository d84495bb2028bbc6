// The VCO's cost per voice and sample at 48 kHz in 32-sample sub-blocks, with all four outputs
// cabled, without and with unison. The "per_voice_sample" counter is the time per voice-sample
// (printed with an SI prefix: "25n" is 25 ns).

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
    vond::bench::playChord (state, *vco, voices);
}
BENCHMARK (vcoPerVoiceSample)->ArgNames ({ "voices", "unison" })->ArgsProduct ({ { 1, 8, 16 }, { 0, 1 } });
} // namespace
