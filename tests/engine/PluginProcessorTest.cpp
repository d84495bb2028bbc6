/*
 * Exercises the plugin processor from outside: its 64 macro parameters and bus layouts, the framed
 * binary XML state it saves and restores, the three built-in patches with their undo and fade
 * bookkeeping, patch files read from disk, and audio rendered through processBlock. Table-driven
 * helpers compare a rack against the expected modules and cables of a built-in patch, build state
 * blocks in the same framing the processor writes, and render host blocks into a signal for level
 * and spectral checks. Tests that play audio share a fixture that loads the basic patch, prepares
 * at 48 kHz and renders past the load's fade before measuring. The patch folder is a shared
 * setting, so patch-file tests point it at a temp folder through a scoped object that clears it
 * again.
 */
#include "app/Presets.h"
#include "engine/PluginProcessor.h"
#include "engine/Registry.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/RackBuilders.h"
#include "tests/support/RackChecks.h"
#include "tests/support/Signal.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vond
{
namespace
{
// ---------------------------------------------------------------------------------------------
// Helpers

struct ExpectedModule
{
    // Module type id as the registry names it, then its place: rack row and horizontal position in
    // HP.
    const char* type;
    int row, hp;
};

// One expected cable, with ports named by their string ids; expectPatch looks up each port's index
// in the module's spec, so the table does not fix where a port sits in a spec.
struct ExpectedCable
{
    int from;   // module number in creation order, from 1
    const char* output;
    // Module number of the receiving end, counted the same way as from.
    int to;
    const char* input;
    // Expected colour index, compared with the colour stored on the rack's cable.
    int colour;
};

// The 25 modules of the starter patch in creation order; module numbers in starterCables index
// this list from 1, so 14 is the chorus at row 1, hp 52.
const std::vector<ExpectedModule> starterModules {
    { "midi_in", 0, 0 }, { "osc3", 0, 8 },  { "wavetable", 0, 30 }, { "lfo", 0, 42 },   { "lfo", 0, 50 },
    { "mixer", 0, 58 },  { "mixer", 0, 68 }, { "vcf", 1, 0 },        { "vcf", 1, 10 },   { "adsr", 1, 20 },
    { "adsr", 1, 30 },   { "vca", 1, 40 },   { "vca", 1, 46 },       { "chorus", 1, 52 }, { "midi_in", 2, 0 },
    { "seq16", 2, 8 },   { "vco", 2, 40 },   { "vcf", 2, 50 },       { "adsr", 2, 60 },  { "vca", 2, 70 },
    { "delay", 3, 0 },   { "mixer", 3, 10 }, { "mixer", 3, 20 },     { "reverb", 3, 30 }, { "output", 3, 76 },
};

// The starter patch's 40 cables in the order the rack must store them; for example { 12, "out",
// 14, "left", 0 } runs the first vca's out into the chorus's left input with colour 0.
const std::vector<ExpectedCable> starterCables {
    { 1, "voct", 2, "voct", 2 },   { 1, "voct", 3, "voct", 2 },  { 1, "voct", 8, "key", 2 },   { 1, "voct", 9, "key", 2 },
    { 1, "gate", 10, "gate", 1 },  { 1, "gate", 11, "gate", 1 }, { 4, "sin", 2, "unison", 5 }, { 5, "tri", 3, "pos", 5 },
    { 2, "left", 6, "in1", 0 },    { 2, "right", 7, "in1", 7 },  { 3, "out", 6, "in2", 0 },    { 3, "out", 7, "in2", 7 },
    { 6, "out", 8, "in", 0 },      { 7, "out", 9, "in", 7 },     { 10, "env", 8, "cv", 4 },    { 10, "env", 9, "cv", 4 },
    { 8, "lp", 12, "in", 0 },      { 9, "lp", 13, "in", 7 },     { 11, "env", 12, "cv", 4 },   { 11, "env", 13, "cv", 4 },
    { 12, "out", 14, "left", 0 },  { 13, "out", 14, "right", 7 }, { 15, "voct", 16, "transpose", 2 },
    { 15, "gate", 16, "run", 1 },  { 16, "voct", 17, "voct", 3 }, { 16, "voct", 18, "key", 3 }, { 16, "gate", 19, "gate", 1 },
    { 17, "saw", 18, "in", 0 },    { 18, "lp", 20, "in", 0 },    { 19, "env", 20, "cv", 4 },   { 19, "env", 18, "cv", 4 },
    { 20, "out", 21, "left", 6 },  { 14, "left", 22, "in1", 0 }, { 14, "right", 23, "in1", 7 }, { 21, "left", 22, "in2", 6 },
    { 21, "right", 23, "in2", 6 }, { 22, "out", 24, "left", 0 }, { 23, "out", 24, "right", 7 }, { 24, "left", 25, "left", 0 },
    { 24, "right", 25, "right", 7 },
};

// The six modules of the basic polysynth in creation order, all on row 0, with the output at hp
// 76.
const std::vector<ExpectedModule> basicModules {
    { "midi_in", 0, 0 }, { "vco", 0, 8 }, { "vcf", 0, 18 }, { "adsr", 0, 28 }, { "vca", 0, 38 }, { "output", 0, 76 },
};

// The basic patch's eight cables take colours 0 to 7 in turn, which leaves the rack's next colour
// at 8, as BasicPatchFollowsTheStarterAsOneUndoStep checks.
const std::vector<ExpectedCable> basicCables {
    { 1, "voct", 2, "voct", 0 }, { 1, "gate", 4, "gate", 1 }, { 2, "saw", 3, "in", 2 }, { 3, "lp", 5, "in", 3 },
    { 4, "env", 5, "cv", 4 },    { 4, "env", 3, "cv", 5 },    { 1, "voct", 3, "key", 6 }, { 5, "out", 6, "left", 7 },
};

// Checks a built-in patch against its tables. Module types the registry does not know yet are
// left out with their cables; every other module takes the next id in creation order.
void expectPatch (const Rack& rack, int firstId, const std::vector<ExpectedModule>& modules,
                  const std::vector<ExpectedCable>& cables)
{
    std::vector<int> ids;   // by module number - 1; 0 for a type that is not registered
    // Spec per module, nullptr for an unknown type; used below to turn port names into indices.
    std::vector<const ModuleSpec*> specs;
    // Ids are handed out consecutively from firstId, skipping unregistered types: with firstId 26
    // and the third type unknown, ids would be 26, 27, 0, 28.
    int next = firstId;
    for (const auto& m : modules)
    {
        specs.push_back (findSpec (m.type));
        ids.push_back (specs.back() != nullptr ? next++ : 0);
    }

    // Walks placements in step with the registered modules, so the rack must list its placements
    // in creation order.
    size_t placed = 0;
    for (size_t n = 0; n < modules.size(); ++n)
    {
        // An unregistered type has no placement and so consumes no placement slot.
        if (ids[n] == 0)
            continue;
        // ASSERT returns from the helper before indexing past the end when the rack holds fewer
        // placements than expected.
        ASSERT_LT (placed, rack.placements.size()) << "module " << n + 1;
        const auto& p = rack.placements[placed++];
        EXPECT_EQ (p.module->id, ids[n]) << "module " << n + 1;
        EXPECT_EQ (p.module->spec.type, modules[n].type) << "module " << n + 1;
        EXPECT_EQ (p.row, modules[n].row) << "module " << n + 1;
        EXPECT_EQ (p.hp, modules[n].hp) << "module " << n + 1;
    }
    // Catches extra placements the loop above never reached.
    EXPECT_EQ (rack.placements.size(), placed);

    size_t made = 0;
    for (size_t i = 0; i < cables.size(); ++i)
    {
        const auto& c = cables[i];
        // Module numbers in the tables count from 1; these are indices into ids and specs.
        const auto from = (size_t) c.from - 1, to = (size_t) c.to - 1;
        // A cable with either end on a left-out module is not expected in the rack.
        if (ids[from] == 0 || ids[to] == 0)
            continue;
        // indexOfId gives a negative index for a port name the spec lacks; the asserts below then
        // stop the helper instead of comparing a bad index.
        const int output = indexOfId (specs[from]->outputs, c.output);
        const int input = indexOfId (specs[to]->inputs, c.input);
        ASSERT_GE (output, 0) << "cable " << i + 1;
        ASSERT_GE (input, 0) << "cable " << i + 1;
        // Cables are matched by position, so the rack must keep them in the table's order.
        ASSERT_LT (made, rack.cables.size()) << "cable " << i + 1;
        const auto& got = rack.cables[made++];
        EXPECT_EQ (got.fromModule, ids[from]) << "cable " << i + 1;
        EXPECT_EQ (got.fromPort, output) << "cable " << i + 1;
        EXPECT_EQ (got.toModule, ids[to]) << "cable " << i + 1;
        EXPECT_EQ (got.toPort, input) << "cable " << i + 1;
        EXPECT_EQ (got.colour, c.colour) << "cable " << i + 1;
    }
    // Catches cables the rack holds beyond the expected ones.
    EXPECT_EQ (rack.cables.size(), made);
}

// Number of modules whose type the registry knows: the placements a built-in patch yields and how
// far the id counter moves on its load.
int registeredCount (const std::vector<ExpectedModule>& modules)
{
    return (int) std::count_if (modules.begin(), modules.end(), [] (const ExpectedModule& m) { return findSpec (m.type) != nullptr; });
}

// True when the whole table is registered, which lets a test assert exact totals such as 25
// modules and 40 cables.
bool allTypesRegistered (const std::vector<ExpectedModule>& modules)
{
    return registeredCount (modules) == (int) modules.size();
}

// Reads a parameter by its string id through the module's param accessor, the value compared
// directly with settings such as -15 for the output level.
float plainParam (const Module& module, const char* id)
{
    const int index = indexOfId (module.spec.params, id);
    // NaN for an unknown id makes every EXPECT_FLOAT_EQ against it fail, so a renamed parameter
    // shows up as a failure rather than passing unnoticed.
    return index >= 0 ? module.param (index) : std::numeric_limits<float>::quiet_NaN();
}

// Saves the processor's state and parses it back with JUCE's binary XML reader; the result is
// nullptr if the block is not in that format.
std::unique_ptr<juce::XmlElement> stateXml (VondrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Builds a state block in the framing getStateInformation writes: four magic bytes, a 32-bit
// little-endian length of the UTF-8 text, the text, and one zero byte. A 10-byte text gives 4 + 4
// + 10 + 1 = 19 bytes.
juce::MemoryBlock wrapXml (const juce::String& text)
{
    juce::MemoryBlock block;
    // false: the stream writes into block from its start instead of appending to existing data.
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    // The length counts UTF-8 bytes, not characters, and leaves out the trailing zero.
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Trailing zero, which SavedStateIsBinaryXmlWithParamsPatchAndUi shows the processor writes
    // too.
    out.writeByte (0);
    return block;
}

// The patch counts as edited while the edit count differs from the count recorded at the last load
// or setPresetInfo.
bool isEdited (const VondrelAudioProcessor& processor)
{
    return processor.editCount() != processor.savedEditCount;
}

// Points the patch folder at a temp folder for the life of the object.
struct ScopedPatchFolder
{
    // Points the shared patch folder at a Patches folder inside this object's temp folder, so
    // files written under Patches/ take their category from their subfolder there.
    ScopedPatchFolder() { presets::patchFolderForTests = temp / "Patches"; }
    // Clears the setting so later tests do not read from a deleted folder.
    ~ScopedPatchFolder() { presets::patchFolderForTests = juce::File(); }

    // Writes text under the temp folder, creating parent folders first, and returns the file.
    juce::File write (const juce::String& relativePath, const juce::String& text) const
    {
        const auto file = temp / relativePath;
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    // Destroyed after the destructor body has run, so the setting is cleared before the folder
    // goes.
    test::TempFolder temp;
};

// Base fixture that keeps JUCE's GUI subsystems initialised for the whole of each test.
struct ProcessorTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};

// ---------------------------------------------------------------------------------------------
// Macros, buses, preset info

TEST_F (ProcessorTest, MacroParametersCarryTheirIdsNamesAndRange)
{
    // Ids are 1-based and padded to two digits: index 9 becomes macro_10.
    EXPECT_EQ (VondrelAudioProcessor::macroId (0), "macro_01");
    EXPECT_EQ (VondrelAudioProcessor::macroId (9), "macro_10");
    EXPECT_EQ (VondrelAudioProcessor::macroId (63), "macro_64");

    VondrelAudioProcessor processor;
    const auto& params = processor.getParameters();
    // The processor exposes exactly 64 parameters, all macros, in index order.
    ASSERT_EQ (params.size(), 64);
    for (int i = 0; i < 64; ++i)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, VondrelAudioProcessor::macroId (i));
        EXPECT_EQ (p->getName (100), "Macro " + juce::String (i + 1));
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->range.start, 0.0f);
        EXPECT_EQ (p->range.end, 1.0f);
        // Interval 0 means the range is continuous, with no steps.
        EXPECT_EQ (p->range.interval, 0.0f);
        EXPECT_EQ (p->get(), 0.0f);
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue(), 0.0f);

        // The audio thread reads the value the host sets.
        ASSERT_NE (processor.macroValues[(size_t) i], nullptr);
        // 0.25 is the normalised value; with a 0 to 1 range it is also the value the audio thread
        // reads.
        p->setValueNotifyingHost (0.25f);
        EXPECT_EQ (processor.macroValues[(size_t) i]->load(), 0.25f);
    }
}

