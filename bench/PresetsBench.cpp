// The patch library on disk: scanning a large library (500 patches in 20 category folders: the
// five factory ones and fifteen of the user's, 25 each), as the preset bar does each time its
// menu opens or an arrow is clicked, and the first installation of the factory set into an empty
// patch folder, as the editor does when it first opens. Both in ms.
//
// Target: a scan within 50 ms, so that the menu opens at once.

#include "app/Presets.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

namespace
{
// Points the program's patch folder at a temp folder for the object's life.
struct ScopedPatchFolder
{
    ScopedPatchFolder() { vond::presets::patchFolderForTests = folder; }
    ~ScopedPatchFolder() { vond::presets::patchFolderForTests = juce::File(); }

    vond::test::TempFolder temp;
    const juce::File folder = temp / "Patches";
};

void scanLibrary (benchmark::State& state)
{
    ScopedPatchFolder library;
    const juce::StringArray factory { "Bass", "Leads", "Pads", "Keys", "Sequences" };
    const juce::String text = "<PATCH version=\"1\" rows=\"4\" width=\"84\"/>";
    for (int f = 0; f < 20; ++f)
    {
        const auto category = library.folder.getChildFile (f < 5 ? factory[f] : "User Folder " + juce::String (f));
        category.createDirectory();
        for (int p = 0; p < 25; ++p)
            category.getChildFile ("Patch " + juce::String (p) + ".vondpatch").replaceWithText (text);
    }

    size_t found = 0;
    for (auto _ : state)
    {
        const auto entries = vond::presets::scan();
        found = entries.size();
        benchmark::DoNotOptimize (entries.data());
    }
    state.counters["patches"] = (double) found;
}

void firstInstall (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            ScopedPatchFolder empty;
            vond::presets::patchFolder();   // the folder exists, as the editor's start leaves it
            state.ResumeTiming();

            vond::presets::installFactoryPresets();

            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (scanLibrary)->Unit (benchmark::kMillisecond);
BENCHMARK (firstInstall)->Unit (benchmark::kMillisecond);
