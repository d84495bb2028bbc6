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

    auto vco = vond::createModule ("vco");
    vco->prepare (48000.0);
    for (auto& out : vco->outputs)
        out.connected = true;
    vco->setParam (4, 0.3f);                    // drift
    vco->setParam (7, unison ? 0.5f : 0.0f);    // unison

    // A chord spread over three octaves on V/OCT.
    auto& voct = vco->inputs[0];
    voct.channels = voices;
    for (int v = 0; v < voices; ++v)
        for (int i = 0; i < vond::maxBlock; ++i)
            voct.data[v][i] = (float) (v - 8) * 0.19f;

    vond::ProcessContext context;
    context.sampleRate = 48000.0;
    context.numSamples = vond::maxBlock;

    for (auto _ : state)
    {
        vco->process (context);
        benchmark::DoNotOptimize (vco->outputs[0].data[0][0]);
        benchmark::ClobberMemory();
    }

    vond::bench::reportPerVoiceSample (state, (double) voices * vond::maxBlock);
}
BENCHMARK (vcoPerVoiceSample)->ArgNames ({ "voices", "unison" })->ArgsProduct ({ { 1, 8, 16 }, { 0, 1 } });
} // namespace
