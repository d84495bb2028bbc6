// Cost of SEQ 16 and LFO (mono sources, every output cabled) per sample, free-running and
// following a playing host, and of MIXER per voice-sample with four inputs, at 48 kHz in
// 32-sample sub-blocks. The "per_voice_sample" counter reads as seconds per voice-sample.

#include "bench/BenchSupport.h"
#include "engine/Registry.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace vond;

constexpr double sampleRate = 48000.0;
constexpr int block = maxBlock;
constexpr int hostBlock = 512;

std::unique_ptr<Module> prepared (const juce::String& type)
{
    auto m = createModule (type);
    m->prepare (sampleRate);
    for (auto& out : m->outputs)
        out.connected = true;
    return m;
}

void setParam (Module& m, const char* id, float value)
{
    if (const int index = indexOfId (m.spec.params, id); index >= 0)
        m.setParam (index, value);
}

// The host's side: 120 BPM, and when synced a playing transport whose position moves on per
// host block while `start` counts the sub-blocks within it.
struct Host
{
    explicit Host (bool synced)
    {
        ctx.sampleRate = sampleRate;
        ctx.numSamples = block;
        ctx.hostPositionValid = synced;
        ctx.playing = synced;
    }

    void next()
    {
        ctx.start += block;
        if (ctx.start == hostBlock)
        {
            ctx.start = 0;
            ctx.ppq = std::fmod (ctx.ppq + hostBlock * ctx.bpm / (60.0 * sampleRate), 64.0);
        }
    }

    ProcessContext ctx;
};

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
    ctx.sampleRate = sampleRate;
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