TEST_F (ProcessorTest, AcceptsOnlyAMonoOrStereoOutputWithoutInputs)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        juce::Array<Set> inputs, outputs;
        bool accepted;
    };
    // Only layouts with no input bus and one mono or stereo output are accepted; an input bus,
    // surround or quad output, or an empty layout is refused.
    const Case cases[] = {
        { {}, { Set::stereo() }, true },
        { {}, { Set::mono() }, true },
        { { Set::stereo() }, { Set::stereo() }, false },
        { { Set::mono() }, { Set::mono() }, false },
        { {}, { Set::create5point1() }, false },
        { {}, { Set::quadraphonic() }, false },
        { {}, {}, false },
    };

    VondrelAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        // On failure the message names the input count and the first output's layout, to tell the
        // cases apart.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.inputs.size() << " in, " << (c.outputs.isEmpty() ? juce::String ("none") : c.outputs[0].getDescription());
    }
    // After construction the processor runs stereo out with no inputs.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorTest, PresetInfoNamesThePatchAndClearsTheEditedMark)
{
    VondrelAudioProcessor processor;
    EXPECT_EQ (processor.getPresetName(), "Starter Patch");
    EXPECT_FALSE (isEdited (processor));

    // Removing a cable moves the edit count away from the recorded one.
    processor.rack.removeCable (0);
    EXPECT_TRUE (isEdited (processor));
    // A value edit just before setPresetInfo shows it records the current count, whatever raised
    // it.
    ++processor.rack.valueEdits;
    processor.setPresetInfo ("Bass", "Deep");
    EXPECT_FALSE (isEdited (processor));
    EXPECT_EQ (processor.uiState["presetCategory"].toString(), "Bass");
    EXPECT_EQ (processor.getPresetName(), "Deep");

    // A knob turn from the user interface marks the patch as edited too.
    ++processor.rack.valueEdits;
    EXPECT_TRUE (isEdited (processor));

    // With no presetName in the UI tree, getPresetName falls back to the starter patch's name.
    processor.uiState.removeProperty ("presetName", nullptr);
    EXPECT_EQ (processor.getPresetName(), "Starter Patch");
}

