#include "engine/PluginProcessor.h"
#include "app/PluginEditor.h"
#include "app/Presets.h"
#include "app/Updates.h"
#include "engine/FileNames.h"
#include "engine/MidiReserve.h"
#include "engine/TextReading.h"
#include "engine/TextWriting.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout macroParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < vond::macroCount; ++i)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { VondrelAudioProcessor::macroId (i), 1 },
                                                                 "Macro " + juce::String (i + 1),
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f),
                                                                 0.0f));
    return layout;
}

// What the keyboard state acts on: note-on, note-off and all-notes-off.
bool isKeyboardMessage (const juce::uint8* data, int numBytes)
{
    const auto kind = numBytes == 3 ? data[0] & 0xf0 : 0;
    return kind == 0x80 || kind == 0x90 || (kind == 0xb0 && data[1] == 123);
}

// The keys of the UI tree that a state restores: the editor's view settings and the preset's
// name, category and edited mark.
constexpr const char* uiKeys[] = { "width", "height", "zoom", "cableOpacity", "cableSlack", "hoverHelp",
                                   "presetName", "presetCategory", "presetEdited" };
} // namespace

VondrelAudioProcessor::VondrelAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VONDREL", macroParameters())
{
    for (int i = 0; i < vond::macroCount; ++i)
        macroValues[(size_t) i] = parameters.getRawParameterValue (macroId (i));

    keyboardMidi.ensureSize (keyboardMidiBytes);

    loadStarterPatch();
    rack.clearHistory();   // the starter patch is where the history starts, not a step of it
}

VondrelAudioProcessor::~VondrelAudioProcessor() = default;

juce::String VondrelAudioProcessor::macroId (int index)
{
    return "macro_" + juce::String (index + 1).paddedLeft ('0', 2);
}

//==============================================================================
void VondrelAudioProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    // A rate no device runs at (not a number, 0, negative, infinite or absurdly high) would turn
    // every filter, envelope and fade into NaN or make them never move: the rate in use stays,
    // 48000 Hz at first.
    if (! (sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
        sampleRate = rack.sampleRate;

    lastSampleRate = sampleRate;
    lastBlockSize = blockSize;

    {
        const juce::ScopedLock hold (rack.lock);
        rack.sampleRate = sampleRate;
        rack.retriggerMidi.ensureSize (vond::Rack::retriggerMidiBytes);
        std::memset (rack.heldNotes, 0, sizeof (rack.heldNotes));

        for (const auto& p : rack.placements)
        {
            p.module->prepare (sampleRate);
            p.module->releaseNotes();
        }
    }

    keyboardState.reset();
}

void VondrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Denormals are flushed to zero inside Rack::process, for the whole of the engine's work.
    const int n = buffer.getNumSamples();

    // The keyboard state follows the block's note messages, and the events the user interface
    // queued in it (PANIC's note-offs) join the block, placed by the state within its n samples.
    // It sees note messages only, copied into storage reserved up front: JUCE turns every event
    // it is handed into a MidiMessage, which allocates for one longer than 8 bytes (SysEx). The
    // copies all sit at one position no injected event can have, so the two can be told apart.
    constexpr int copied = std::numeric_limits<int>::min();
    keyboardMidi.clear();
    for (const auto event : midi)
        if (isKeyboardMessage (event.data, event.numBytes))
            vond::addWithinReserve (keyboardMidi, keyboardMidiBytes, event.data, event.numBytes, copied);

    keyboardState.processNextMidiBuffer (keyboardMidi, 0, n, true);
    for (const auto event : keyboardMidi)
        if (event.samplePosition != copied)
            midi.addEvent (event.data, event.numBytes, event.samplePosition);

    vond::Rack::HostBlock block;
    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            block.bpm = position->getBpm().orFallback (120.0);

            // A position without quarter notes is no position to follow: JUCE 7's standalone
            // player reports one (playing, no tempo), and the sequencer and clock must then run
            // on their own clock rather than sit at beat 0 of a transport that never moves.
            if (const auto ppq = position->getPpqPosition())
            {
                block.ppq = *ppq;
                block.playing = position->getIsPlaying();
                block.positionValid = true;
            }
        }
    }

    buffer.clear();

    block.channels = buffer.getArrayOfWritePointers();
    block.numChannels = buffer.getNumChannels();
    block.numSamples = n;
    block.midi = &midi;
    block.macroValues = macroValues.data();
    rack.process (block);

    blocksProcessed.fetch_add (1);
    lastNumChannels.store (buffer.getNumChannels());
    midiEventsReceived.fetch_add (midi.getNumEvents());

    const float peak = buffer.getNumChannels() > 0 ? buffer.getMagnitude (0, 0, n) : 0.0f;
    if (peak > peakSinceLastLook.load())
        peakSinceLastLook.store (peak);

    midi.clear();
}

juce::AudioProcessorEditor* VondrelAudioProcessor::createEditor()
{
    return new VondrelAudioProcessorEditor (*this);
}

bool VondrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;

    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
