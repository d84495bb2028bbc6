#pragma once
// What every module benchmark reports: the time per voice-sample, as the counter
// "per_voice_sample" (printed with an SI prefix: "25n" is 25 ns). And what the module benchmarks
// share to set a module up and drive it as a host does, and the clocks and memory figures the
// whole-program benchmarks report.

#include "engine/Module.h"
#include "engine/Registry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <sys/resource.h>
#include <time.h>

namespace vond::bench
{
inline void reportPerVoiceSample (benchmark::State& state, double voiceSamplesPerIteration)
{
    state.counters["per_voice_sample"] = benchmark::Counter ((double) state.iterations() * voiceSamplesPerIteration,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr double benchRate = 48000.0;   // Hz
constexpr int hostBlock = 512;          // samples

// A fresh module of a type, prepared at 48 kHz, with every output cabled.
inline std::unique_ptr<Module> prepared (const juce::String& type)
{
    auto m = createModule (type);
    m->prepare (benchRate);
    for (auto& out : m->outputs)
        out.connected = true;
    return m;
}

inline void setParam (Module& m, const char* id, float value)
{
    if (const int index = indexOfId (m.spec.params, id); index >= 0)
        m.setParam (index, value);
}

// The host's side: full sub-blocks at 120 BPM, and when synced a playing transport whose position
// moves on per host block while `start` counts the sub-blocks within it.
struct Host
{
    explicit Host (bool synced)
    {
        ctx.sampleRate = benchRate;
        ctx.numSamples = maxBlock;
        ctx.hostPositionValid = synced;
        ctx.playing = synced;
    }

    void next()
    {
        ctx.start += maxBlock;
        if (ctx.start == hostBlock)
        {
            ctx.start = 0;
            ctx.ppq = std::fmod (ctx.ppq + hostBlock * ctx.bpm / (60.0 * benchRate), 64.0);
        }
    }

    ProcessContext ctx;
};

// An oscillator's cost: full sub-blocks at 48 kHz with every output cabled (or only output
// `onlyOutput`) and a chord of `voices` notes spread over three octaves on its first input (V/OCT).
inline void playChord (benchmark::State& state, Module& module, int voices, int onlyOutput = -1)
{
    module.prepare (48000.0);
    for (size_t o = 0; o < module.outputs.size(); ++o)
        module.outputs[o].connected = onlyOutput < 0 || (int) o == onlyOutput;

    auto& voct = module.inputs[0];
    voct.channels = voices;
    for (int v = 0; v < voices; ++v)
        for (int i = 0; i < maxBlock; ++i)
            voct.data[v][i] = (float) (v - 8) * 0.19f;

    ProcessContext context;
    context.sampleRate = 48000.0;
    context.numSamples = maxBlock;

    for (auto _ : state)
    {
        module.process (context);
        benchmark::DoNotOptimize (module.outputs[0].data[0][0]);
        benchmark::ClobberMemory();
    }

    reportPerVoiceSample (state, (double) voices * maxBlock);
}

// CPU time in seconds of the process (CLOCK_PROCESS_CPUTIME_ID) or of the calling thread
// (CLOCK_THREAD_CPUTIME_ID).
inline double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The process's peak resident memory so far.
inline double peakMemoryMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;   // ru_maxrss is in kilobytes on Linux
}
} // namespace vond::bench
