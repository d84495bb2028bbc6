// Strings from outside (file and folder names above all) in what the processor writes: its
// saved state and, through the editor's writer, patch files. Whatever it writes it reads back.

#include "app/PatchFile.h"
#include "app/Presets.h"
#include "engine/PluginProcessor.h"
#include "engine/Registry.h"
#include "engine/TextReading.h"
#include "modules/tables/TableData.h"
#include "modules/tables/WavetableSource.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

namespace vond
{
namespace
{
// A one-frame 16-bit WAV; `shape` makes its content, and so its library table, its own.
juce::File writeWav (const juce::File& file, int shape)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, 2048);
    for (int i = 0; i < 2048; ++i)
    {
        const double phase = 6.283185307179586 * i / 2048.0;
        buffer.setSample (0, i, (float) (0.5 * std::sin (phase) + 0.004 * (shape + 1) * std::sin (2.0 * phase)));
    }
    writer->writeFromAudioSampleBuffer (buffer, 0, 2048);
    return file;
}

std::string bytesOf (const juce::String& s)
{
    return s.toRawUTF8();   // as held: JUCE's own byte count decodes them
}

const Wavetable* tableOf (const Rack& rack, size_t index)
{
    return dynamic_cast<const WavetableSource&> (*rack.placements.at (index).module).currentTable();
}

// The patch as the editor writes it, without name and category: what a reader must give back.
juce::String patchText (const Rack& rack)
{
    return patch::fileText (rack.toValueTree (false), "", "");
}

// A fresh processor, its rack emptied (so that a state restoring nothing shows), given the state
// `saved` writes.
std::unique_ptr<VondrelAudioProcessor> restoredFrom (VondrelAudioProcessor& saved)
{
    juce::MemoryBlock state;
    saved.getStateInformation (state);
    auto restored = std::make_unique<VondrelAudioProcessor>();
    restored->loadEmptyRack();
    restored->setStateInformation (state.getData(), (int) state.getSize());
    return restored;
}

struct ProcessorTexts : ::testing::Test
{
    ProcessorTexts() { presets::patchFolderForTests = temp / "Patches"; }
    ~ProcessorTexts() override { presets::patchFolderForTests = juce::File(); }

    // Empties the rack and gives it one WAVETABLE playing the table in file.
    void loadTable (VondrelAudioProcessor& processor, const juce::File& file)
    {
        processor.loadEmptyRack();
        ASSERT_NE (processor.rack.addModule (ModuleType::wavetable, 0, 0), 0);
        juce::String error;
        ASSERT_TRUE (processor.rack.placements[0].module->loadFile (file, error)) << error;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    test::TempFolder temp;
};

// A table named after a file whose name is no valid text: its state restored the starter patch
// and its patch file could not be opened, since JUCE wrote the name as a reference the reader
// refuses.
TEST_F (ProcessorTexts, ATableNamedAfterAFileThatIsNoTextIsSavedAndRestored)
{
    VondrelAudioProcessor processor;
    loadTable (processor, writeWav (test::childFile (temp.folder, "pad\xed\xa0\x80.wav"), 0));
    EXPECT_EQ (bytesOf (tableOf (processor.rack, 0)->name), "pad\xef\xbf\xbd");

    const auto restored = restoredFrom (processor);
    ASSERT_EQ (restored->rack.placements.size(), 1u);
    EXPECT_EQ (tableOf (restored->rack, 0), tableOf (processor.rack, 0));

    const auto file = temp / "Elsewhere/Pad.vondpatch";
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (patch::writeFile (file, processor.rack.toValueTree (false), "Pad", "Elsewhere"));
    VondrelAudioProcessor reopened;
    ASSERT_TRUE (reopened.loadPatchFile (file));
    EXPECT_EQ (patchText (reopened.rack), patchText (processor.rack));
}

// Patches named after their files in the library: a name that is no valid text made the saved
// state unreadable ("Acid" + a surrogate), and a folder name in Latin-1 made JUCE's path
// functions recurse without end or cut the name in the wrong place.
TEST_F (ProcessorTexts, LibraryPatchesNamedAfterFilesThatAreNoTextKeepTheirNamesInTheState)
{
    const struct
    {
        std::string folder, file, category, name;
    } cases[] = {
        { "Patches/Bass", "Acid\xed\xa0\x80.vondpatch", "Bass", "Acid\xef\xbf\xbd" },
        { "Patches/Caf\xe9", "Deep.vondpatch", "Caf\xef\xbf\xbd", "Deep" },
        { "Patches/Pads", "Warm\xe9.vondpatch", "Pads", "Warm\xef\xbf\xbd" },
        { "Elsewhere/a rather long folder name/Caf\xe9", "Deep.vondpatch", "Caf\xef\xbf\xbd", "Deep" },
    };

    VondrelAudioProcessor processor;
    processor.loadBasicPatch();
    const auto basic = patchText (processor.rack);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder + "/" + c.file);
        ASSERT_TRUE (test::childFile (temp.folder, c.folder).getParentDirectory().createDirectory());
        ASSERT_TRUE (test::makeFolder (test::childFile (temp.folder, c.folder)));
        const auto file = test::childFile (temp.folder, c.folder + "/" + c.file);
        ASSERT_TRUE (test::writeBytes (file, processor.rack.toValueTree (false).toXmlString().toStdString()));