TEST_F (ProcessorTest, PrepareToPlayRepreparesModulesAndForgetsHeldNotes)
{
    VondrelAudioProcessor processor;
    // A held-note entry and a note in the keyboard state, both of which prepareToPlay must clear.
    processor.rack.heldNotes[2][60] = 100;
    processor.keyboardState.noteOn (1, 64, 1.0f);

    // A rate and block size the test can look for in every stored copy.
    processor.prepareToPlay (44100.0, 256);

    EXPECT_EQ (processor.lastSampleRate, 44100.0);
    EXPECT_EQ (processor.lastBlockSize, 256);
    EXPECT_EQ (processor.rack.sampleRate, 44100.0);
    EXPECT_EQ (processor.rack.heldNotes[2][60], 0);
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 64));
    ASSERT_FALSE (processor.rack.placements.empty());
    for (const auto& p : processor.rack.placements)
        EXPECT_EQ (p.module->sampleRate, 44100.0) << p.module->spec.type;
}

// ---------------------------------------------------------------------------------------------
// Saved state

TEST_F (ProcessorTest, SavedStateIsBinaryXmlWithParamsPatchAndUi)
{
    VondrelAudioProcessor processor;
    // Sets macro 3 to 0.5 so one PARAM entry differs from the zeros.
    processor.parameters.getParameter ("macro_03")->setValueNotifyingHost (0.5f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const char*> (block.getData());
    // At least the eight header bytes plus the trailing zero.
    ASSERT_GE (block.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // Bytes 4 to 7 hold the text length, little-endian; the block is header, text and one zero
    // byte, nothing more.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (block.getSize(), 8u + length + 1u);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), length);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    // No newline: the XML is written on a single line.
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VONDREL");
    // 64 PARAM children, then PATCH, then UI, in that order: 66 in all.
    ASSERT_EQ (xml->getNumChildElements(), 66);
    for (int i = 0; i < 64; ++i)
    {
        const auto* param = xml->getChildElement (i);
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_EQ (param->getStringAttribute ("id"), VondrelAudioProcessor::macroId (i));
        // Index 2 is macro_03, the one set above.
        EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"), i == 2 ? 0.5f : 0.0f);
    }
    EXPECT_EQ (xml->getChildElement (64)->getTagName(), "PATCH");

    const auto* ui = xml->getChildElement (65);
    EXPECT_EQ (ui->getTagName(), "UI");
    // The category attribute is written even when empty.
    EXPECT_TRUE (ui->hasAttribute ("presetCategory"));
    EXPECT_EQ (ui->getStringAttribute ("presetCategory"), "");
    EXPECT_EQ (ui->getStringAttribute ("presetName"), "Starter Patch");
    // The edited mark is stored as the text 0 or 1.
    EXPECT_EQ (ui->getStringAttribute ("presetEdited"), "0");
}

TEST_F (ProcessorTest, RestoreBringsBackMacrosUiAndTheEditedMark)
{
    VondrelAudioProcessor source;
    source.parameters.getParameter ("macro_64")->setValueNotifyingHost (0.75f);
    source.uiState.setProperty ("zoom", 1.25, nullptr);
    source.setPresetInfo ("Pads", "Wide");
    source.rack.removeCable (0);   // now edited

    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    // The saved UI says presetEdited 1 because the cable removal came after setPresetInfo.
    EXPECT_EQ (stateXml (source)->getChildByName ("UI")->getStringAttribute ("presetEdited"), "1");

    VondrelAudioProcessor target;
    // The target gets an undo step and a UI property of its own, both of which the restore must
    // discard.
    target.rack.removeCable (0);
    ASSERT_FALSE (target.rack.undoStack.empty());
    target.uiState.setProperty ("cableSlack", 0.3, nullptr);

    target.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (target.macroValues[63]->load(), 0.75f);
    EXPECT_EQ (target.macroValues[0]->load(), 0.0f);
    EXPECT_EQ (target.getPresetName(), "Wide");
    EXPECT_EQ (target.uiState["presetCategory"].toString(), "Pads");
    EXPECT_EQ ((double) target.uiState["zoom"], 1.25);
    EXPECT_FALSE (target.uiState.hasProperty ("cableSlack"));   // UI properties are replaced, not merged
    // presetEdited 1 in the saved UI makes the restored patch count as edited although nothing
    // changed after the restore.
    EXPECT_TRUE (isEdited (target));
    // A restore replaces the rack without leaving undo or redo steps.
    EXPECT_TRUE (target.rack.undoStack.empty());
    EXPECT_TRUE (target.rack.redoStack.empty());
    EXPECT_EQ (target.rack.placements.size(), source.rack.placements.size());
    EXPECT_EQ (target.rack.cables.size(), source.rack.cables.size());
    // Compares whole trees so the rack itself must match, not just its counts.
    EXPECT_TRUE (target.rack.toValueTree (true).isEquivalentTo (source.rack.toValueTree (true)));

    // Saved again unchanged, it still says edited, under the same root.
    const auto again = stateXml (target);
    EXPECT_EQ (again->getTagName(), "VONDREL");
    EXPECT_EQ (again->getChildByName ("UI")->getStringAttribute ("presetEdited"), "1");
}

TEST_F (ProcessorTest, RestoreWithoutUiMarksThePatchUneditedAndWithoutPatchKeepsTheRack)
{
    VondrelAudioProcessor processor;
    processor.uiState.setProperty ("zoom", 2.0, nullptr);
    processor.rack.removeCable (0);
    const auto cablesBefore = processor.rack.cables.size();

    // No "UI": the UI tree stays, the restored patch counts as unedited.
    const auto withoutUi = wrapXml ("<VONDREL><PARAM id=\"macro_02\" value=\"0.5\"/><PATCH/></VONDREL>");
    processor.setStateInformation (withoutUi.getData(), (int) withoutUi.getSize());
    EXPECT_EQ ((double) processor.uiState["zoom"], 2.0);
    // Without a UI element the restored patch counts as unedited, although the rack was edited
    // before.
    EXPECT_FALSE (isEdited (processor));
    EXPECT_EQ (processor.macroValues[1]->load(), 0.5f);

    // No "PATCH": the rack and the edited mark stay; a lower-case root is accepted.
    VondrelAudioProcessor other;
    other.rack.removeCable (0);
    // Sampled to show that no new graph is published when PATCH is absent.
    const auto revision = other.rack.revision.load();
    const auto block = wrapXml ("<vondrel><UI presetName=\"Kept\" presetEdited=\"0\"/></vondrel>");
    other.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (other.getPresetName(), "Kept");
    EXPECT_FALSE (other.uiState.hasProperty ("zoom"));
    EXPECT_EQ (other.rack.revision.load(), revision);
    EXPECT_EQ (other.rack.cables.size(), cablesBefore);
    // presetEdited 0 does not clear the mark here: without PATCH the rack and its edited state
    // stay.
    EXPECT_TRUE (isEdited (other));
    // Saving again writes the upper-case root whatever root was read.
    EXPECT_EQ (stateXml (other)->getTagName(), "VONDREL");
}

TEST_F (ProcessorTest, RestoringABadBlockChangesNothing)
{
    const auto good = wrapXml ("<VONDREL><PARAM id=\"macro_01\" value=\"1\"/><PATCH/><UI presetName=\"X\"/></VONDREL>");
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    static_cast<char*> (zeroLength.getData())[4] = 0;   // the length is below 256: its low byte was all of it

    // Six blocks: empty, header only, wrong magic, zero length, text that is not XML, and XML
    // under an unknown root.
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock (good.getData(), 8),
        wrongMagic,
        zeroLength,
        wrapXml ("this is not XML"),
        wrapXml ("<OTHER><PARAM id=\"macro_01\" value=\"1\"/><PATCH/><UI presetName=\"X\"/></OTHER>"),
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // A fresh processor with one edit per case, so each case starts from the same state.
        VondrelAudioProcessor processor;
        processor.rack.removeCable (0);
        const auto revision = processor.rack.revision.load();
        const auto undoSteps = processor.rack.undoStack.size();

        processor.setStateInformation (cases[i].getData(), (int) cases[i].getSize());

        EXPECT_EQ (processor.macroValues[0]->load(), 0.0f) << "case " << i;
        EXPECT_EQ (processor.getPresetName(), "Starter Patch") << "case " << i;
        EXPECT_EQ (processor.rack.revision.load(), revision) << "case " << i;
        EXPECT_EQ (processor.rack.undoStack.size(), undoSteps) << "case " << i;
        // The edited mark survives too, showing that no part of a bad block was applied.
        EXPECT_TRUE (isEdited (processor)) << "case " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Built-in patches

TEST_F (ProcessorTest, ConstructionLoadsTheStarterPatchWithoutAnUndoStep)
{
    VondrelAudioProcessor processor;
    auto& rack = processor.rack;

    // Every type the starter patch names exists: all 25 modules and 40 cables are there.
    ASSERT_TRUE (allTypesRegistered (starterModules));
    expectPatch (rack, 1, starterModules, starterCables);
    EXPECT_EQ (rack.placements.size(), 25u);
    EXPECT_EQ (rack.cables.size(), 40u);
    // lastId equals the module count: ids 1 to 25 were taken in order.
    EXPECT_EQ (rack.lastId, 25);
    EXPECT_EQ (rack.rows, 4);
    EXPECT_EQ (rack.width, 84);
    // The next cable colour is 0 after the starter, although its cables use colours up to 7.
    EXPECT_EQ (rack.nextCableColour, 0);
    EXPECT_EQ (processor.getPresetName(), "Starter Patch");
    EXPECT_EQ (processor.uiState["presetCategory"].toString(), "");
    EXPECT_FALSE (isEdited (processor));
    // Construction loads the starter without an undo step, unlike the built-in loads that come
    // later.
    EXPECT_TRUE (rack.undoStack.empty());
    EXPECT_TRUE (rack.redoStack.empty());

    // A few of the settings, on the modules that exist.
    for (const auto& p : rack.placements)
    {
        const auto& m = *p.module;
        if (m.spec.type == "output")
            EXPECT_FLOAT_EQ (plainParam (m, "level"), -15.0f);
        if (m.spec.type == "midi_in")
            EXPECT_FLOAT_EQ (plainParam (m, "voices"), p.row == 0 ? 5.0f : 0.0f);
        if (m.spec.type == "vco")
            EXPECT_FLOAT_EQ (plainParam (m, "drift"), 0.2f);
        if (m.spec.type == "seq16")
        {
            EXPECT_FLOAT_EQ (plainParam (m, "step08"), 19.0f);
            EXPECT_FLOAT_EQ (plainParam (m, "step14"), 24.0f);
            // x marks a step whose gate is on: steps 1, 3, 4, 5 and 7 read 1, steps 2 and 6 read
            // 0.
            const char* pattern = "x.xxx.xx.xxx.x.x";
            for (int s = 0; s < 16; ++s)
                EXPECT_FLOAT_EQ (plainParam (m, ("gate" + juce::String (s + 1).paddedLeft ('0', 2)).toRawUTF8()),
                                 pattern[s] == 'x' ? 1.0f : 0.0f) << "step " << s + 1;
        }
    }
}

TEST_F (ProcessorTest, BasicPatchFollowsTheStarterAsOneUndoStep)
{
    VondrelAudioProcessor processor;
    auto& rack = processor.rack;
    // Ids continue from the rack's counter, so the basic patch starts at 26 after the starter's
    // 25.
    const int firstId = rack.lastId + 1;
    // The starter's tree, for comparison with the undo step the load records.
    const auto starter = rack.toValueTree (true);

    processor.loadBasicPatch();

    expectPatch (rack, firstId, basicModules, basicCables);
    EXPECT_EQ (firstId, 26);
    EXPECT_EQ (rack.nextCableColour, 8);
    EXPECT_EQ (processor.getPresetName(), "Basic Polysynth");
    EXPECT_EQ (processor.uiState["presetCategory"].toString(), "");
    EXPECT_FALSE (isEdited (processor));
    ASSERT_EQ (rack.undoStack.size(), 1u);
    // The single undo step holds the rack as it was before the load.
    EXPECT_TRUE (rack.undoStack[0].isEquivalentTo (starter));
    EXPECT_TRUE (rack.redoStack.empty());

    for (const auto& p : rack.placements)
        if (p.module->spec.type == "vcf")
        {
            EXPECT_FLOAT_EQ (plainParam (*p.module, "cutoff"), 420.0f);
            EXPECT_FLOAT_EQ (plainParam (*p.module, "keytrack"), 0.5f);
        }

    // Ids keep counting across loads.
    processor.loadStarterPatch();
    // The starter's ids now begin past both earlier loads: 26 plus the registered basic modules.
    expectPatch (rack, firstId + registeredCount (basicModules), starterModules, starterCables);
    EXPECT_EQ (rack.nextCableColour, 0);
    // Each built-in load after construction adds one undo step: two by now.
    EXPECT_EQ (rack.undoStack.size(), 2u);
}

TEST_F (ProcessorTest, EachBuiltInLoadPublishesOneFadedGraph)
{
    VondrelAudioProcessor processor;
    auto& rack = processor.rack;

    const std::function<void()> loads[] = { [&] { processor.loadBasicPatch(); },
                                            [&] { processor.loadStarterPatch(); },
                                            [&] { processor.loadEmptyRack(); } };
    for (const auto& load : loads)
    {
        const auto revision = rack.revision.load();
        const auto fades = rack.fadeRequests.load();
        load();
        // One publish per load: the revision rises by exactly one however many modules and cables
        // the load adds.
        EXPECT_EQ (rack.revision.load(), revision + 1);
        // Exactly one fade request too, after which the pending-fade flag is clear.
        EXPECT_EQ (rack.fadeRequests.load(), fades + 1);
        EXPECT_FALSE (rack.fadeOnNextPublish);
        // Edit nesting and holds are back at zero, so the load leaves nothing open.
        EXPECT_EQ (rack.editDepth, 0);
        EXPECT_EQ (rack.holdCount, 0);
    }
}

TEST_F (ProcessorTest, EmptyRackKeepsTheSizeAndTheIdCounter)
{
    VondrelAudioProcessor processor;
    auto& rack = processor.rack;
    // A non-default size and colour counter, which the empty rack must keep.
    ASSERT_TRUE (rack.setRackSize (6, 126));
    const int lastId = rack.lastId;
    rack.nextCableColour = 5;
    const auto undoSteps = rack.undoStack.size();

    processor.loadEmptyRack();

    EXPECT_EQ (rack.rows, 6);
    EXPECT_EQ (rack.width, 126);
    EXPECT_TRUE (rack.placements.empty());
    EXPECT_TRUE (rack.cables.empty());
    EXPECT_EQ (rack.lastId, lastId);
    EXPECT_EQ (rack.nextCableColour, 5);
    EXPECT_EQ (processor.getPresetName(), "Empty Rack");
    EXPECT_FALSE (isEdited (processor));
    // Loading the empty rack also records one undo step.
    EXPECT_EQ (rack.undoStack.size(), undoSteps + 1);

    processor.loadBasicPatch();
    // The basic patch brings its own size, 4 rows of width 84, replacing the 6 by 126 set above.
    EXPECT_EQ (rack.rows, 4);
    EXPECT_EQ (rack.width, 84);
    // Ids keep counting across the empty rack: the first basic module takes lastId + 1.
    EXPECT_EQ (rack.placements.front().module->id, lastId + 1);
}

// ---------------------------------------------------------------------------------------------
// Patch files

TEST_F (ProcessorTest, PatchFileNamesFollowTheirFolder)
{
    ScopedPatchFolder folder;
    // The same attributes in most cases show when the file's folder wins over them.
    const juce::String attributes = "<PATCH name=\"Attr Name\" category=\"Attr Category\"/>";

    struct Case
    {
        const char* path;
        juce::String text;
        const char* category;
        const char* name;
    };
    // Inside the patch folder the category is the file's immediate subfolder, or My Patches at its
    // top, and the name is the file name; elsewhere the attributes count, the containing folder
    // and file name fill in for a missing one, and empty attributes stay empty. A .xml file with a
    // lower-case root is read too.
    const Case cases[] = {
        { "Patches/Bass/Deep.vondpatch", attributes, "Bass", "Deep" },
        { "Patches/Top.vondpatch", attributes, "My Patches", "Top" },
        { "Patches/Bass/Sub/Deeper.vondpatch", attributes, "Sub", "Deeper" },
        { "Elsewhere/Found.vondpatch", attributes, "Attr Category", "Attr Name" },
        { "Elsewhere/Plain.vondpatch", "<PATCH/>", "Elsewhere", "Plain" },
        { "Elsewhere/Half.xml", "<patch name=\"Only Name\"/>", "Elsewhere", "Only Name" },
        { "Elsewhere/Empty.vondpatch", "<PATCH name=\"\" category=\"\"/>", "", "" },
    };

    VondrelAudioProcessor processor;
    for (const auto& c : cases)
    {
        processor.rack.removeCable (0);   // edited before the load
        const auto file = folder.write (c.path, c.text);
        EXPECT_TRUE (processor.loadPatchFile (file)) << c.path;
        EXPECT_EQ (processor.uiState["presetCategory"].toString(), c.category) << c.path;
        EXPECT_EQ (processor.getPresetName(), c.name) << c.path;
        // A successful load records the edit count, clearing the mark set just before.
        EXPECT_FALSE (isEdited (processor)) << c.path;
    }
}

TEST_F (ProcessorTest, PatchFileRebuildsTheRackAsOneUndoStep)
{
    ScopedPatchFolder folder;
    VondrelAudioProcessor processor;
    processor.loadBasicPatch();
    // Reference tree of the basic patch, taken the same way as the comparison below.
    const auto basic = processor.rack.toValueTree (true);
    const auto file = folder.write ("Elsewhere/Basic.vondpatch", processor.rack.toValueTree (false).toXmlString());

    // The empty rack first, so the file load shows as a change with its own undo step and fade.
    processor.loadEmptyRack();
    const auto undoSteps = processor.rack.undoStack.size();
    const auto fades = processor.rack.fadeRequests.load();
    ASSERT_TRUE (processor.loadPatchFile (file));

    EXPECT_EQ (processor.rack.placements.size(), (size_t) registeredCount (basicModules));
    // The rebuilt rack is equivalent to the one written to the file.
    EXPECT_TRUE (processor.rack.toValueTree (true).isEquivalentTo (basic));
    EXPECT_EQ (processor.rack.undoStack.size(), undoSteps + 1);
    EXPECT_EQ (processor.rack.fadeRequests.load(), fades + 1);
    // Outside the patch folder, with no name attribute, the name comes from the file name.
    EXPECT_EQ (processor.getPresetName(), "Basic");
    EXPECT_FALSE (isEdited (processor));
}

TEST_F (ProcessorTest, UnusablePatchFilesAreRefusedWithoutChange)
{
    ScopedPatchFolder folder;
    const auto fifo = folder.temp / "pipe.vondpatch";
    // A named pipe: opening it for reading would block until a writer appears, so it must be
    // refused as not a file.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // One byte beyond the limit, of otherwise valid text.
    const auto tooLarge = folder.temp / "Large.vondpatch";
    {
        juce::String text ("<PATCH/>");
        // Padding with spaces keeps the text valid XML while making it exactly one byte over the
        // limit.
        text = text.paddedRight (' ', (int) VondrelAudioProcessor::maxPatchFileBytes + 1);
        tooLarge.replaceWithText (text);
    }

    // Each with the reason the user is given.
    using vond::patch::Problem;
    // Each file paired with the Problem the two-argument overload must report.
    const std::pair<juce::File, Problem> cases[] = {
        { folder.write ("Rack.vondpatch", "<RACK/>"), Problem::notAPatch },
        { folder.write ("Notes.vondpatch", "just some words"), Problem::notXml },
        { folder.write ("Empty.vondpatch", ""), Problem::empty },
        { folder.temp / "Missing.vondpatch", Problem::missing },
        { folder.temp.folder, Problem::notAFile },
        { fifo, Problem::notAFile },
        { tooLarge, Problem::tooLarge },
        { juce::File ("/dev/zero"), Problem::notAFile },
        { juce::File ("/dev/null"), Problem::notAFile },
    };

    VondrelAudioProcessor processor;
    processor.rack.removeCable (0);
    const auto revision = processor.rack.revision.load();
    const auto undoSteps = processor.rack.undoStack.size();
    for (const auto& [file, expected] : cases)
    {
        auto problem = Problem::none;
        // Both overloads refuse the file; the one without a Problem argument must fail the same
        // way.
        EXPECT_FALSE (processor.loadPatchFile (file, problem)) << file.getFullPathName();
        EXPECT_EQ (problem, expected) << file.getFullPathName();
        EXPECT_FALSE (processor.loadPatchFile (file)) << file.getFullPathName();
        // A refused file leaves the name, rack revision, undo stack and edited mark as they were.
        EXPECT_EQ (processor.getPresetName(), "Starter Patch");
        EXPECT_EQ (processor.rack.revision.load(), revision);
        EXPECT_EQ (processor.rack.undoStack.size(), undoSteps);
        EXPECT_TRUE (isEdited (processor));
    }

    // At the limit it is read.
    {
        juce::String text ("<PATCH/>");
        // Exactly maxPatchFileBytes bytes is accepted, so the limit is inclusive.
        tooLarge.replaceWithText (text.paddedRight (' ', (int) VondrelAudioProcessor::maxPatchFileBytes));
    }
    EXPECT_TRUE (processor.loadPatchFile (tooLarge));
}

TEST_F (ProcessorTest, PatchFilesResolveNoExternalEntities)
{
    ScopedPatchFolder folder;
    const auto secret = folder.write ("secret.txt", "the secret");
    // An external entity naming a readable file, and an entity that refers to itself; were either
    // expanded, the name would hold the file's text or the category would grow without end.
    const auto file = folder.write ("Elsewhere/Entity.vondpatch",
                                    "<?xml version=\"1.0\"?><!DOCTYPE PATCH [<!ENTITY x SYSTEM \"" + secret.getFullPathName()
                                        + "\"><!ENTITY y \"&y;&y;\">]><PATCH name=\"&x;\" category=\"&y;\"/>");

    VondrelAudioProcessor processor;
    processor.loadPatchFile (file);
    // Only the name matters here, whether or not the load succeeds.
    EXPECT_FALSE (processor.getPresetName().contains ("secret"));
}

TEST_F (ProcessorTest, PatchFilesTheXmlParserWouldMishandleAreRefused)
{
    ScopedPatchFolder folder;
    const juce::File cases[] = {
        folder.write ("Hang.vondpatch", "<PATCH><?x?>b</PATCH>"),   // the parser would never return
        folder.write ("Overread.vondpatch", "<PATCH>&#x"),          // it would read past the end
        folder.write ("Entity.vondpatch", "<PATCH>&<p>&#x;</PATCH>"),
    };

    VondrelAudioProcessor processor;
    const auto revision = processor.rack.revision.load();
    for (const auto& file : cases)
    {
        EXPECT_FALSE (processor.loadPatchFile (file)) << file.getFileName();
        // None of these files publishes a new graph.
        EXPECT_EQ (processor.rack.revision.load(), revision);
    }
}
// Every hostile text as a patch file and as a saved state: refused without a change, or loaded
// into a rack that holds no more than fits, within bounded memory.
TEST_F (ProcessorTest, HostileFilesAndStatesAreRefusedOrRepairedWithinBoundedMemory)
{
    ScopedPatchFolder folder;
    const auto file = folder.temp / "Elsewhere/Hostile.vondpatch";
    file.getParentDirectory().createDirectory();
    VondrelAudioProcessor processor;

    // The root names passed differ: state texts may use VONDREL and PATCH, file texts only PATCH.
    for (const bool asState : { false, true })
    {
        const auto texts = test::hostileTexts (asState ? std::vector<std::string> { "VONDREL", "PATCH" }
                                                       : std::vector<std::string> { "PATCH" });
        for (const auto& t : texts)
        {
            SCOPED_TRACE ((asState ? "state: " : "patch file: ") + t.name);
            const auto revision = processor.rack.revision.load();
            // Peak resident memory before the load, to bound how much the load may add.
            const auto memoryBefore = test::peakResidentBytes();

            bool loaded = false;
            if (asState)
            {
                juce::MemoryBlock block;
                juce::MemoryOutputStream out (block, false);
                out.write ("VC2!", 4);
                // Framed like wrapXml, but from raw bytes that need not be valid UTF-8.
                out.writeInt ((int) t.bytes.size());
                out.write (t.bytes.data(), t.bytes.size());
                out.writeByte (0);
                out.flush();
                processor.setStateInformation (block.getData(), (int) block.getSize());
                // setStateInformation reports nothing, so a change of revision is taken to mean
                // the text was loaded.
                loaded = processor.rack.revision.load() != revision;
            }
            else
            {
                ASSERT_TRUE (file.replaceWithData (t.bytes.data(), t.bytes.size()));
                loaded = processor.loadPatchFile (file);
            }

            // Each text states whether it should be admitted; the outcome must match.
            EXPECT_EQ (loaded, t.admitted);
            if (! loaded)
                EXPECT_EQ (processor.rack.revision.load(), revision);
            // Even an admitted text may not place more modules than the rack can hold.
            EXPECT_LE (processor.rack.placements.size(), test::capacity (processor.rack));
            // Peak memory may grow by less than 256 MB per text.
            EXPECT_LT (test::peakResidentBytes() - memoryBefore, (int64_t) 256 * 1024 * 1024);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The basic patch played through processBlock

// Runs the processor in host blocks, the first block carrying `events`; returns the left channel.
test::Signal render (VondrelAudioProcessor& processor, size_t samples, const juce::MidiBuffer& events = {},
                     int blockSize = 512)
{
    test::Signal left;
    // One buffer reused for every block.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Reserved once, so refilling it per block does not grow it.
    midi.ensureSize (4096);
    bool first = true;
    while (left.size() < samples)
    {
        midi.clear();
        if (first)
            midi.addEvents (events, 0, blockSize, 0);
        first = false;
        processor.processBlock (buffer, midi);
        // The processor leaves the MIDI buffer empty after each block.
        EXPECT_TRUE (midi.isEmpty());
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    // Trimmed to the exact length, dropping the rest of the last block.
    left.resize (samples);
    return left;
}

juce::MidiBuffer notes (std::initializer_list<int> numbers, bool on = true)
{
    juce::MidiBuffer midi;
    for (const int note : numbers)
        midi.addEvent (on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note), 0);
    return midi;
}

// The strongest line of the spectrum lies within 2 Hz of f0 and nothing below it comes close:
// the filter leaves harmonics that make zero crossings an unreliable measure here.
void expectFundamental (const test::Signal& out, double f0)
{
    constexpr double rate = 48000.0;
    constexpr int order = 15;   // 1.46 Hz per bin
    const auto bins = test::spectrum (out, order, 4800);
    // Bin 0, the DC term, is skipped, so the search starts at 1 and the left neighbour below
    // exists.
    size_t strongest = 1;
    for (size_t k = 1; k < bins.size(); ++k)
        if (bins[k] > bins[strongest])
            strongest = k;

    // Parabolic interpolation between the neighbouring bins.
    const double a = bins[strongest - 1], b = bins[strongest], c = bins[strongest + 1];
    // Vertex of the parabola through the three bins, in bins from the strongest; equal neighbours
    // give 0.
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    // Bin to Hz: 48000 over 32768 points is 1.46 Hz per bin, so 440 Hz lies near bin 300.4.
    const double found = ((double) strongest + offset) * rate / (1 << order);
    EXPECT_NEAR (found, f0, 2.0);
    // Everything from 20 Hz to 80% of f0 must be 30 dB down, so a subharmonic cannot pass for the
    // note.
    EXPECT_LT (test::bandLevelDb (out, rate, 20.0, f0 * 0.8, order, 4800), -30.0);
}

// Fixture for audio tests: the basic patch, prepared at 48 kHz with 512-sample blocks and already
// past its load fade.
struct BasicPatchPlayed : ProcessorTest
{
    BasicPatchPlayed()
    {
        processor.loadBasicPatch();
        processor.prepareToPlay (rate, 512);
        render (processor, 4096);   // past the load's fade
    }

    static constexpr double rate = 48000.0;
    VondrelAudioProcessor processor;
};

TEST_F (ProcessorTest, StarterPatchPlaysAChord)
{
    VondrelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // The starter is loaded at construction; this render passes its fade before the chord.
    render (processor, 4096);
    // Two seconds of a four-note chord.
    const auto out = render (processor, 2 * 48000, notes ({ 48, 55, 60, 64 }));
    EXPECT_TRUE (test::allFinite (out));
    EXPECT_LE (test::peak (out), 1.0);
    EXPECT_GT (test::rms (out, 4800), 0.01);
}

TEST_F (BasicPatchPlayed, NoteA4SoundsAt440Hz)
{
    const auto out = render (processor, 48000, notes ({ 69 }));
    EXPECT_GT (test::rms (out, 4800), 0.01);
    expectFundamental (out, 440.0);
}

TEST_F (BasicPatchPlayed, SixteenNoteChordStaysFiniteAndWithinFullScale)
{
    // Four octaves of seventh chords, all sixteen notes at once.
    const auto out = render (processor, 96000, notes ({ 36, 40, 43, 47, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76, 79, 83 }));
    EXPECT_TRUE (test::allFinite (out));
    EXPECT_LE (test::peak (out), 1.0);
    EXPECT_GT (test::rms (out, 4800), 0.01);
}

TEST_F (BasicPatchPlayed, NoteOffDecaysToSilence)
{
    // Half a second of the note held, then four seconds rendered after its release.
    render (processor, 24000, notes ({ 60 }));
    const auto out = render (processor, 4 * 48000, notes ({ 60 }, false));
    EXPECT_GT (test::peak (out), 0.01);
    // The late part of the release must be below 1e-4, which is -80 dB.
    EXPECT_LT (test::peak (out, 3 * 48000), 1.0e-4);
}

TEST_F (BasicPatchPlayed, PatchLoadSoundsTheHeldKeyAgain)
{
    processor.loadEmptyRack();
    render (processor, 48000, notes ({ 69 }));   // held while the rack is empty: silence
    const auto empty = render (processor, 4800);
    // An empty rack outputs exact zeros.
    EXPECT_EQ (test::peak (empty), 0.0);

    // The key is still held, so the new patch sounds it without a new note-on; A4 is 440 Hz.
    processor.loadBasicPatch();
    const auto out = render (processor, 48000);
    EXPECT_GT (test::rms (out, 4800), 0.01);
    expectFundamental (out, 440.0);
}

TEST_F (BasicPatchPlayed, DiagnosticsCountBlocksEventsAndPeak)
{
    const auto blocks = processor.blocksProcessed.load();
    const auto events = processor.midiEventsReceived.load();
    // Reset so only the blocks below can raise the peak.
    processor.peakSinceLastLook.exchange (0.0f);

    const auto out = render (processor, 4 * 512, notes ({ 60, 64 }));
    processor.keyboardState.noteOff (1, 60, 0.0f);   // the PANIC path: queued note-offs join the block
    render (processor, 512);

    // Four blocks, then one more: five processed.
    EXPECT_EQ (processor.blocksProcessed.load(), blocks + 5);
    // Two note-ons plus the queued note-off: three events.
    EXPECT_EQ (processor.midiEventsReceived.load(), events + 3);
    EXPECT_EQ (processor.lastNumChannels.load(), 2);
    EXPECT_GT (processor.peakSinceLastLook.exchange (0.0f), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Host position

struct ContextSpy : test::FakeModule
{
    // Keeps the context of the last block, then runs the fake module as usual.
    void process (const ProcessContext& context) override
    {
        seen = context;
        test::FakeModule::process (context);
    }
    ProcessContext seen;
};

// Play head that returns a fixed position, which may be empty.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

TEST_F (ProcessorTest, HostPositionNeedsAQuarterNotePosition)
{
    juce::AudioPlayHead::PositionInfo full;
    full.setBpm (90.0);
    full.setPpqPosition (8.0);
    full.setIsPlaying (true);

    // JUCE's standalone player: playing, but neither a tempo nor a position.
    juce::AudioPlayHead::PositionInfo bare;
    bare.setIsPlaying (true);

    juce::AudioPlayHead::PositionInfo tempoOnly;
    tempoOnly.setBpm (100.0);
    tempoOnly.setIsPlaying (true);

    struct Case
    {
        const char* name;
        bool hasPlayHead;
        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        double bpm, ppq;
        bool playing, valid;
    };
    // Without a quarter-note position the context reports not playing and no valid position, at
    // position 0; a tempo the host gives still passes through, else 120 BPM applies.
    const Case cases[] = {
        { "no play head", false, {}, 120.0, 0.0, false, false },
        { "no position", true, {}, 120.0, 0.0, false, false },
        { "standalone", true, bare, 120.0, 0.0, false, false },
        { "tempo only", true, tempoOnly, 100.0, 0.0, false, false },
        { "full", true, full, 90.0, 8.0, true, true },
    };

    for (const auto& c : cases)
    {
        VondrelAudioProcessor processor;
        processor.loadEmptyRack();
        auto spy = std::make_shared<ContextSpy>();
        // The spy is the only module, so the context it sees is the one processBlock builds.
        test::placeModule (processor.rack, spy, 0, 0);
        processor.prepareToPlay (48000.0, 64);

        FixedPlayHead head;
        head.position = c.position;
        // nullptr checks the processor with no play head at all.
        processor.setPlayHead (c.hasPlayHead ? &head : nullptr);

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        EXPECT_EQ (spy->seen.bpm, c.bpm) << c.name;
        EXPECT_EQ (spy->seen.ppq, c.ppq) << c.name;
        EXPECT_EQ (spy->seen.playing, c.playing) << c.name;
        EXPECT_EQ (spy->seen.hostPositionValid, c.valid) << c.name;
    }
}

TEST_F (BasicPatchPlayed, UnusableSampleRatesLeaveTheRateInUse)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Each pass sets a usable rate first, then feeds unusable ones: NaN, zero, negatives,
    // infinities and extreme magnitudes.
    for (const double first : { 48000.0, 44100.0 })
    {
        processor.prepareToPlay (first, 512);
        for (const double rate : { nan, 0.0, -44100.0, inf, -inf, 1.0e300, 1.0e-300 })
        {
            SCOPED_TRACE (rate);
            processor.prepareToPlay (rate, 512);
            // The rate in use stays on the rack, the processor and every module.
            EXPECT_EQ (processor.rack.sampleRate, first);
            EXPECT_EQ (processor.lastSampleRate, first);
            for (const auto& p : processor.rack.placements)
                EXPECT_EQ (p.module->sampleRate, first);
        }
    }

    // After all that, an unusable rate still leaves the patch playing at the last good rate.
    processor.prepareToPlay (nan, 512);
    render (processor, 4096);
    const auto out = render (processor, 48000, notes ({ 69 }));
    EXPECT_TRUE (test::allFinite (out));
    EXPECT_GT (test::rms (out, 4800), 0.01);
}

// A SysEx message, a flood of ten thousand events and PANIC's note-offs through processBlock,
// also in the block of a faded swap: nothing on the audio thread takes or frees memory, and the
// keyboard state still follows the notes.
TEST_F (BasicPatchPlayed, SysExAndFloodsNeverTouchTheHeap)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 18);   // the host's buffer, with room for what the keyboard state adds

    // A 4000-byte SysEx message: its start and end status bytes around filler.
    std::vector<juce::uint8> sysEx (4000, 0x11);
    sysEx.front() = 0xf0;
    sysEx.back() = 0xf7;
    juce::MidiBuffer flood;
    for (int i = 0; i < 10000; ++i)
        flood.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 1, i % 128), i % 512);
    flood.addEvent (sysEx.data(), (int) sysEx.size(), 3);

    int64_t heapCalls = 0;
    const auto runBlock = [&] (const juce::MidiBuffer& events)
    {
        midi.data.clearQuick();
        midi.data.addArray (events.data);   // a copy in the reserved storage, without a sort per event
        // Counts heap calls only while processBlock runs.
        test::AllocationCounter counter;
        processor.processBlock (buffer, midi);
        heapCalls += counter.allocations() + counter.deallocations();
    };

    auto chord = notes ({ 60, 64, 67 });
    chord.addEvent (sysEx.data(), (int) sysEx.size(), 0);
    runBlock (chord);
    // The chord reaches the keyboard state despite the SysEx in the same block.
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 64));

    for (int b = 0; b < 3; ++b)
        runBlock (flood);
    processor.loadBasicPatch();   // a faded swap with the flood in its blocks
    for (int b = 0; b < 4; ++b)
        runBlock (flood);
    processor.keyboardState.allNotesOff (0);   // PANIC
    // A reset requested on the rack, for the next block to handle.
    processor.rack.resetRequested = true;
    runBlock (flood);

    // No allocation or free on the audio thread across all nine blocks.
    EXPECT_EQ (heapCalls, 0);
    // PANIC's note-offs reached the keyboard state through the flood.
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 64));
}

