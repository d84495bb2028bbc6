#include "engine/Rack.h"
#include "engine/Registry.h"
#include "modules/tables/WavetableLibrary.h"
#include "modules/tables/WavetableSource.h"
#include "support/AllocationCounter.h"
#include "support/ModuleRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace vond
{
namespace
{
using test::ModuleRun;
namespace source = test::source;

constexpr double rate = 48000.0;
constexpr double middleC = 261.6256;
constexpr float sawPosition = 42.0f / 63.0f;   // BASIC's frame 42 is the sawtooth

const WavetableSource& sourceOf (const Module& module)
{
    return dynamic_cast<const WavetableSource&> (module);
}

// A 16-bit mono WAV of `frames` frames of 2048 samples: frame f is f + 1 cycles of a sine.
juce::File writeTableFile (const test::TempFolder& folder, const juce::String& name, int frames)
{
    const auto file = folder / name;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, frames * 2048);
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < 2048; ++i)
            buffer.setSample (0, f * 2048 + i, 0.8f * (float) std::sin (6.283185307179586 * (f + 1) * i / 2048.0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

TEST (WavetableOscTest, PitchFollowsVoctAndTheTuningKnobsAndSubIsAnOctaveBelow)
{
    struct Case { float voct, octave, tune, fine; double hz; };
    const Case cases[] {
        { 0.0f, 0, 0, 0, middleC },
        { 1.0f, 0, 0, 0, 2.0 * middleC },
        { -1.5f, 0, 0, 0, middleC / std::pow (2.0, 1.5) },
        { 0.0f, 2, 0, 0, 4.0 * middleC },
        { 0.0f, 0, 7, 0, middleC * std::pow (2.0, 7.0 / 12.0) },
        { 0.0f, 0, 0, -50, middleC * std::pow (2.0, -50.0 / 1200.0) },
        { 0.5f, -1, -12, 25, middleC * std::pow (2.0, 0.5 - 1.0 - 1.0 + 25.0 / 1200.0) },
    };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::wavetable);
        run.set ("octave", c.octave).set ("tune", c.tune).set ("fine", c.fine).patch ("voct", source::dc (c.voct));
        run.play (48000);
        EXPECT_NEAR (test::frequency (run.out ("out"), rate, 4800), c.hz, c.hz * 1e-4) << c.voct << " V";
        EXPECT_NEAR (test::frequency (run.out ("sub"), rate, 4800), c.hz / 2, c.hz * 1e-4) << c.voct << " V";
        EXPECT_NEAR (test::peak (run.out ("sub"), 4800), 5.0, 1e-3);
        EXPECT_EQ (run.channels ("out"), 1);
    }
}

TEST (WavetableOscTest, PositionMorphsFromTheFirstFrameToTheLast)
{
    // BASIC: frame 0 is a sine, frame 63 a square (odd harmonics at 1/k). POS CV scales the POS
    // input, 10 V at full covering the whole table; the sum is held to 0..1.
    struct Case { float position, posCv, posIn; bool square; };
    const Case cases[] {
        { 0.0f, 0.0f, 0.0f, false },
        { 1.0f, 0.0f, 0.0f, true },
        { 0.0f, 1.0f, 10.0f, true },
        { 0.0f, 0.5f, 30.0f, true },    // beyond the end: the last frame
        { 1.0f, -1.0f, 10.0f, false },
        { 0.5f, -1.0f, 10.0f, false },  // before the start: the first frame
    };
    const double f = middleC;
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::wavetable);
        run.set ("position", c.position).set ("poscv", c.posCv).patch ("pos", source::dc (c.posIn));
        run.play (48000);
        const auto& out = run.out ("out");
        const double second = test::bandLevelDb (out, rate, 2 * f - 10, 2 * f + 10, 15, 4800);
        const double third = test::bandLevelDb (out, rate, 3 * f - 10, 3 * f + 10, 15, 4800);
        EXPECT_LT (second, -60.0) << c.position << " " << c.posIn;
        if (c.square)
            EXPECT_NEAR (third, 20.0 * std::log10 (1.0 / 3.0), 1.5) << c.position << " " << c.posIn;
        else
            EXPECT_LT (third, -60.0) << c.position << " " << c.posIn;
        EXPECT_FLOAT_EQ (run.display (WavetableDisplay::position), c.square ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (sourceOf (*run.module).currentPosition(), c.square ? 1.0f : 0.0f);
    }
}

