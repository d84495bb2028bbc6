// Cost of the ADSR, VCA and NOISE modules per voice and sample, at 48 kHz in 32-sample
// sub-blocks. The "per_voice_sample" counter reads as seconds per voice-sample (e.g. "2.1n" = 2.1 ns).

#include "bench/BenchSupport.h"
#include "engine/Registry.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace vond;

constexpr double sampleRate = 48000.0;
constexpr int block = maxBlock;

std::unique_ptr<Module> prepared (const juce::String& type)
{
    auto m = createModule (type);
    m->prepare (sampleRate);
    return m;
}

void setParam (Module& m, const char* id, float value)
{
    if (const int index = indexOfId (m.spec.params, id); index >= 0)
        m.setParam (index, value);
}

void countVoiceSamples (benchmark::State& state, int voices)
{
    vond::bench::reportPerVoiceSample (state, (double) voices * block);
}

// Voices whose gates open and close every 30 ms, each voice a few sub-blocks behind the one
// before, so that attack, decay, sustain and release all run at once.
void adsr (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    auto m = prepared (ModuleType::adsr);
    setParam (*m, "attack", 5.0f);
    setParam (*m, "decay", 50.0f);
    setParam (*m, "sustain", 0.6f);
    setParam (*m, "release", 20.0f);
    setParam (*m, "shape", (float) state.range (1));
    auto& gate = m->inputs[0];
    gate.channels = voices;

    ProcessContext ctx;
    ctx.sampleRate = sampleRate;
    ctx.numSamples = block;
    constexpr int blocksPerHalfCycle = 45;   // 30 ms
    int64_t blockIndex = 0;
    for (auto _ : state)
    {
        for (int v = 0; v < voices; ++v)
        {
            const int64_t phase = blockIndex + v * 7;
            if (phase % blocksPerHalfCycle == 0)
                std::fill_n (gate.data[v], block, (phase / blocksPerHalfCycle) % 2 == 0 ? 10.0f : 0.0f);
        }
        m->process (ctx);
        benchmark::DoNotOptimize (m->outputs[0].data);
        ++blockIndex;
    }
    countVoiceSamples (state, voices);
}

// Audio and a different control voltage on every voice; EXP pays one power per sample.
void vca (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    auto m = prepared (ModuleType::vca);
    setParam (*m, "response", (float) state.range (1));
    auto& cv = m->inputs[0];
    auto& audio = m->inputs[1];
    cv.channels = audio.channels = voices;
    for (int v = 0; v < voices; ++v)
        for (int i = 0; i < block; ++i)
        {
            cv.data[v][i] = 10.0f * (float) (v * block + i) / (float) (maxChannels * block);
            audio.data[v][i] = 5.0f * (float) std::sin (0.3 * (i + 1) * (v + 1));
        }

    ProcessContext ctx;
    ctx.sampleRate = sampleRate;
    ctx.numSamples = block;
    for (auto _ : state)
    {
        m->process (ctx);
        benchmark::DoNotOptimize (m->outputs[0].data);
    }
    countVoiceSamples (state, voices);
}

// NOISE is a mono source: one voice, all three colours.
void noise (benchmark::State& state)
{
    auto m = prepared (ModuleType::noise);
    ProcessContext ctx;
    ctx.sampleRate = sampleRate;
    ctx.numSamples = block;
    for (auto _ : state)
    {
        m->process (ctx);
        benchmark::DoNotOptimize (m->outputs[0].data);
    }
    countVoiceSamples (state, 1);
}
} // namespace

BENCHMARK (adsr)->Name ("ADSR")->ArgsProduct ({ { 1, 8, 16 }, { 0, 1 } })->ArgNames ({ "voices", "analog" });
BENCHMARK (vca)->Name ("VCA")->ArgsProduct ({ { 1, 8, 16 }, { 0, 1 } })->ArgNames ({ "voices", "exp" });
BENCHMARK (noise)->Name ("NOISE")->Arg (1)->ArgName ("voices");
