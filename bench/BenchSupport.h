#pragma once
// What every module benchmark reports: the time per voice-sample, as the counter
// "per_voice_sample" (printed with an SI prefix: "25n" is 25 ns). And the clocks and memory
// figures the whole-program benchmarks report.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

namespace vond::bench
{
inline void reportPerVoiceSample (benchmark::State& state, double voiceSamplesPerIteration)
{
    state.counters["per_voice_sample"] = benchmark::Counter ((double) state.iterations() * voiceSamplesPerIteration,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