        VondrelAudioProcessor opened;
        ASSERT_TRUE (opened.loadPatchFile (file));
        EXPECT_EQ (bytesOf (opened.uiState["presetCategory"].toString()), c.category);
        EXPECT_EQ (bytesOf (opened.getPresetName()), c.name);

        const auto restored = restoredFrom (opened);
        EXPECT_EQ (patchText (restored->rack), basic);
        EXPECT_EQ (bytesOf (restored->uiState["presetCategory"].toString()), c.category);
        EXPECT_EQ (bytesOf (restored->getPresetName()), c.name);
    }
}

// A patch file holding a WAVETABLE with a table of its own (one frame, `shape` making its
// samples and so its table its own), named `name` (the bytes of an attribute value quoted
// with '), and a preset name `preset` on its root.
std::string tablePatch (const std::string& name, int shape, const std::string& preset = "Tables")
{
    std::vector<int16_t> samples (2048);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t) (16000.0 * std::sin (6.283185307179586 * (double) i / 2048.0) + 40.0 * shape * std::sin (0.01 * (double) i));
    return "<PATCH rows=\"2\" width=\"84\" name='" + preset + "' category=\"Elsewhere\"><MODULE id=\"1\" type=\"wavetable\" "
           "row=\"0\" hp=\"0\" tableKey=\"key-" + std::to_string (shape) + "\" tableData=\""
         + tableData::encode (samples).toStdString() + "\" tableName='" + name + "'/></PATCH>";
}

