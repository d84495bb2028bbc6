// Cost of SEQ 16 and LFO (mono sources, every output cabled) per sample, free-running and
// following a playing host, and of MIXER per voice-sample with four inputs, at 48 kHz in
// 32-sample sub-blocks. The "per_voice_sample" counter reads as seconds per voice-sample.

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace vond;

using bench::Host;
using bench::prepared;
using bench::setParam;
constexpr int block = maxBlock;

// Sixteenths with swing, the pitch of every step quantised to a scale.
void sequencer (benchmark::State& state)
{
    auto m = prepared (ModuleType::seq16);
    setParam (*m, "scale", 1.0f);
    setParam (*m, "root", 2.0f);
    setParam (*m, "swing", 0.3f);
    setParam (*m, "rate", 5.0f);   // 1/32: a step change every 3000 samples
    Host host (state.range (0) != 0);
    for (auto _ : state)
    {
        m->process (host.ctx);
        benchmark::DoNotOptimize (m->outputs[2].data);
        host.next();
    }
    vond::bench::reportPerVoiceSample (state, block);
}

void lfo (benchmark::State& state)
{
    auto m = prepared (ModuleType::lfo);
    setParam (*m, "rate", 3.0f);
    setParam (*m, "sync", state.range (0) != 0 ? 6.0f : 0.0f);   // 1/8 when synced
    Host host (state.range (0) != 0);
    for (auto _ : state)
    {
        m->process (host.ctx);
        benchmark::DoNotOptimize (m->outputs[0].data);
        host.next();
    }
    vond::bench::reportPerVoiceSample (state, block);
}

// Four inputs as wide as the output, at levels that glide on every sub-block.
void mixer (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    auto m = prepared (ModuleType::mixer);
    for (auto& in : m->inputs)
    {
        in.channels = voices;
        for (int v = 0; v < voices; ++v)
            for (int i = 0; i < block; ++i)
                in.data[v][i] = 5.0f * (float) std::sin (0.1 * (i + 1) * (v + 1));
    }
    ProcessContext ctx;
    ctx.sampleRate = bench::benchRate;
    ctx.numSamples = block;
    int blockIndex = 0;
    for (auto _ : state)
    {
        m->setParam (0, (float) (blockIndex++ % 100) * 0.01f);
        m->process (ctx);
        benchmark::DoNotOptimize (m->outputs[0].data);
    }
    vond::bench::reportPerVoiceSample (state, (double) voices * block);
}
} // namespace

BENCHMARK (sequencer)->Name ("SEQ16")->Arg (0)->Arg (1)->ArgName ("synced");
BENCHMARK (lfo)->Name ("LFO")->Arg (0)->Arg (1)->ArgName ("synced");
BENCHMARK (mixer)->Name ("MIXER")->Arg (1)->Arg (16)->ArgName ("voices");
