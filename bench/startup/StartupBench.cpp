// What a process pays before its first sample, each case measured in a fresh process (the tables
// are built once per process, so a second run in the same one would find them ready):
//   starter  the processor constructed, which loads its starter patch (a WAVETABLE and a 3 OSC)
//   basic    a rack loading the basic patch (no table oscillator)
//   render   the smallest render: the processor, prepared, one host block of 48 samples
//
// Without arguments it runs every case `runs` times, each in a child process of its own, and
// prints the median CPU time of the case's work in milliseconds. With a case name it runs that
// case once and prints its CPU time; bench/startup-instructions.sh runs it that way under
// callgrind, counting the instructions of `runCase` alone.

#include "bench/BenchSupport.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* const cases[] { "starter", "basic", "render" };
constexpr int runs = 7;

// The measured work; its name is what callgrind's --toggle-collect looks for.
__attribute__ ((noinline)) void runCase (const char* name)
{
    if (std::strcmp (name, "starter") == 0)
    {
        VondrelAudioProcessor processor;
        benchmark::DoNotOptimize (processor.rack.placements.size());
    }
    else if (std::strcmp (name, "basic") == 0)
    {
        vond::Rack rack;
        rack.loadBasicPatch();
        benchmark::DoNotOptimize (rack.placements.size());
    }
    else if (std::strcmp (name, "render") == 0)
    {
        VondrelAudioProcessor processor;
        processor.prepareToPlay (48000.0, 48);
        juce::AudioBuffer<float> buffer (2, 48);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
}

// The case's CPU time in ms, in this process.
double measure (const char* name)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double start = vond::bench::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    runCase (name);
    return (vond::bench::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - start) * 1000.0;
}

// The case run in a child process of this program; its figure read back from a pipe.
double measureInChild (const char* self, const char* name)
{
    int fds[2];
    if (pipe (fds) != 0)
        return -1.0;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2 (fds[1], STDOUT_FILENO);
        close (fds[0]);
        execl (self, self, name, (char*) nullptr);
        _exit (127);
    }
    close (fds[1]);
    char text[64] {};
    const auto got = read (fds[0], text, sizeof (text) - 1);
    close (fds[0]);
    int status = 0;
    waitpid (pid, &status, 0);
    return got > 0 ? std::atof (text) : -1.0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1)
    {
        std::printf ("%.3f\n", measure (argv[1]));
        return 0;
    }

    for (const char* name : cases)
    {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r)
            times.push_back (measureInChild ("/proc/self/exe", name));
        std::sort (times.begin(), times.end());
        std::printf ("%-8s median %8.2f ms CPU (min %.2f, max %.2f, %d fresh processes)\n", name, times[runs / 2],
                     times.front(), times.back(), runs);
    }
    return 0;
}
