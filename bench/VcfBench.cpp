// The VCF's cost per voice and sample at 48 kHz in 32-sample sub-blocks, for 1, 8 and 16
// voices, each model, drive off (2x oversampling) and on (4x). The low-pass output is cabled;
// every voice gets its own pitch on KEY, so every voice computes its own coefficients.

#include "bench/BenchSupport.h"
#include "engine/Registry.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void vcfPerVoiceSample (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const int model = (int) state.range (1);
    const bool drive = state.range (2) != 0;
    const double fs = 48000.0;

    auto vcf = vond::createModule (vond::ModuleType::vcf);
    vcf->prepare (fs);
    vcf->setParam (0, (float) model);          // type
    vcf->setParam (1, 1200.0f);                // cutoff, Hz
    vcf->setParam (2, 0.6f);                   // res
    vcf->setParam (3, drive ? 0.4f : 0.0f);    // drive
    vcf->outputs[0].connected = true;

    auto& audio = vcf->inputs[0];
    auto& key = vcf->inputs[2];
    audio.channels = voices;
    key.channels = voices;
    for (int v = 0; v < voices; ++v)
        for (int i = 0; i < vond::maxBlock; ++i)
        {
            audio.data[v][i] = 5.0f * (2.0f * std::fmod ((float) i * (float) (v + 1) / 32.0f, 1.0f) - 1.0f);
            key.data[v][i] = (float) v / 12.0f;
        }

    vond::ProcessContext ctx;
    ctx.sampleRate = fs;
    ctx.numSamples = vond::maxBlock;
    for (int warm = 0; warm < 64; ++warm)   // past the first sub-block and any switch
        vcf->process (ctx);

    for (auto _ : state)
    {
        vcf->process (ctx);
        benchmark::DoNotOptimize (vcf->outputs[0].data[0][0]);
        benchmark::ClobberMemory();
    }

    vond::bench::reportPerVoiceSample (state, (double) voices * vond::maxBlock);
}
} // namespace

BENCHMARK (vcfPerVoiceSample)
    ->ArgNames ({ "voices", "model", "drive" })
    ->ArgsProduct ({ { 1, 8, 16 }, { 0, 1, 2 }, { 0, 1 } });
