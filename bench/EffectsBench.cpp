// The stereo effects' cost per stereo sample at 48 kHz in 32-sample sub-blocks: the effect frame
// around an empty effect and every effect at its defaults, with L and R each fed by a 1-voice or
// a 16-voice cable; each steadily loud, and over 60 s of silence after a 0.25 s burst. Beside
// them: DRIVE with AMOUNT moving every sub-block (its gain then glides per up-sampled sample
// instead of holding for the block), GRAIN at its busiest (DENSITY 80, SIZE 500 ms), and the
// bare library reverb (juce::Reverb::processStereo), the floor of REVERB's cost. Run as the
// engine runs modules: denormals flushed to zero.
//
//   vondrel_bench --benchmark_filter='Effects|vcfPerVoiceSample/voices:1/model:0/'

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

// The effects in turn; a setting names a parameter and its value.
struct Case
{
    const char* name;
    const juce::String* type;   // null: the frame alone
    std::vector<std::pair<const char*, float>> settings;
    const char* moving = nullptr;   // a parameter nudged every sub-block, so its ramp never rests
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> list {
        { "frame", nullptr, {} },
        { "chorus", &ModuleType::chorus, {} },
        { "delay", &ModuleType::delay, {} },
        { "reverb", &ModuleType::reverb, {} },
        { "drive", &ModuleType::drive, {} },
        { "crush", &ModuleType::crush, {} },
        { "flanger", &ModuleType::flanger, {} },
        { "phaser", &ModuleType::phaser, {} },
        { "ringmod", &ModuleType::ringMod, {} },
        { "stutter", &ModuleType::stutter, {} },
        { "grain", &ModuleType::grain, {} },
        { "drive, amount moving", &ModuleType::drive, {}, "amount" },
        { "grain, density 80, size 500 ms", &ModuleType::grain, { { "density", 80.0f }, { "size", 500.0f } } },
    };
    return list;
}

std::unique_ptr<Module> make (const Case& c)
{
    auto m = c.type == nullptr ? std::make_unique<EmptyFx>() : createModule (*c.type);
    for (const auto& [id, value] : c.settings)
        m->setParam (indexOfId (m->spec.params, id), value);
    return m;
}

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
    const auto& c = cases()[(size_t) state.range (0)];
    const int voices = (int) state.range (1);
    const bool tail = state.range (2) != 0;
    state.SetLabel (c.name);
    juce::ScopedNoDenormals noDenormals;

    auto m = make (c);
    m->prepare (sampleRate);
    for (auto& out : m->outputs)
        out.connected = true;
    ProcessContext ctx;
    ctx.sampleRate = sampleRate;
    ctx.numSamples = maxBlock;

    // The moving parameter steps between its value and 1 % of its range above it.
    const int moving = c.moving != nullptr ? indexOfId (m->spec.params, c.moving) : -1;
    const float rest = moving >= 0 ? m->param (moving) : 0.0f;
    const float nudged = moving >= 0 ? rest + 0.01f * m->spec.params[(size_t) moving].range.getRange().getLength() : 0.0f;
    bool nudge = false;
    const auto step = [&]
    {
        if (moving >= 0)
            m->setParam (moving, (nudge = ! nudge) ? nudged : rest);
        m->process (ctx);
    };

    if (! tail)
    {
        feed (*m, voices, true);
        for (int warm = 0; warm < 64; ++warm)
            step();
        for (auto _ : state)
        {
            step();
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
            step();
        feed (*m, voices, false);
        state.ResumeTiming();

        for (size_t b = 0; b < tailBlocks; ++b)
        {
            step();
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
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, 12, 1), { 1, 16 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (bareReverb)->Name ("EffectsBareLibraryReverb");
