// Opening a patch file of 40 WAVETABLE modules, each with its own 256-frame user table (56 MB of
// table samples in the file), against the starter patch saved as a file: the seconds the message
// thread spends in loadPatchFile (wall clock, and its CPU time, which a busy machine disturbs
// less), the peak resident memory of the whole process by then, the same for opening the file
// once more, and what stays resident once the starter patch has replaced it. Each figure comes from a fresh process (this program started
// again with the child benchmark only), so a peak is the loads' and nothing else's.

#include "bench/BenchSupport.h"
#include "engine/PatchReading.h"
#include "engine/PluginProcessor.h"
#include "modules/tables/TableData.h"
#include "modules/tables/WavetableLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
constexpr const char* patchVariable = "VONDREL_BENCH_PATCH";     // the file the child opens
constexpr const char* resultVariable = "VONDREL_BENCH_RESULT";   // where it writes its seconds
constexpr int tableCount = 40;
constexpr int frames = 256;

// What the child reports: seconds, CPU seconds and peak MB of the first open, the same of the
// second, and MB once replaced.
constexpr int figureCount = 7;

// Table t, frame f: a sine plus a partial whose number and phase change with t and f, as 16-bit
// samples; no two tables alike.
juce::ValueTree tableModule (int t)
{
    vond::Wavetable table;
    table.frames = frames;
    table.preview.resize ((size_t) frames * vond::Wavetable::previewSize);
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < vond::Wavetable::previewSize; ++i)
        {
            const double phase = 6.283185307179586 * i / vond::Wavetable::previewSize;
            const double x = 0.5 * std::sin (phase) + 0.3 * std::sin ((2 + (t + f) % 37) * phase + 0.01 * (t * frames + f));
            table.preview[(size_t) (f * vond::Wavetable::previewSize + i)] = (float) std::nearbyint (x * 32767.0) / 32767.0f;
        }

    juce::ValueTree element (vond::patch::moduleElement);
    element.setProperty (vond::patch::attr::id, t + 1, nullptr);
    element.setProperty (vond::patch::attr::type, "wavetable", nullptr);
    element.setProperty (vond::patch::attr::row, t / 16, nullptr);
    element.setProperty (vond::patch::attr::hp, (t % 16) * 12, nullptr);
    element.setProperty ("tableKey", vond::contentKey (table), nullptr);
    element.setProperty ("tableName", "table " + juce::String (t), nullptr);
    element.setProperty ("tableData", vond::tableData::encode (vond::previewSamples (table)), nullptr);
    return element;
}

struct PatchFiles
{
    PatchFiles()
    {
        folder.createDirectory();
        {
            VondrelAudioProcessor processor;
            processor.rack.toValueTree (false).createXml()->writeTo (starter);
        }

        juce::ValueTree patch (vond::patch::patchElement);
        patch.setProperty (vond::patch::attr::version, 1, nullptr);
        patch.setProperty (vond::patch::attr::rows, 8, nullptr);
        patch.setProperty (vond::patch::attr::width, 200, nullptr);
        for (int t = 0; t < tableCount; ++t)
            patch.appendChild (tableModule (t), nullptr);
        patch.createXml()->writeTo (userTables);
    }

    ~PatchFiles() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("vondrel-bench", "", false);
    const juce::File starter = folder.getChildFile ("Starter.vondpatch");
    const juce::File userTables = folder.getChildFile ("Forty Tables.vondpatch");
    const juce::File result = folder.getChildFile ("result.txt");
};

// The process's resident memory ("VmRSS") or its peak so far ("VmHWM"), in megabytes.
double residentMegabytes (const char* field)
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf (field, false, false).fromFirstOccurrenceOf (":", false, false).getDoubleValue() / 1024.0;
}

// The child: a processor as the app makes it, the file opened twice, then the starter patch.
void openPatchTwice (benchmark::State& state)
{
    const juce::File file (juce::String (std::getenv (patchVariable)));
    juce::ScopedJuceInitialiser_GUI juce;
    VondrelAudioProcessor processor;

    double figures[figureCount] {};
    for (auto _ : state)
    {
        for (auto* pass : { figures, figures + 3 })
        {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = vond::bench::cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            benchmark::DoNotOptimize (processor.loadPatchFile (file));
            pass[0] = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            pass[1] = vond::bench::cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - cpuStart;
            pass[2] = residentMegabytes ("VmHWM");
        }
        processor.loadStarterPatch();
        figures[6] = residentMegabytes ("VmRSS");
    }
    juce::String text;
    for (double f : figures)
        text << f << " ";
    juce::File (juce::String (std::getenv (resultVariable))).replaceWithText (text);
}

// Registered only in the child, which is started with the patch to open in its environment.
[[maybe_unused]] const bool childRegistered = std::getenv (patchVariable) != nullptr
                             && benchmark::RegisterBenchmark ("openPatchTwice", openPatchTwice)->Iterations (1) != nullptr;

void openPatchInFreshProcess (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    static const PatchFiles files;
    const auto& patch = state.range (0) != 0 ? files.userTables : files.starter;

    std::vector<std::string> environment { std::string (patchVariable) + "=" + patch.getFullPathName().toStdString(),
                                           std::string (resultVariable) + "=" + files.result.getFullPathName().toStdString(),
                                           "HOME=" + files.folder.getFullPathName().toStdString() };
    for (char** e = environ; *e != nullptr; ++e)
        if (! juce::String (*e).startsWith ("HOME="))
            environment.emplace_back (*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    std::string exe = "/proc/self/exe", filter = "--benchmark_filter=^openPatchTwice/";
    char* argv[] { exe.data(), filter.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    double figures[figureCount] {};
    for (auto _ : state)
    {
        pid_t child = 0;
        if (posix_spawn (&child, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        {
            state.SkipWithError ("could not start the child");
            break;
        }
        int status = 0;
        waitpid (child, &status, 0);
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        {
            state.SkipWithError ("the child failed");
            break;
        }
        const auto numbers = juce::StringArray::fromTokens (files.result.loadFileAsString(), false);
        for (int i = 0; i < figureCount; ++i)
            figures[i] = numbers[i].getDoubleValue();
    }
    posix_spawn_file_actions_destroy (&actions);

    const char* names[figureCount] { "open_s", "open_cpu_s", "open_peak_MB", "again_s", "again_cpu_s", "again_peak_MB", "replaced_MB" };
    for (int i = 0; i < figureCount; ++i)
        state.counters[names[i]] = figures[i];
    std::printf ("%s (%.1f MB file): opened in %.2f s (%.2f s CPU) at a peak of %.1f MB, again in %.2f s (%.2f s CPU) "
                 "at %.1f MB; %.1f MB once replaced\n",
                 patch.getFileName().toRawUTF8(), (double) patch.getSize() / (1024.0 * 1024.0), figures[0], figures[1],
                 figures[2], figures[3], figures[4], figures[5], figures[6]);
}
} // namespace

BENCHMARK (openPatchInFreshProcess)->ArgName ("userTables")->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->Iterations (1);