// Whatever rack a patch file gives, "Save patch" writes it and the saved state restores it. A
// table name of 4,500 characters beyond ASCII opened, and the program's own rewrite of it (a
// reference per character) was refused: the save failed and, at the next start, the state was
// refused and the rack lost. Each name the reader admits, the largest of each kind among them,
// is kept (cut to a name's length) and read back from both.
TEST_F (ProcessorTexts, EveryTableNameAPatchMayHoldIsSavedAndRestored)
{
    const struct
    {
        const char* name;
        std::string piece;
    } kinds[] = {
        { "3-byte characters", "\xe4\xb8\x80" },
        { "4-byte characters", "\xf0\x9f\x8e\xb9" },
        { "references to characters beyond ASCII", "&#x4E00;" },
        { "quotes, written as references", "\"" },
        { "references to markup", "&amp;&lt;" },
    };

    const auto file = temp / "Elsewhere/Tables.vondpatch";
    file.getParentDirectory().createDirectory();
    int shape = 0;
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.name);
        ++shape;
        const int most = 1024 * 1024 / (int) k.piece.size();
        const int largest = test::largestAdmitted ([&] (int n) { return tablePatch (test::repeat (k.piece, (size_t) n), shape); }, most);
        ASSERT_GT (largest, 1000);

        for (const int count : { std::min (4500, largest), largest })
        {
            SCOPED_TRACE (count);
            ASSERT_TRUE (test::writeBytes (file, tablePatch (test::repeat (k.piece, (size_t) count), shape)));
            VondrelAudioProcessor processor;
            ASSERT_TRUE (processor.loadPatchFile (file));
            ASSERT_EQ (processor.rack.placements.size(), 1u);
            const auto name = tableOf (processor.rack, 0)->name;
            EXPECT_EQ (name.length(), text::maxNameLength);
            const auto written = patchText (processor.rack);

            const auto saved = temp / "Elsewhere/Saved.vondpatch";
            ASSERT_TRUE (patch::writeFile (saved, processor.rack.toValueTree (false), "Saved", "Elsewhere"));
            VondrelAudioProcessor reopened;
            ASSERT_TRUE (reopened.loadPatchFile (saved));
            EXPECT_EQ (patchText (reopened.rack), written);

            const auto restored = restoredFrom (processor);
            ASSERT_EQ (restored->rack.placements.size(), 1u);
            EXPECT_EQ (tableOf (restored->rack, 0)->name, name);
            EXPECT_EQ (patchText (restored->rack), written);
        }
    }
}

// A processor state in JUCE's binary wrapper around the text.
juce::MemoryBlock binaryState (const std::string& text)
{
    juce::MemoryBlock state ("VC2!", 4);
    const auto length = (uint32_t) text.size();
    for (int i = 0; i < 4; ++i)
        state.append (std::string (1, (char) (length >> (8 * i))).data(), 1);
    state.append (text.data(), text.size());
    return state;
}

// What a state holds besides the program's own (another program's, a hand-made one's), and
// names of any length, are not kept as they are: written back with every later state beside the
// names of the patch in the rack, they took it past the reader's limits. A patch whose table
// name holds as much reference work as the reader admits is opened first; then a state without a
// patch is restored, holding as much as the reader admits of foreign content, or of preset name.
TEST_F (ProcessorTexts, AStateKeepsOnlyWhatTheProgramHoldsAndReadsBackBesideAnyPatch)
{
    const auto file = temp / "Elsewhere/Tables.vondpatch";
    file.getParentDirectory().createDirectory();
    const int tableQuotes = test::largestAdmitted ([] (int n) { return tablePatch (test::repeat ("\"", (size_t) n), 99); }, 1 << 20);
    ASSERT_GT (tableQuotes, 1000);
    ASSERT_TRUE (test::writeBytes (file, tablePatch (test::repeat ("\"", (size_t) tableQuotes), 99)));

    const struct
    {
        const char* name;
        std::function<std::string (const std::string& quotes)> state;
    } states[] = {
        { "foreign content", [] (const std::string& quotes)
          {
              return "<VONDREL other='" + quotes + "'><PARAM id=\"macro_01\" value=\"0.25\"/><FOREIGN a='" + quotes + "'/>"
                     "<UI zoom=\"1.5\" presetName=\"Kept\" note='" + quotes + "'/></VONDREL>";
          } },
        { "a long preset name", [] (const std::string& quotes)
          {
              return "<VONDREL><PARAM id=\"macro_01\" value=\"0.25\"/><UI zoom=\"1.5\" presetName='" + quotes + "'/></VONDREL>";
          } },
    };

    for (const auto& s : states)
    {
        SCOPED_TRACE (s.name);
        VondrelAudioProcessor processor;
        ASSERT_TRUE (processor.loadPatchFile (file));
        const int quotes = test::largestAdmitted ([&] (int n) { return s.state (test::repeat ("\"", (size_t) n)); }, 1 << 20);
        ASSERT_GT (quotes, 1000);
        const auto state = binaryState (s.state (test::repeat ("\"", (size_t) quotes)));
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (processor.uiState["zoom"].toString(), "1.5");
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("macro_01")->load(), 0.25f);

        const auto restored = restoredFrom (processor);
        ASSERT_EQ (restored->rack.placements.size(), 1u);
        EXPECT_EQ (patchText (restored->rack), patchText (processor.rack));
        EXPECT_EQ (restored->getPresetName(), processor.getPresetName());
        EXPECT_EQ (restored->uiState["zoom"].toString(), "1.5");
        EXPECT_FLOAT_EQ (restored->parameters.getRawParameterValue ("macro_01")->load(), 0.25f);
    }
}