int32_t VondrelAudioProcessor::editCount() const
{
    return rack.revision.load() + rack.valueEdits.load();
}

void VondrelAudioProcessor::setPresetInfo (const juce::String& category, const juce::String& name)
{
    // Both often come from file and folder names, whose bytes need not be valid text, or from a
    // patch file's attributes, of any length.
    uiState.setProperty ("presetCategory", vond::text::validName (category), nullptr);
    uiState.setProperty ("presetName", vond::text::validName (name), nullptr);
    savedEditCount = editCount();
}

juce::String VondrelAudioProcessor::getPresetName() const
{
    return uiState.getProperty ("presetName", "Starter Patch").toString();
}

void VondrelAudioProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    auto state = parameters.copyState();   // holds the parameters' current values
    state.removeChild (state.getChildWithName ("PATCH"), nullptr);
    state.removeChild (state.getChildWithName ("UI"), nullptr);

    state.appendChild (rack.toValueTree (false), nullptr);

    auto ui = uiState.createCopy();
    ui.setProperty ("presetEdited", editCount() != savedEditCount, nullptr);
    state.appendChild (ui, nullptr);

    if (const auto xml = state.createXml())
        vond::text::copyXmlToBinary (*xml, dest);
}

void VondrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A state may come from anywhere (a host session, a file shared online): it is read like a
    // patch file, through the same guard and size limit.
    const auto xml = vond::text::parseBinaryXml (data, (size_t) std::max (sizeInBytes, 0), maxPatchFileBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("VONDREL"))
        return;

    // Only what the program keeps is restored: each macro's value once, the rack and the UI
    // tree's keys, each value a name's length at most. Anything else a state holds (another
    // program's, or a hand-made one's) would be written back with every later state, and could
    // take it past the limits of its reader.
    const auto restored = juce::ValueTree::fromXml (*xml);
    const auto patch = restored.getChildWithName ("PATCH");
    const auto ui = restored.getChildWithName ("UI");

    // The state keeps its own tree type, so a later save still writes a "VONDREL" root.
    juce::ValueTree paramState (parameters.state.getType());
    for (int i = 0; i < vond::macroCount; ++i)
    {
        const auto param = restored.getChildWithProperty ("id", macroId (i));
        if (param.hasType ("PARAM") && param.hasProperty ("value"))
            paramState.appendChild (juce::ValueTree ("PARAM", { { "id", macroId (i) }, { "value", (double) param["value"] } }), nullptr);
    }
    parameters.replaceState (paramState);

    if (ui.isValid())
    {
        uiState.removeAllProperties (nullptr);
        for (const char* key : uiKeys)
            if (ui.hasProperty (key))
                uiState.setProperty (key, vond::text::validName (ui[key].toString()), nullptr);
    }

    if (patch.isValid())
    {
        rack.fromValueTree (patch);
        rack.clearHistory();

        const bool edited = ui.isValid() && (bool) ui.getProperty ("presetEdited", false);
        savedEditCount = edited ? editCount() - 1 : editCount();
    }
}

//==============================================================================
void VondrelAudioProcessor::loadStarterPatch()
{
    rack.loadShowcasePatch();
    setPresetInfo ({}, "Starter Patch");
}

void VondrelAudioProcessor::loadBasicPatch()
{
    rack.loadBasicPatch();
    setPresetInfo ({}, "Basic Polysynth");
}

void VondrelAudioProcessor::loadEmptyRack()
{
    {
        vond::Rack::ScopedEdit edit (rack);
        rack.placements.clear();
        rack.cables.clear();
        rack.fadeOnNextPublish = true;
        rack.changed();
    }
    setPresetInfo ({}, "Empty Rack");
}

bool VondrelAudioProcessor::loadPatchFile (const juce::File& file)
{
    vond::patch::Problem ignored;
    return loadPatchFile (file, ignored);
}

bool VondrelAudioProcessor::loadPatchFile (const juce::File& file, vond::patch::Problem& problem)
{
    // Only a regular file of at most maxPatchFileBytes, parsed from memory through the text guard
    // (engine/TextReading.h): the parser has no file to resolve external entities against.
    const auto root = vond::patch::readRoot (file, maxPatchFileBytes, problem);
    if (root == nullptr)
        return false;

    rack.fromValueTree (juce::ValueTree::fromXml (*root));

    // Names from the path's bytes: JUCE's own path functions misread names that are no UTF-8.
    const auto folder = vond::presets::patchFolder();
    const auto holder = vond::text::parentFolder (file);
    juce::String category, name;
    if (vond::text::isInside (file, folder))
    {
        category = holder.getFullPathName().equalsIgnoreCase (folder.getFullPathName()) ? "My Patches"
                                                                                         : vond::text::fileName (holder);
        name = vond::text::fileNameWithoutExtension (file);
    }
    else
    {
        category = root->getStringAttribute ("category", vond::text::fileName (holder));
        name = root->getStringAttribute ("name", vond::text::fileNameWithoutExtension (file));
    }

    setPresetInfo (category, name);
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VondrelAudioProcessor();
}
