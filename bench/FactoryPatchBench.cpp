// Every factory patch through the processor with 16 notes held for 10 s at 48 kHz, in host
// blocks of 512 samples: the real-time factor of each (seconds of audio per second of process
// CPU time), the slowest three, and the starter patch (25 modules) as the yardstick that no
// factory patch should fall below.

#include "app/PatchRender.h"
#include "engine/TextReading.h"

#include <FactoryPresetData.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <time.h>

namespace
{
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double realTimeFactor (const juce::ValueTree& patch)
{
    vond::render::Settings settings;
    settings.notes.clear();
    for (int i = 0; i < 16; ++i)
        settings.notes.push_back (36 + 3 * i);
    settings.holdSeconds = 1000.0;

    const int samples = (int) (10.0 * settings.sampleRate);
    juce::AudioBuffer<float> audio (2, samples);
    vond::render::Session session (patch, settings);

    const double start = processCpuSeconds();
    session.render (audio, 0, samples);
    const double cpu = processCpuSeconds() - start;
    benchmark::DoNotOptimize (audio.getReadPointer (0)[samples - 1]);
    return 10.0 / std::max (cpu, 1.0e-9);
}

void factoryPatches (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto starter = [] { VondrelAudioProcessor p; return p.rack.toValueTree (false); }();

    for (auto _ : state)
    {
        std::vector<std::pair<double, juce::String>> factors;
        for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
        {
            int size = 0;
            const char* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[i], size);
            const auto root = vond::text::parseXml (juce::String::fromUTF8 (data, size));
            const auto patch = juce::ValueTree::fromXml (*root);
            factors.push_back ({ realTimeFactor (patch), patch["name"].toString() });
            std::printf ("%-16s %7.1f x real time\n", factors.back().second.toRawUTF8(), factors.back().first);
        }

        const double starterFactor = realTimeFactor (starter);
        std::sort (factors.begin(), factors.end());
        std::printf ("starter patch    %7.1f x real time\nslowest:", starterFactor);
        for (size_t i = 0; i < std::min<size_t> (3, factors.size()); ++i)
            std::printf (" %s %.1f x;", factors[i].second.toRawUTF8(), factors[i].first);
        std::printf ("\n");

        state.counters["slowest_realtime_factor"] = factors.empty() ? 0.0 : factors.front().first;
        state.counters["starter_realtime_factor"] = starterFactor;
    }
}
} // namespace

BENCHMARK (factoryPatches)->Unit (benchmark::kSecond)->Iterations (1);
