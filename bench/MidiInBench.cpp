// MIDI IN cost per voice and sample: every voice held and gliding, MPE bend and pressure moving,
// at 48 kHz in host blocks of 256 samples cut into 32-sample sub-blocks as the engine runs them.

#include "bench/BenchSupport.h"
#include "engine/Registry.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
void midiInPerVoiceSample (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    constexpr int hostBlock = 256;
    constexpr double rate = 48000.0;
    juce::ScopedNoDenormals noDenormals;

    auto module = vond::createModule (vond::ModuleType::midiIn);
    module->prepare (rate);
    module->releaseNotes();
    module->setParam (0, (float) (voices - 1));   // choice k plays k + 1 voices
    module->setParam (2, 30.0f);                  // glide, ms
    module->setParam (3, 1.0f);                   // MPE

    // Each voice on its own member channel, then a bend and a pressure change per host block.
    juce::MidiBuffer notes, expression;
    for (int v = 0; v < voices; ++v)
        notes.addEvent (juce::MidiMessage::noteOn (2 + v % 15, 48 + 3 * v, (juce::uint8) 100), 0);
    expression.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 40);
    expression.addEvent (juce::MidiMessage::channelPressureChange (3, 70), 170);

    vond::ProcessContext ctx;
    ctx.sampleRate = rate;
    ctx.blockSamples = hostBlock;
    const auto runBlock = [&] (const juce::MidiBuffer& midi)
    {
        ctx.midi = &midi;
        for (int offset = 0; offset < hostBlock; offset += vond::maxBlock)
        {
            ctx.start = offset;
            ctx.numSamples = vond::maxBlock;
            module->process (ctx);
        }
    };
    runBlock (notes);

    for (auto _ : state)
    {
        runBlock (expression);
        benchmark::DoNotOptimize (module->outputs[0].data[0][0]);
    }

    vond::bench::reportPerVoiceSample (state, (double) hostBlock * voices);
}
} // namespace

BENCHMARK (midiInPerVoiceSample)->Arg (1)->Arg (8)->Arg (16);