TEST (WavetableOscTest, SyncRestartsTheCycleOnEveryRiseThroughZeroVolts)
{
    // Sync every 480 samples (100 Hz): the output repeats exactly every 480 samples. A 0.5 V
    // pulse from 0 V is a rise through 0 V, below the 1 V gate threshold; a signal that stays
    // above 0 V never syncs.
    struct Case { const char* what; test::Source sync; bool synced; };
    const Case cases[] {
        { "a square between -1 V and +1 V", [] (int, size_t i) { return i % 480 < 240 ? 1.0f : -1.0f; }, true },
        { "0.5 V pulses from 0 V", source::pulses (480, 10, 0.5f), true },
        { "between 1 V and 10 V", [] (int, size_t i) { return i % 480 < 240 ? 10.0f : 1.0f; }, false },
    };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::wavetable);
        run.set ("position", sawPosition).patch ("sync", c.sync);
        run.play (9600);
        for (const char* output : { "out", "sub" })
        {
            const auto& out = run.out (output);
            double worst = 0.0;
            for (size_t i = 960; i + 480 < out.size(); ++i)
                worst = std::max (worst, (double) std::abs (out[i + 480] - out[i]));
            if (c.synced)
                EXPECT_LT (worst, 1e-3) << c.what << ", " << output;
            else
                EXPECT_GT (worst, 0.5) << c.what << ", " << output;
        }
    }
}

TEST (WavetableOscTest, UnisonAddsDetunedCopiesAtAboutTheSameLoudness)
{
    // Six copies with random phases add their power; the gain 1/sqrt(6u^2 + 1) keeps the level.
    const auto level = [] (float unison)
    {
        ModuleRun run (ModuleType::wavetable);
        run.set ("unison", unison).patch ("voct", source::dc (2.0f));
        run.play (3 * 48000);
        return run;
    };
    const auto plain = level (0.0f);
    const double plainRms = test::rms (plain.out ("out"), 4800);
    EXPECT_NEAR (plainRms, test::peak (plain.out ("out"), 4800) / std::sqrt (2.0), 0.01) << "a sine";
    for (float unison : { 0.5f, 1.0f })
    {
        const auto wide = level (unison);
        EXPECT_NEAR (20.0 * std::log10 (test::rms (wide.out ("out"), 4800) / plainRms), 0.0, 1.0) << unison;
        // The copies sound: a band around the fundamental holds more than one line.
        EXPECT_GT (test::bandLevelDb (wide.out ("out"), rate, 4 * middleC * 0.99, 4 * middleC * 0.997, 16, 4800), -20.0);
    }

    // At 0.001 and below no copy is added: the plain signal, at 1/sqrt(6u^2 + 1) of its level.
    const auto off = level (0.001f);
    const auto& a = off.out ("out");
    const auto& b = plain.out ("out");
    ASSERT_EQ (a.size(), b.size());
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, (double) std::abs (a[i] - b[i] / std::sqrt (1.000006f)));
    EXPECT_LT (worst, 1e-5);
}

TEST (WavetableOscTest, AliasesNoMoreThanTheVcoSawAtTheSamePitch)
{
    for (float voct : { 3.0f, 4.5f })   // 2093 Hz and 5920 Hz
    {
        ModuleRun table (ModuleType::wavetable);
        table.set ("position", sawPosition).patch ("voct", source::dc (voct));
        table.play (48000);
        ModuleRun vco (ModuleType::vco);
        vco.patch ("voct", source::dc (voct));
        vco.play (48000);

        const double hz = middleC * std::pow (2.0, voct);
        const double tableAliasing = test::inharmonicDb (table.out ("out"), rate, hz, 40.0, 15, 4800);
        const double vcoAliasing = test::inharmonicDb (vco.out ("saw"), rate, hz, 40.0, 15, 4800);
        EXPECT_LE (tableAliasing, vcoAliasing + 1.0) << voct << " V";
        EXPECT_LT (tableAliasing, -60.0) << voct << " V";
    }
}

TEST (WavetableOscTest, VoicesFollowThePolyphonicInputsAndAMonoCableFeedsThemAll)
{
    ModuleRun run (ModuleType::wavetable);
    run.patch ("voct", source::dc (1.0f)).patch ("pos", source::dc (0.0f), 4);
    run.play (24000);
    EXPECT_EQ (run.channels ("out"), 4);
    EXPECT_EQ (run.channels ("sub"), 4);
    for (int v = 0; v < 4; ++v)
        EXPECT_NEAR (test::frequency (run.out ("out", v), rate, 4800), 2 * middleC, 0.05) << v;
}

