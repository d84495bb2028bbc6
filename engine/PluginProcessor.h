#pragma once
// The plug-in processor that the standalone shell runs: it owns the rack, the "UI" tree with the
// preset name and the editor's view settings, the 64 macro parameters the host sees and the
// keyboard state through which the user interface injects note-offs. It runs the audio engine
// per host block, saves and restores its whole state as binary XML and loads the built-in
// patches and patch files.
//
// Everything runs on the message thread except processBlock, which takes no lock of its own and
// allocates nothing; it meets the rest of the program only through atomics.

#include "engine/PatchFileReading.h"
#include "engine/Rack.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vond::updates
{
class Checker;   // the update check the editor runs (app/Updates.h); one for every processor
}

class VondrelAudioProcessor : public juce::AudioProcessor
{
public:
    VondrelAudioProcessor();
    ~VondrelAudioProcessor() override;

    const juce::String getName() const override { return "Vondrel"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // "macro_01" .. "macro_64" for index 0..63.
    static juce::String macroId (int index);

    // Names the current patch (both made valid text) and marks it unedited.
    void setPresetInfo (const juce::String& category, const juce::String& name);
    juce::String getPresetName() const;

    // rack.revision + rack.valueEdits: the patch counts as edited while this differs from
    // savedEditCount.
    int32_t editCount() const;

    // The built-in patches and patch files; each load is one undoable edit with a faded swap.
    // A patch file that does not load leaves the rack and the preset as they were; problem then
    // says why, for the user.
    void loadStarterPatch();
    void loadBasicPatch();
    void loadEmptyRack();
    bool loadPatchFile (const juce::File& file);
    bool loadPatchFile (const juce::File& file, vond::patch::Problem& problem);

    // prepareToPlay keeps the rate in use when given one outside these (Hz).
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 1.0e6;

    // Patch files larger than this are not read (bytes); neither are larger states.
    static constexpr int64_t maxPatchFileBytes = vond::patch::maxFileBytes;

    // The preset's name and category and the editor's view settings; a state restores only the
    // keys listed in PluginProcessor.cpp (uiKeys): a new key is added there.
    juce::ValueTree uiState { "UI" };
    vond::Rack rack;
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    juce::SharedResourcePointer<vond::updates::Checker> updateChecker;

    // Diagnostics: written by the audio thread (the first two by prepareToPlay), read by the editor
    double lastSampleRate = 0.0;
    int32_t lastBlockSize = 0;
    std::atomic<int64_t> blocksProcessed { 0 };
    std::atomic<int64_t> midiEventsReceived { 0 };
    std::atomic<int32_t> lastNumChannels { 0 };
    std::atomic<float> peakSinceLastLook { 0.0f };   // the editor takes it with exchange (0)

    int32_t savedEditCount = 0;

    // The macro parameters' value storage, read by the audio thread every block; null reads 0.
    std::array<std::atomic<float>*, vond::macroCount> macroValues {};

private:
    // The block's note messages on their way into keyboardState, then the events it injects
    // (audio thread; reserved at construction: PANIC's 16 x 128 note-offs take 18432 bytes).
    static constexpr int keyboardMidiBytes = 32768;
    juce::MidiBuffer keyboardMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VondrelAudioProcessor)
};
