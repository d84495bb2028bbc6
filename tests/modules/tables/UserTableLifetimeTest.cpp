// How long a WAVETABLE's user table lives: as long as some module plays it (in the rack or in a
// graph the audio side still runs), not a moment under the audio thread less, and no longer.

#include "engine/PatchReading.h"
#include "engine/Rack.h"
#include "engine/Registry.h"
#include "modules/tables/TableData.h"
#include "modules/tables/WavetableLibrary.h"
#include "modules/tables/WavetableSource.h"
#include "support/EngineHost.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vond
{
namespace
{
// A WAVETABLE element as a saved patch holds it: a table of `frames` frames (each a sine plus
// partial `seed`, unlike any other test's) keyed and stored as saveState writes it, its
// 16-bit samples shifted by `offset` afterwards (0: untouched).
juce::ValueTree tableElement (int id, int hp, int seed, int frames = 2, int offset = 0)
{
    std::vector<std::vector<float>> cycles ((size_t) frames, std::vector<float> (Wavetable::previewSize));
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < Wavetable::previewSize; ++i)
        {
            const double phase = 6.283185307179586 * i / Wavetable::previewSize;
            cycles[(size_t) f][(size_t) i] = (float) (std::sin (phase) + 0.3 * std::sin ((seed + f) * phase + 0.1 * seed));
        }
    auto table = Wavetable::fromFrames ("seed " + juce::String (seed), cycles);
    for (auto& x : table->preview)
        x += (float) offset / 32767.0f;

    juce::ValueTree element (patch::moduleElement);
    element.setProperty (patch::attr::id, id, nullptr);
    element.setProperty (patch::attr::type, ModuleType::wavetable, nullptr);
    element.setProperty (patch::attr::row, 0, nullptr);
    element.setProperty (patch::attr::hp, hp, nullptr);
    element.setProperty ("tableKey", contentKey (*table), nullptr);
    element.setProperty ("tableName", table->name, nullptr);
    element.setProperty ("tableData", tableData::encode (previewSamples (*table)), nullptr);
    return element;
}

juce::ValueTree patchOf (std::initializer_list<juce::ValueTree> modules)
{
    juce::ValueTree patchTree (patch::patchElement);
    for (const auto& m : modules)
        patchTree.appendChild (m.createCopy(), nullptr);
    return patchTree;
}

const Wavetable* played (const Module& module)
{
    return dynamic_cast<const WavetableSource&> (module).currentTable();
}

// The living user table the library knows by that key, or null.
const Wavetable* foundBy (const juce::String& key)
{
    return WavetableLibrary::get().find (key);
}

// How many user tables live (the audio side of a test may be running: read under the lock).
size_t livingTables()
{
    auto& library = WavetableLibrary::get();
    const juce::ScopedLock hold (library.mutex);
    return library.user.size();
}

// A rack whose audio side runs, so graphs are handed over, retired and freed as in the app.
struct PlayingRack
{
    explicit PlayingRack (const juce::ValueTree& patchTree)
    {
        rack.fromValueTree (patchTree);
        rack.clearHistory();
        settle();
    }

    // Long enough for a faded swap and the retirement after it, then the timer's collection.
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            host.run (64);
        rack.collectGarbage();
    }

    Module& module (size_t index) { return *rack.placements.at (index).module; }

    Rack rack;
    test::EngineHost host { rack };
};

TEST (UserTableLifetimeTest, ATableNobodyPlaysAnyMoreIsFreedAndOneStillPlayedIsNot)
{
    const auto a = tableElement (1, 0, 11);
    const auto aToo = tableElement (2, 12, 11);
    const auto b = tableElement (2, 12, 12);
    const auto key = a["tableKey"].toString();

    struct Case
    {
        const char* what;
        juce::ValueTree patchTree;
        std::function<void (PlayingRack&)> edit;
        bool kept;
        int tablesGained;   // living user tables after the edit less those before
    };
    const Case cases[] {
        { "its module removed", patchOf ({ a, b }), [] (PlayingRack& r) { r.rack.removeModule (1); }, false, -1 },
        { "another patch loaded", patchOf ({ a }), [&] (PlayingRack& r) { r.rack.fromValueTree (patchOf ({ b })); }, false, 0 },
        { "a built-in table picked", patchOf ({ a }),
          [] (PlayingRack& r) { r.module (0).setParam (0, 3.0f); r.module (0).paramEdited (0); }, false, -1 },
        { "undo back to before it", patchOf ({ b }),
          [&] (PlayingRack& r) { r.rack.checkpoint(); r.module (0).loadState (a); r.rack.undo(); }, false, 0 },
        { "one of its two players removed", patchOf ({ a, aToo }), [] (PlayingRack& r) { r.rack.removeModule (1); }, true, 0 },
        { "the same patch loaded again", patchOf ({ a, b }), [&] (PlayingRack& r) { r.rack.fromValueTree (patchOf ({ a, b })); }, true, 0 },
    };
    for (const auto& c : cases)
    {
        const size_t before = livingTables();
        {
            PlayingRack playing (c.patchTree);
            const size_t loaded = livingTables();
            c.edit (playing);
            playing.settle();

            EXPECT_EQ (foundBy (key) != nullptr, c.kept) << c.what;
            EXPECT_EQ ((int) livingTables() - (int) loaded, c.tablesGained) << c.what;
            for (const auto& p : playing.rack.placements)
                if (const auto* table = played (*p.module); table->key.isNotEmpty())
                    EXPECT_EQ (foundBy (table->key), table) << c.what << ": every table played is in the library";
        }
        EXPECT_EQ (livingTables(), before) << c.what << ": nothing is left once the rack is gone";
    }
}

