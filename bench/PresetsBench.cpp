// The patch library on disk, in ms on the message thread.
//
// scanLibrary: a full scan as the bar makes it when it first needs the library or a folder
// changed, of 500 patches in 20 category folders (the five factory ones and fifteen of the
// user's, 25 each) and of 51,000 patches in 10 folders. Target: 50 ms for 500.
//
// firstInstall: the first installation of the factory set into an empty patch folder, as the
// editor does when it first opens.
//
// The preset bar with a normal library (50 patches, 10 favourites) against a large one (51,000
// patches in 10 folders, 8,192 favourites), measured in the same run:
// - favourites: reading the favourites file, 10 keys against 32,767 keys of 127 bytes a line
//   (4 MB, within every limit). Target: 50 ms for the large file.
// - arrowStep: one click on the next arrow, the patch loaded included (each patch an empty
//   rack). Target: 20 ms with 51,000 patches.
// - presetMenu: building the patch menu (favourites, one submenu per category, fixed items).

#include "app/PresetBar.h"
#include "app/Presets.h"
#include "engine/PluginProcessor.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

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

const juce::StringArray factoryFolders { "Bass", "Leads", "Pads", "Keys", "Sequences" };
const juce::String emptyPatch = "<PATCH version=\"1\" rows=\"4\" width=\"84\"/>";

// A library of `folders` category folders (the factory ones first) holding `perFolder` patches
// each, named "Patch 0" ... in a temp folder.
void fillLibrary (const juce::File& folder, int folders, int perFolder)
{
    for (int f = 0; f < folders; ++f)
    {
        const auto category = folder.getChildFile (f < 5 ? factoryFolders[f] : "User Folder " + juce::String (f));
        category.createDirectory();
        for (int p = 0; p < perFolder; ++p)
            category.getChildFile ("Patch " + juce::String (p) + ".vondpatch").replaceWithText (emptyPatch);
    }
}

// A favourite key padded so that its line in the file takes 127 bytes.
juce::String paddedKey (int i)
{
    const juce::String line = "  <FAVORITE preset=\"\"/>\r\n";
    const auto key = "User Folder 7/Patch " + juce::String (i) + " ";
    return key + juce::String::repeatedString ("x", 127 - line.length() - key.length());
}

// The favourites file of `count` keys, written by the program, in a temp folder of its own.
struct FavouritesFile
{
    explicit FavouritesFile (int count)
    {
        vond::presets::favoritesFileForTests = temp / "Favorites.xml";
        juce::StringArray keys;
        for (int i = 0; i < count; ++i)
            keys.add (paddedKey (i));
        vond::presets::saveFavorites (keys);
        vond::presets::favoritesFileForTests = juce::File();
    }

    vond::test::TempFolder temp;
};

void scanLibrary (benchmark::State& state)
{
    ScopedPatchFolder library;
    const int folders = state.range (0) > 1000 ? 10 : 20;
    fillLibrary (library.folder, folders, (int) state.range (0) / folders);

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

void favourites (benchmark::State& state)
{
    const FavouritesFile file ((int) state.range (0));
    vond::presets::favoritesFileForTests = file.temp / "Favorites.xml";

    int read = 0;
    for (auto _ : state)
        read = vond::presets::loadFavorites().size();

    vond::presets::favoritesFileForTests = juce::File();
    state.counters["keys"] = read;
    state.counters["bytes"] = (double) (file.temp / "Favorites.xml").getSize();
}

// The processor and its preset bar over a library of `patches` patches with `favourites` of
// them marked, set up once per size for the whole run (51,000 files take a while to write).
struct BarOverLibrary
{
    BarOverLibrary (int patches, int favouriteCount)
    {
        vond::presets::patchFolderForTests = library.folder;
        vond::presets::favoritesFileForTests = juce::File();
        const int folders = patches > 1000 ? 10 : 5;
        fillLibrary (library.folder, folders, patches / folders);

        juce::StringArray keys;
        for (int i = 0; i < favouriteCount; ++i)
            keys.add ("User Folder " + juce::String (5 + i % 5) + "/Patch " + juce::String (i / 5));
        vond::presets::saveFavorites (keys);

        bar = std::make_unique<PresetBar> (processor);
    }

    ~BarOverLibrary()
    {
        bar.reset();
        vond::presets::patchFolderForTests = juce::File();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ScopedPatchFolder library;
    VondrelAudioProcessor processor;
    std::unique_ptr<PresetBar> bar;
};

BarOverLibrary& barOver (int patches, int favouriteCount)
{
    static std::map<int, std::unique_ptr<BarOverLibrary>> bars;
    auto& bar = bars[patches];
    if (bar == nullptr)
        bar = std::make_unique<BarOverLibrary> (patches, favouriteCount);
    vond::presets::patchFolderForTests = bar->library.folder;
    return *bar;
}

// The bar's first use scans the library and reads the favourites; folders written a moment
// ago are not trusted yet (LibraryCache), so the bar is used again once they are.
PresetBar& warmBar (benchmark::State& state)
{
    auto& setup = barOver ((int) state.range (0), (int) state.range (1));
    for (int i = 0; i < 2; ++i)
    {
        setup.bar->step (+1);
        setup.bar->patchMenu (*setup.bar->library.entries());
        juce::Thread::sleep (100);
    }
    return *setup.bar;
}

void arrowStep (benchmark::State& state)
{
    auto& bar = warmBar (state);
    for (auto _ : state)
        bar.step (+1);
    state.counters["patches"] = (double) state.range (0);
}

void presetMenu (benchmark::State& state)
{
    auto& bar = warmBar (state);
    int items = 0;
    for (auto _ : state)
    {
        const auto menu = bar.patchMenu (*bar.library.entries());
        items = menu.getNumItems();
    }
    state.counters["patches"] = (double) state.range (0);
    state.counters["favourites"] = (double) bar.library.favourites().keys.size();
}
} // namespace

BENCHMARK (scanLibrary)->Arg (500)->Arg (51000)->Unit (benchmark::kMillisecond);
BENCHMARK (firstInstall)->Unit (benchmark::kMillisecond);
BENCHMARK (favourites)->Arg (10)->Arg (4096)->Arg (32767)->Unit (benchmark::kMillisecond);
BENCHMARK (arrowStep)->Args ({ 50, 10 })->Args ({ 51000, 8192 })->Unit (benchmark::kMillisecond);
BENCHMARK (presetMenu)->Args ({ 50, 10 })->Args ({ 51000, 8192 })->Unit (benchmark::kMillisecond);
