// Cost of the utility modules at 48 kHz in 32-sample sub-blocks, every output cabled. CLOCK and
// RANDOM are mono sources (per sample, free and host-synced for CLOCK); QUANT, FOLDER, OFFSET,
// SLEW, LOGIC and SCOPE run 1 and 16 voices with every input as wide as the output (per
// voice-sample). The "per_voice_sample" counter reads as seconds per voice-sample. Compare
// CLOCK and RANDOM with NOISE, the per-voice modules with the VCA in EXP, and FOLDER with the
// VCF with drive off, in the same run:
//     vondrel_bench --benchmark_filter='NOISE|VCA/voices:(1|16)/exp:1|vcfPerVoiceSample/voices:(1|16)/model:0/drive:0|CLOCK|QUANT|RANDOM|FOLDER|OFFSET|SLEW|LOGIC|SCOPE'

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

namespace
{
using namespace vond;
using bench::Host;
using bench::prepared;
using bench::setParam;

// Every input `voices` wide, voice v sample i at volts (v, i).
void feed (Module& m, int voices, const std::function<float (int, int)>& volts)
{
    for (auto& in : m.inputs)
    {
        in.channels = voices;
        for (int v = 0; v < voices; ++v)
            for (int i = 0; i < maxBlock; ++i)
                in.data[v][i] = volts (v, i);
    }
}

// Runs the module on full sub-blocks of a free-running host and reports per voice-sample.
void play (benchmark::State& state, Module& m, int voices)
{
    Host host (false);
    for (auto _ : state)
    {
        m.process (host.ctx);
        benchmark::DoNotOptimize (m.outputs[0].data);
        benchmark::ClobberMemory();
        host.next();
    }
    bench::reportPerVoiceSample (state, (double) voices * maxBlock);
}

// 1/16 with swing: the swung phase on CLK and four more rates per sample.
void clock (benchmark::State& state)
{
    auto m = prepared (ModuleType::clock);
    setParam (*m, "swing", 0.3f);
    setParam (*m, "run", 1.0f);
    Host host (state.range (0) != 0);
    for (auto _ : state)
    {
        m->process (host.ctx);
        benchmark::DoNotOptimize (m->outputs[0].data);
        host.next();
    }
    bench::reportPerVoiceSample (state, maxBlock);
}

// Its own clock at 8 Hz: a glide on SMOOTH every sample, a tick every 6000.
void random (benchmark::State& state)
{
    auto m = prepared (ModuleType::random);
    setParam (*m, "rate", 8.0f);
    play (state, *m, 1);
}

// A sine over two octaves per voice, so notes change inside every sub-block.
void quantizer (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    auto m = prepared (ModuleType::quantizer);
    setParam (*m, "scale", 7.0f);
    setParam (*m, "root", 4.0f);
    feed (*m, voices, [] (int v, int i) { return 2.0f * (float) std::sin (0.2 * (i + 1) + v); });
    play (state, *m, voices);
}

// Audio at 5 V with a fold CV per voice.
void wavefolder (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    auto m = prepared (ModuleType::wavefolder);
    setParam (*m, "fold", 0.6f);
    setParam (*m, "symmetry", 0.2f);
    feed (*m, voices, [] (int v, int i) { return 5.0f * (float) std::sin (0.3 * (i + 1) * (v + 1)); });
    play (state, *m, voices);
}

void offset (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    auto m = prepared (ModuleType::offset);
    setParam (*m, "amount1", -0.5f);
    setParam (*m, "offset2", 2.0f);
    feed (*m, voices, [] (int v, int i) { return (float) (v - i) * 0.1f; });
    play (state, *m, voices);
}

// A square of +-5 V per voice, LIN or EXP, always moving.
void slew (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    auto m = prepared (ModuleType::slew);
    setParam (*m, "shape", (float) state.range (1));
    setParam (*m, "rise", 5.0f);
    setParam (*m, "fall", 20.0f);
    feed (*m, voices, [] (int v, int i) { return ((i + v) / 8) % 2 == 0 ? 5.0f : -5.0f; });
    play (state, *m, voices);
}

void logic (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    auto m = prepared (ModuleType::logic);
    feed (*m, voices, [] (int v, int i) { return (i * (v + 1)) % 7 < 3 ? 10.0f : 0.0f; });
    play (state, *m, voices);
}

void scope (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    auto m = prepared (ModuleType::scope);
    feed (*m, voices, [] (int v, int i) { return (float) std::sin (0.1 * i + v); });
    play (state, *m, voices);
}
} // namespace

BENCHMARK (clock)->Name ("CLOCK")->Arg (0)->Arg (1)->ArgName ("synced");
BENCHMARK (random)->Name ("RANDOM")->Arg (1)->ArgName ("voices");
BENCHMARK (quantizer)->Name ("QUANT")->Arg (1)->Arg (16)->ArgName ("voices");
BENCHMARK (wavefolder)->Name ("FOLDER")->Arg (1)->Arg (16)->ArgName ("voices");
BENCHMARK (offset)->Name ("OFFSET")->Arg (1)->Arg (16)->ArgName ("voices");
BENCHMARK (slew)->Name ("SLEW")->ArgsProduct ({ { 1, 16 }, { 0, 1 } })->ArgNames ({ "voices", "exp" });
BENCHMARK (logic)->Name ("LOGIC")->Arg (1)->Arg (16)->ArgName ("voices");
BENCHMARK (scope)->Name ("SCOPE")->Arg (1)->Arg (16)->ArgName ("voices");
