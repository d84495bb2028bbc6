// The stereo effects' cost per stereo sample at 48 kHz in 32-sample sub-blocks: the effect frame
// around an empty effect, CHORUS, DELAY and REVERB, with L and R each fed by a 1-voice or a
// 16-voice cable; each steadily loud, and over 60 s of silence after a 0.25 s burst. Beside them
// the bare library reverb (juce::Reverb::processStereo), the floor of REVERB's cost. Run as the
// engine runs modules: denormals flushed to zero.
//
//   vondrel_bench --benchmark_filter='Effects|vcfPerVoiceSample/voices:1/.*/drive:0'

#include "bench/BenchSupport.h"
#include "engine/Registry.h"
#include "modules/effects/StereoFx.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace
{
using namespace vond;

constexpr double sampleRate = 48000.0;
constexpr size_t burstBlocks = (size_t) (0.25 * sampleRate) / maxBlock;
constexpr size_t tailBlocks = (size_t) (60.0 * sampleRate) / maxBlock;

const ModuleSpec& emptySpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec ("empty", "EMPTY", "FRAME ONLY", 8, Finish::black, 0xffffffff);
        s.params = { knob ("mix", "MIX", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::medium, 20.3f, 55.0f) };
        return s;
    }();
    return spec;
}

// The frame alone: sum, copy, an effect that leaves the wet copy as it is, the dry/wet blend.
struct EmptyFx final : StereoFx
{
    EmptyFx() : StereoFx (emptySpec()) {}
    void processWet (const ProcessContext&, float*, float*, int) override {}
};

std::unique_ptr<Module> make (int which)
{
    switch (which)
    {
        case 1: return createModule (ModuleType::chorus);
        case 2: return createModule (ModuleType::delay);
        case 3: return createModule (ModuleType::reverb);
        default: return std::make_unique<EmptyFx>();
    }
}

const char* const names[] = { "frame", "chorus", "delay", "reverb" };

// Noise-like audio on every voice of L and R (+-5 V summed over the voices), or silence.
void feed (Module& m, int voices, bool loud)
{
    for (int k = 0; k < 2; ++k)
    {
        auto& in = m.inputs[(size_t) k];
        in.channels = voices;
        for (int v = 0; v < voices; ++v)
            for (int i = 0; i < maxBlock; ++i)
                in.data[v][i] = loud ? 5.0f / (float) voices * std::sin (1.7f * (float) ((v + 3) * (i + 11 * k + 1))) : 0.0f;
    }
}

void effect (benchmark::State& state)
{
    const int which = (int) state.range (0);
    const int voices = (int) state.range (1);
    const bool tail = state.range (2) != 0;
    state.SetLabel (names[which]);
    juce::ScopedNoDenormals noDenormals;

    auto m = make (which);
    m->prepare (sampleRate);
    for (auto& out : m->outputs)
        out.connected = true;
    ProcessContext ctx;
    ctx.sampleRate = sampleRate;
    ctx.numSamples = maxBlock;

    if (! tail)
    {
        feed (*m, voices, true);
        for (int warm = 0; warm < 64; ++warm)
            m->process (ctx);
        for (auto _ : state)
        {
            m->process (ctx);
            benchmark::DoNotOptimize (m->outputs[0].data[0][0]);
            benchmark::ClobberMemory();
        }
        bench::reportPerVoiceSample (state, maxBlock);
        return;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        feed (*m, voices, true);
        for (size_t b = 0; b < burstBlocks; ++b)
            m->process (ctx);
        feed (*m, voices, false);
        state.ResumeTiming();

        for (size_t b = 0; b < tailBlocks; ++b)
        {
            m->process (ctx);
            benchmark::DoNotOptimize (m->outputs[0].data[0][0]);
            benchmark::ClobberMemory();
        }
    }
    bench::reportPerVoiceSample (state, (double) tailBlocks * maxBlock);
}

// The library reverb alone at REVERB's default room, on a stereo pair refilled each sub-block.
void bareReverb (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);
    reverb.setParameters ({ 0.783f, 0.4f, 0.4086f, 0.4455f, 1.0f, 0.0f });
    float input[maxBlock], left[maxBlock], right[maxBlock];
    for (int i = 0; i < maxBlock; ++i)
        input[i] = 5.0f * std::sin (1.7f * (float) (3 * (i + 1)));
    for (auto _ : state)
    {
        std::copy_n (input, maxBlock, left);
        std::copy_n (input, maxBlock, right);
        reverb.processStereo (left, right, maxBlock);
        benchmark::DoNotOptimize (left[0]);
        benchmark::ClobberMemory();
    }
    bench::reportPerVoiceSample (state, maxBlock);
}
} // namespace

BENCHMARK (effect)
    ->Name ("Effects")
    ->ArgNames ({ "effect", "voices", "tail" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 16 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (bareReverb)->Name ("EffectsBareLibraryReverb");