// A patch's name as long as its file may hold: opened, kept as a name's length at most, and read
// back from the state. Written with one reference per character beyond ASCII, a name of 20,000
// such characters once made the state unreadable.
TEST_F (ProcessorTexts, PatchesAreOpenedOnlyWhenTheirStateReadsBack)
{
    for (const int characters : { 2000, 20000 })
    {
        SCOPED_TRACE (characters);
        const auto name = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), characters);
        const auto file = temp / "Elsewhere/long.vondpatch";
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("<PATCH name=\"" + name + "\"><MODULE id=\"1\" type=\"vco\" row=\"0\" hp=\"0\"/></PATCH>"));

        VondrelAudioProcessor processor;
        ASSERT_TRUE (processor.loadPatchFile (file));
        EXPECT_EQ (processor.getPresetName(), name.substring (0, text::maxNameLength));

        const auto restored = restoredFrom (processor);
        EXPECT_EQ (restored->getPresetName(), processor.getPresetName());
        EXPECT_EQ (patchText (restored->rack), patchText (processor.rack));
    }
}

// Every hostile string, as a table's file name (where it can name a file) and as the preset's
// name and category, through the state and through a patch file written as the editor writes
// it: each reads back into the same rack, with the names made valid text (and kept as long as a
// name may be).
TEST_F (ProcessorTexts, HostileNamesReadBackFromTheStateAndFromPatchFiles)
{
    const auto strings = test::hostileStrings();
    (temp / "tables").createDirectory();
    for (size_t i = 0; i < strings.size(); ++i)
    {
        const auto& s = strings[i];
        SCOPED_TRACE (s.name);
        const auto raw = test::juceString (s.bytes);

        VondrelAudioProcessor processor;
        if (test::canBeFileName (s.bytes))
        {
            loadTable (processor, writeWav (test::childFile (temp.folder, "tables/" + s.bytes + ".wav"), (int) i + 1));
            EXPECT_EQ (bytesOf (tableOf (processor.rack, 0)->name), s.valid);
        }
        processor.setPresetInfo (raw, raw);
        const auto written = patchText (processor.rack);

        const auto restored = restoredFrom (processor);
        EXPECT_EQ (patchText (restored->rack), written);
        EXPECT_EQ (bytesOf (restored->uiState["presetCategory"].toString()), test::keptAsName (s.valid));
        EXPECT_EQ (bytesOf (restored->getPresetName()), test::keptAsName (s.valid));

        const auto file = temp / "Elsewhere/patch.vondpatch";
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (patch::writeFile (file, processor.rack.toValueTree (false), raw, raw));
        VondrelAudioProcessor reopened;
        ASSERT_TRUE (reopened.loadPatchFile (file));
        EXPECT_EQ (patchText (reopened.rack), written);
        EXPECT_EQ (bytesOf (reopened.uiState["presetCategory"].toString()), test::keptAsName (s.valid));
        EXPECT_EQ (bytesOf (reopened.getPresetName()), test::keptAsName (s.valid));
    }
}
} // namespace
} // namespace vond
