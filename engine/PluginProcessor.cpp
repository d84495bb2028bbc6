#include "engine/PluginProcessor.h"
#include "app/PluginEditor.h"
#include "app/Presets.h"
#include "engine/PatchReading.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The whole of a patch file as text, or nothing. Only a regular file of at most maxBytes is
// read: device files, pipes and sockets are refused before a byte is read, and the file is
// checked through the descriptor that reads it, so it cannot be swapped in between.
std::optional<juce::String> readPatchText (const juce::File& file, int64_t maxBytes)
{
    if (! file.existsAsFile())
        return std::nullopt;

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::String> text;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes)
    {
        // Room for the size fstat gave and one byte more, so a file that grew since is refused.
        const auto size = (size_t) info.st_size;
        juce::MemoryBlock data;
        data.setSize (size + 1);
        size_t got = 0;
        for (;;)
        {
            const auto n = ::read (fd, static_cast<char*> (data.getData()) + got, data.getSize() - got);
            if (n > 0)
                got += (size_t) n;
            if (n == 0 || got == data.getSize())
                break;
            if (n < 0 && errno != EINTR)
            {
                got = data.getSize();   // a read error: refuse the file
                break;
            }
        }

        if (got <= size)
            text = juce::String::createStringFromData (data.getData(), (int) got);
    }

    ::close (fd);
    return text;
}
} // namespace

VondrelAudioProcessor::VondrelAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VONDREL", macroParameters())
{
    for (int i = 0; i < vond::macroCount; ++i)
        macroValues[(size_t) i] = parameters.getRawParameterValue (macroId (i));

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
    lastSampleRate = sampleRate;
    lastBlockSize = blockSize;

    {
        const juce::ScopedLock hold (rack.lock);
        rack.sampleRate = sampleRate;
        rack.retriggerMidi.ensureSize (32768);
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

    // The user interface's queued note-offs (PANIC) join the block here.
    keyboardState.processNextMidiBuffer (midi, 0, n, true);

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
    uiState.setProperty ("presetCategory", category, nullptr);
    uiState.setProperty ("presetName", name, nullptr);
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
        copyXmlToBinary (*xml, dest);
}

void VondrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // getXmlFromBinary checks the size, the "VC2!" magic and a stored length of at least 1, and
    // parses no more text than the block holds.
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("VONDREL"))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    const auto patch = restored.getChildWithName ("PATCH");
    const auto ui = restored.getChildWithName ("UI");
    restored.removeChild (patch, nullptr);
    restored.removeChild (ui, nullptr);

    // The state keeps its own tree type, so a later save still writes a "VONDREL" root.
    juce::ValueTree paramState (parameters.state.getType());
    paramState.copyPropertiesAndChildrenFrom (restored, nullptr);
    parameters.replaceState (paramState);

    if (ui.isValid())
        uiState.copyPropertiesFrom (ui, nullptr);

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
    // Parsed from the text in memory: the parser has no file to resolve external entities against.
    const auto text = readPatchText (file, maxPatchFileBytes);
    if (! text)
        return false;

    // Through the patch text guard: JUCE's parser hangs or reads past the end on some broken text.
    const auto root = vond::patch::parseXmlText (*text);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PATCH"))
        return false;

    rack.fromValueTree (juce::ValueTree::fromXml (*root));

    const auto folder = vond::presets::patchFolder();
    const auto holder = file.getParentDirectory();
    juce::String category, name;
    if (file.isAChildOf (folder))
    {
        category = holder.getFullPathName().equalsIgnoreCase (folder.getFullPathName()) ? "My Patches"
                                                                                         : holder.getFileName();
        name = file.getFileNameWithoutExtension();
    }
    else
    {
        category = root->getStringAttribute ("category", holder.getFileName());
        name = root->getStringAttribute ("name", file.getFileNameWithoutExtension());
    }

    setPresetInfo (category, name);
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VondrelAudioProcessor();
}
