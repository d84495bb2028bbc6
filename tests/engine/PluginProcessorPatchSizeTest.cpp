#include "app/Presets.h"
#include "engine/PluginProcessor.h"
#include "engine/Registry.h"
#include "modules/tables/WavetableSource.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace vond
{
namespace
{
// A 16-bit mono WAV of 256 frames of 2048 samples, each frame a little brighter than the last.
juce::File writeFullTable (const test::TempFolder& folder)
{
    const auto file = folder / "full.wav";
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, 256 * 2048);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double phase = 6.283185307179586 * (i % 2048) / 2048.0;
        buffer.setSample (0, i, (float) (0.6 * std::sin (phase) + 0.3 * std::sin (3.0 * phase + i / 2048 * 0.1)));
    }
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// How many placed modules play `table`.
int playing (const Rack& rack, const Wavetable* table)
{
    int count = 0;
    for (const auto& p : rack.placements)
        if (const auto* source = dynamic_cast<const WavetableSource*> (p.module.get()))
            count += source->currentTable() == table ? 1 : 0;
    return count;
}

TEST (PluginProcessorPatchSizeTest, ARackFullOfWavetablesWithFullUserTablesSavesOpensAndRestores)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const test::TempFolder temp;
    presets::patchFolderForTests = temp / "Patches";

    VondrelAudioProcessor processor;
    auto& rack = processor.rack;
    processor.loadEmptyRack();
    ASSERT_TRUE (rack.setRackSize (8, 200));

    // The largest patch the program writes: every place holds a WAVETABLE with a 256-frame table.
    const int perRow = 200 / findSpec (ModuleType::wavetable)->widthHp;
    for (int row = 0; row < 8; ++row)
        for (int n = 0; n < perRow; ++n)
            ASSERT_NE (rack.addModule (ModuleType::wavetable, row, n * 12), 0);
    juce::String error;
    ASSERT_TRUE (rack.placements[0].module->loadFile (writeFullTable (temp), error)) << error;
    const auto* table = dynamic_cast<const WavetableSource&> (*rack.placements[0].module).currentTable();
    ASSERT_EQ (table->frames, 256);
    juce::ValueTree keyed ("MODULE");
    keyed.setProperty ("tableKey", table->key, nullptr);
    for (auto& p : rack.placements)
        p.module->loadState (keyed);
    ASSERT_EQ (playing (rack, table), 8 * perRow);

    // Saved as the editor writes patch files: name and category on the root, an XML declaration,
    // start tags wrapped at 60 characters, CR LF line ends.
    auto tree = rack.toValueTree (false);
    tree.setProperty ("name", "Full", nullptr);
    tree.setProperty ("category", "My Patches", nullptr);
    // One module's key unknown to the library: its 1 MB of samples are decoded and rebuilt.
    tree.getChild (0).setProperty ("tableKey", "0-1048576", nullptr);
    const auto file = temp / "Full.vondpatch";
    ASSERT_TRUE (tree.createXml()->writeTo (file));
    EXPECT_GT (file.getSize(), 128 * 1024 * 1024) << "the case this guards is more than 128 MB";
    EXPECT_LE (file.getSize(), VondrelAudioProcessor::maxPatchFileBytes);

    VondrelAudioProcessor reopened;
    ASSERT_TRUE (reopened.loadPatchFile (file));
    EXPECT_EQ (reopened.rack.placements.size(), (size_t) (8 * perRow));
    EXPECT_EQ (playing (reopened.rack, table), 8 * perRow);
    EXPECT_EQ (reopened.getPresetName(), "Full");

    // And through the processor's saved state, as the standalone shell keeps it between runs.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    VondrelAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (playing (restored.rack, table), 8 * perRow);

    presets::patchFolderForTests = juce::File();
}
} // namespace
} // namespace vond