TEST (UserTableLifetimeTest, UndoBuildsTheTableOfADeletedModuleAgainFromItsSamples)
{
    PlayingRack playing (patchOf ({ tableElement (1, 0, 21, 3) }));
    const auto* table = played (playing.module (0));
    const auto key = table->key;
    const std::vector<float> preview = table->preview;

    playing.rack.removeModule (1);
    playing.settle();
    ASSERT_EQ (foundBy (key), nullptr);

    playing.rack.undo();
    playing.settle();
    ASSERT_EQ (playing.rack.placements.size(), 1u);
    const auto* again = played (playing.module (0));
    EXPECT_EQ (foundBy (key), again);
    EXPECT_EQ (again->frames, 3);
    ASSERT_EQ (again->preview.size(), preview.size());
    for (size_t i = 0; i < preview.size(); ++i)
        ASSERT_NEAR (again->preview[i], preview[i], 2.0f / 32767.0f) << "sample " << i;

    // And redo lets it go again.
    playing.rack.redo();
    playing.settle();
    EXPECT_EQ (foundBy (key), nullptr);
}

TEST (UserTableLifetimeTest, SamplesTheBuildChangesAreBuiltOnceAndSavedAsTheyCame)
{
    // A constant offset: the build removes it, so the table does not hash to the key it was
    // loaded under.
    const auto element = tableElement (1, 0, 31, 2, 300);
    const auto key = element["tableKey"].toString();

    PlayingRack first (patchOf ({ element }));
    const auto* table = played (first.module (0));
    ASSERT_NE (table->key, key);
    EXPECT_EQ (foundBy (key), table);

    PlayingRack second (patchOf ({ element }));
    EXPECT_EQ (played (second.module (0)), table);

    // Saved, it is the samples it came from: opened again anywhere, the same table.
    for (const bool snapshot : { false, true })
    {
        const auto saved = first.rack.toValueTree (snapshot).getChildWithName (patch::moduleElement);
        EXPECT_EQ (saved["tableKey"].toString(), key);
        EXPECT_EQ (saved["tableData"].toString(), element["tableData"].toString());
    }
}

// The audio thread plays a module whose table the message thread keeps replacing with a new one
// that nothing else holds: each old table is freed as soon as it is let go, but never while a
// process call may still read it (a sanitizer build reports a read of freed memory).
TEST (WavetableOscConcurrency, ATableSwappedOutWhileProcessRunsIsFreedOnlyAfterTheCall)
{
    auto module = createModule (ModuleType::wavetable);
    module->prepare (48000.0);
    module->setParam (indexOfId (module->spec.params, "unison"), 0.8f);
    module->setParam (indexOfId (module->spec.params, "position"), 0.5f);
    for (auto& out : module->outputs)
        out.connected = true;
    module->inputs[0].channels = maxChannels;
    ProcessContext context;
    context.sampleRate = 48000.0;
    context.numSamples = maxBlock;

    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            module->process (context);
            calls.fetch_add (1);
        }
    });

    const size_t before = livingTables();
    for (int swap = 0; swap < 60; ++swap)
    {
        module->loadState (tableElement (1, 0, 100 + swap));
        const int seen = calls.load();
        while (calls.load() < seen + 2)
            std::this_thread::yield();
        if (livingTables() != before + 1)
        {
            ADD_FAILURE() << "swap " << swap << ": " << livingTables() - before << " tables alive";
            break;
        }
    }
    module->loadState (juce::ValueTree (patch::moduleElement));
    EXPECT_EQ (livingTables(), before);

    stop.store (true);
    audio.join();
    EXPECT_TRUE (test::allFinite (test::Signal (module->outputs[0].data[15], module->outputs[0].data[15] + maxBlock)));
}
} // namespace
} // namespace vond