TEST_F (BasicPatchPlayed, ProcessBlockNeverTouchesTheHeap)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    // Storage addresses kept to show that neither buffer is reallocated.
    const auto* midiStorage = midi.data.begin();
    const auto* retriggerStorage = processor.rack.retriggerMidi.data.begin();
    auto* macro = processor.parameters.getParameter ("macro_01");
    // Sets a macro mapping on the third placed module, so the macro change below goes through a
    // mapping.
    processor.rack.setMacro (processor.rack.placements[2].module->id, 0, 0);

    int64_t heapCalls = 0;
    int blocksRun = 0;
    const auto runBlocks = [&] (int count, const juce::MidiBuffer& events)
    {
        for (int b = 0; b < count; ++b)
        {
            midi.clear();
            if (b == 0)
                midi.addEvents (events, 0, 512, 0);
            test::AllocationCounter counter;
            processor.processBlock (buffer, midi);
            heapCalls += counter.allocations() + counter.deallocations();
            ++blocksRun;
        }
    };

    runBlocks (20, notes ({ 36, 40, 43, 47, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76, 79, 83 }));
    // Host automation arriving between blocks.
    macro->setValueNotifyingHost (0.8f);
    runBlocks (5, {});
    processor.loadBasicPatch();   // a faded swap: the held chord is sent again
    runBlocks (20, {});
    for (int note = 36; note < 84; ++note)
        processor.keyboardState.noteOff (1, note, 0.0f);   // PANIC
    processor.rack.resetRequested = true;
    runBlocks (20, {});

    EXPECT_EQ (heapCalls, 0);
    // 20 + 5 + 20 + 20 blocks.
    EXPECT_EQ (blocksRun, 65);
    EXPECT_EQ (midi.data.begin(), midiStorage);
    // The retrigger buffer kept its storage, so resending the held chord after the swap did not
    // grow it.
    EXPECT_EQ (processor.rack.retriggerMidi.data.begin(), retriggerStorage);
}
} // namespace
} // namespace vond