TEST (WavetableOscTest, UserTableLoadsFromAFileIsNamedAndPlaysUntilABuiltInIsPicked)
{
    const test::TempFolder folder;
    const auto file = writeTableFile (folder, "a very long table name.wav", 1);

    ModuleRun run (ModuleType::wavetable);
    auto& module = *run.module;
    juce::String error;
    ASSERT_TRUE (module.loadFile (file, error)) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (module.getDisplayText (0), "A VERY LONG ");
    EXPECT_EQ (module.getDisplayText (1), "");
    EXPECT_EQ (module.fileWildcard(), "*.wav;*.aif;*.aiff");
    const auto* user = sourceOf (module).currentTable();
    ASSERT_EQ (user->frames, 1);

    // One frame: POS changes nothing.
    run.set ("position", 1.0f).patch ("pos", source::dc (-3.0f)).play (24000);
    EXPECT_NEAR (test::frequency (run.out ("out"), rate, 4800), middleC, 0.05);

    // The same file again is the same library table.
    ModuleRun again (ModuleType::wavetable);
    ASSERT_TRUE (again.module->loadFile (file, error));
    EXPECT_EQ (sourceOf (*again.module).currentTable(), user);

    // A failed load keeps what plays.
    const auto broken = folder / "broken.wav";
    broken.replaceWithText ("not audio");
    EXPECT_FALSE (module.loadFile (broken, error));
    EXPECT_EQ (error, "That file isn't a WAV or AIFF Vondrel can read.");
    EXPECT_EQ (sourceOf (module).currentTable(), user);

    // Picking a table on the panel goes back to the built-ins.
    module.setParam (0, 5.0f);
    module.paramEdited (0);
    EXPECT_EQ (sourceOf (module).currentTable(), WavetableLibrary::get().builtIn[5].get());
    EXPECT_EQ (module.getDisplayText (0), "");
}

// A rack holding one WAVETABLE playing a table loaded from a file.
struct PatchedRack
{
    explicit PatchedRack (const juce::File& file)
    {
        rack.addModule (ModuleType::wavetable, 0, 0);
        juce::String error;
        EXPECT_TRUE (module().loadFile (file, error)) << error;
        table = sourceOf (module()).currentTable();
    }

    Module& module() { return *rack.placements.at (0).module; }

    Rack rack;
    const Wavetable* table = nullptr;
};

// What a module made from a patch element plays.
const Wavetable* playedAfterLoading (const juce::ValueTree& patch)
{
    Rack rack;
    rack.fromValueTree (patch);
    return sourceOf (*rack.placements.at (0).module).currentTable();
}

TEST (WavetableOscTest, PatchesKeepTheUserTableAndRebuildItFromItsSamples)
{
    const test::TempFolder folder;
    PatchedRack patched (writeTableFile (folder, "three.wav", 3));
    ASSERT_EQ (patched.table->frames, 3);

    const auto saved = patched.rack.toValueTree (false);
    const auto element = saved.getChildWithName ("MODULE");
    EXPECT_EQ (element["tableKey"].toString(), patched.table->key);
    EXPECT_EQ (element["tableName"].toString(), "three");
    EXPECT_TRUE (element["tableData"].toString().startsWith ("12288."));   // 3 frames x 2048 x 2 bytes

    // Found by its key; and with a key the library does not know, rebuilt from the samples into
    // the same 16-bit table, so the library finds it again.
    EXPECT_EQ (playedAfterLoading (saved), patched.table);
    auto renamed = saved.createCopy();
    renamed.getChildWithName ("MODULE").setProperty ("tableKey", "0-0", nullptr);
    EXPECT_EQ (playedAfterLoading (renamed), patched.table);

    // Through XML text, as a patch file holds it.
    const auto xml = saved.createXml();
    ASSERT_NE (xml, nullptr);
    auto parsed = juce::ValueTree::fromXml (*juce::parseXML (xml->toString()));
    parsed.getChildWithName ("MODULE").setProperty ("tableKey", "1-1", nullptr);
    EXPECT_EQ (playedAfterLoading (parsed), patched.table);

    // Undo snapshots carry the samples too, and the key finds the table while it lives. The
    // text is made once: another save or snapshot of a rack playing a 64-frame table (350 kB of
    // text) allocates a small part of that.
    const auto textOf = [] (const juce::ValueTree& patch) { return patch.getChildWithName ("MODULE")["tableData"].toString(); };
    const auto snapshot = patched.rack.toValueTree (true);
    EXPECT_EQ (textOf (snapshot), textOf (saved));
    EXPECT_EQ (playedAfterLoading (snapshot), patched.table);

    PatchedRack large (writeTableFile (folder, "large.wav", 64));
    const auto firstSave = large.rack.toValueTree (false);
    const auto textBytes = (int64_t) textOf (firstSave).getNumBytesAsUTF8();
    ASSERT_GT (textBytes, 64 * 4096 * 4 / 3);
    for (const bool asSnapshot : { true, false })
    {
        juce::ValueTree again;
        int64_t allocated = 0;
        {
            test::AllocationCounter counter;
            again = large.rack.toValueTree (asSnapshot);
            allocated = counter.bytes();
        }
        EXPECT_EQ (textOf (again), textOf (firstSave));
        EXPECT_LT (allocated, textBytes / 10) << (asSnapshot ? "a snapshot" : "a save") << " copies the samples' text";
    }
    patched.module().setParam (0, 2.0f);
    patched.module().paramEdited (0);
    EXPECT_EQ (patched.rack.toValueTree (false).getChildWithName ("MODULE").getNumProperties(),
               saved.getChildWithName ("MODULE").getNumProperties() - 3) << "a built-in table writes no table attributes";
}

