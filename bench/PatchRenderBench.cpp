// Whole-patch cost through the processor, as the standalone app runs it: the basic patch and
// the starter patch with 16 notes held, 10 s of audio at 48 kHz in host blocks of 512 samples.
// Reports the real-time factor (seconds of audio per second of process CPU time) and the
// process's peak resident memory.

#include "bench/BenchSupport.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void renderPatch (benchmark::State& state, bool starter)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double seconds = 10.0;
    const int blocks = (int) std::ceil (seconds * rate / blockSize);

    juce::ScopedJuceInitialiser_GUI juce;
    VondrelAudioProcessor processor;
    if (! starter)
        processor.loadBasicPatch();
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // A 16-note chord on channel 1, held for the whole run.
    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    double audioSeconds = 0.0, cpuSeconds = 0.0;
    for (auto _ : state)
    {
        const double cpuStart = vond::bench::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        for (int b = 0; b < blocks; ++b)
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        }
        cpuSeconds += vond::bench::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        audioSeconds += blocks * blockSize / rate;
    }

    state.counters["realtime_factor"] = audioSeconds / std::max (cpuSeconds, 1.0e-9);
    state.counters["peak_rss_MB"] = vond::bench::peakMemoryMegabytes();
    std::printf ("%s patch, 16 notes: %.1f x real time, peak memory %.1f MB\n",
                 starter ? "starter" : "basic", audioSeconds / std::max (cpuSeconds, 1.0e-9), vond::bench::peakMemoryMegabytes());
}
} // namespace

BENCHMARK_CAPTURE (renderPatch, basic, false)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (renderPatch, starter, true)->Unit (benchmark::kMillisecond)->Iterations (3);
