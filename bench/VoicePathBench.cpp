// The basic voice path as the standalone app runs it: MIDI IN (16 voices) -> VCO saw -> VCF
// LADDER 24 dB, drive off (2x oversampled), the envelope on its cutoff -> ADSR -> VCA -> OUTPUT,
// the built-in basic patch. 60 s at 48 kHz on one thread, with 16 notes held and with 1 note
// held, in host blocks of 32 and 512 samples. Prints the process CPU time per voice-sample in
// microseconds ("per_voice_sample_us"); the module benchmarks next to it give the same figure
// per module.

#include "engine/PluginProcessor.h"
#include "engine/Registry.h"
#include "engine/dsp/Lanes.h"

#include <benchmark/benchmark.h>

#include <time.h>

namespace
{
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void basicVoicePath (benchmark::State& state)
{
    const int notes = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    constexpr double rate = 48000.0;
    constexpr double seconds = 60.0;
    const int blocks = (int) std::ceil (seconds * rate / blockSize);

    juce::ScopedJuceInitialiser_GUI juce;
    VondrelAudioProcessor processor;
    processor.loadBasicPatch();
    for (auto& placement : processor.rack.placements)
        if (placement.module->spec.type == vond::ModuleType::midiIn)
            placement.module->setParam (vond::indexOfId (placement.module->spec.params, "voices"), 15.0f);   // 16 voices
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Notes a minor third apart from C2 up, held for the whole run.
    double audioSeconds = 0.0, cpuSeconds = 0.0;
    for (auto _ : state)
    {
        processor.rack.resetRequested = true;   // a panic: every run starts from silence
        for (int i = 0; i < notes; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 100), 0);

        const double cpuStart = processCpuSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        }
        cpuSeconds += processCpuSeconds() - cpuStart;
        audioSeconds += blocks * blockSize / rate;
    }

    const double perVoiceSampleUs = cpuSeconds / (audioSeconds * rate * notes) * 1.0e6;
    state.counters["per_voice_sample_us"] = perVoiceSampleUs;
    state.counters["realtime_factor"] = audioSeconds / std::max (cpuSeconds, 1.0e-9);
    std::printf ("basic voice path, %2d notes, blocks of %3d: %.4f us per voice-sample (%s)\n", notes, blockSize,
                 perVoiceSampleUs, vond::lanes::targetName (vond::lanes::target()));
}
} // namespace

BENCHMARK (basicVoicePath)
    ->Name ("BasicVoicePath")
    ->ArgNames ({ "notes", "block" })
    ->ArgsProduct ({ { 16, 1 }, { 32, 512 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