TEST (WavetableOscTest, TableDataThatIsShortOrMalformedFallsBackToTheBuiltInTable)
{
    const test::TempFolder folder;
    PatchedRack patched (writeTableFile (folder, "fallback.wav", 1));
    auto& library = WavetableLibrary::get();

    juce::MemoryBlock thousand (2000, true);   // 1000 samples: less than one frame
    const juce::String texts[] {
        thousand.toBase64Encoding(),
        "-1.AAAA",                 // JUCE's decoder would throw std::bad_alloc
        "2147483647.",             // and reserve 2 GB
        "1048577." + juce::String::repeatedString ("A", (1048577 * 8 + 5) / 6),   // one byte too many
        "12ab.AAAA",
        "4096.AAAA",               // fewer digits than 4096 bytes need
        " 4096." + juce::String::repeatedString ("A", (4096 * 8 + 5) / 6),
        "4096." + juce::String::repeatedString ("A", (4096 * 8 + 5) / 6 - 1) + "*",
        "",
        "no dot",
    };
    for (const auto& text : texts)
    {
        auto patch = patched.rack.toValueTree (false);
        auto element = patch.getChildWithName ("MODULE");
        element.setProperty ("tableKey", "2-2", nullptr);
        element.setProperty ("tableData", text, nullptr);
        element.setProperty ("p_table", 3, nullptr);

        const size_t usersBefore = library.user.size();
        EXPECT_EQ (playedAfterLoading (patch), library.builtIn[3].get()) << text.substring (0, 20);
        EXPECT_EQ (library.user.size(), usersBefore) << text.substring (0, 20);
    }

    // No key: the built-in table, whatever else the element holds.
    auto unkeyed = patched.rack.toValueTree (false);
    unkeyed.getChildWithName ("MODULE").removeProperty ("tableKey", nullptr);
    EXPECT_EQ (playedAfterLoading (unkeyed), library.builtIn[0].get());
}

TEST (WavetableOscTest, ProcessNeitherAllocatesNorLocks)
{
    const test::TempFolder folder;
    ModuleRun run (ModuleType::wavetable);
    juce::String error;
    ASSERT_TRUE (run.module->loadFile (writeTableFile (folder, "realtime.wav", 4), error)) << error;
    run.set ("unison", 0.7f).set ("drift", 1.0f).set ("fm", 0.5f).set ("poscv", 0.3f);
    run.patch ("voct", source::sine (3.0, 1.0f), 16).patch ("pos", source::sine (0.5, 5.0f)).patch ("fm", source::noise (1.0f));
    run.patch ("sync", source::pulses (300, 20, 5.0f));
    run.play (64);   // the recordings reserve their storage outside the counted stretch

    EXPECT_EQ (test::heapCallsProcessing (*run.module, 200), 0);
    EXPECT_TRUE (test::allFinite (test::Signal (run.module->outputs[0].data[15], run.module->outputs[0].data[15] + maxBlock)));
}
} // namespace
} // namespace vond
