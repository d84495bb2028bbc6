#pragma once
// The base of every module type: its description, id, macro links, port buffers, display
// values and parameter values. Module classes are private to their source files and are made
// only through the registry.

#include "engine/ModuleSpec.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vond
{
constexpr int maxChannels = 16;   // voices per cable
constexpr int maxBlock = 32;      // samples per process call
constexpr int macroCount = 64;
constexpr int displayValueCount = 40;

struct OutputPort
{
    float data[maxChannels][maxBlock] {};
    int32_t channels = 1;
    bool connected = false;

    // Bit v: voice v's row holds all 32 samples exactly as after the module's previous process
    // call, so the engine need not copy it to the inputs that already hold it. A module that does
    // not keep track leaves this at 0; one that does clears it at the start of every call and
    // sets bits only for rows it leaves alone (see silenceRows).
    uint32_t steadyRows = 0;
    uint32_t silentRows = 0;   // the module's own: rows silenceRows cleared in its last call
};

struct InputPort
{
    float data[maxChannels][maxBlock] {};
    int32_t channels = 0;                          // 0: nothing patched in
    const OutputPort* source = nullptr;            // the engine's, not the module's
    const OutputPort* previousSource = nullptr;
    int32_t fadeRemaining = 0;

    // The engine's: rows holding a full copy of the source's row; of those, the ones it left
    // alone in this sub-block because the source's row did not change, and the ones that hold
    // silence because the source silenced them (bit v for voice v).
    uint32_t copiedRows = 0;
    uint32_t steadyRows = 0;
    uint32_t silentRows = 0;
};

struct ProcessContext
{
    double sampleRate = 48000.0;
    const juce::MidiBuffer* midi = nullptr;   // positions relative to the host block
    int32_t start = 0;                        // offset of this sub-block in the host block
    int32_t numSamples = 0;                   // 1..32
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
    bool hostPositionValid = false;
    bool voiceCulling = false;
    uint32_t activeVoices = 0;
    int32_t blockSamples = 0;                 // length of the host block; 0 when the caller does not say
};

// 32 zero samples for voices an input does not carry.
const float* silentBuffer();

// The process-wide seed source: a module that draws random numbers takes its seed once.
extern std::atomic<uint64_t> seedCounter;
uint64_t takeSeed();

class Module
{
public:
    explicit Module (const ModuleSpec& spec);
    virtual ~Module() = default;

    virtual void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    virtual void process (const ProcessContext& context) = 0;
    virtual void releaseNotes() {}
    virtual uint32_t activeVoices() const { return 0; }
    virtual void saveState (juce::ValueTree& moduleTree, bool snapshot) const { juce::ignoreUnused (moduleTree, snapshot); }
    virtual void loadState (const juce::ValueTree& moduleTree) { juce::ignoreUnused (moduleTree); }
    virtual juce::String getDisplayText (int param) const { juce::ignoreUnused (param); return {}; }
    virtual void paramEdited (int param) { juce::ignoreUnused (param); }
    virtual juce::String fileWildcard() const { return {}; }
    virtual bool loadFile (const juce::File& file, juce::String& error) { juce::ignoreUnused (file, error); return false; }
    virtual void runAction (int action, int option, juce::Random& random) { juce::ignoreUnused (action, option, random); }

    // NaN becomes the default; the value is snapped and clamped by the range, then stored.
    void setParam (int index, float value);
    float getParamNormalised (int index) const;
    void setParamNormalised (int index, float normalised);

    // The current plain value of a parameter, for process().
    float param (int index) const { return paramValues[(size_t) index].load (std::memory_order_relaxed); }

    const ModuleSpec& spec;
    int32_t id = 0;
    std::vector<int32_t> macroForParam;
    std::vector<InputPort> inputs;
    std::vector<OutputPort> outputs;
    std::array<std::atomic<float>, displayValueCount> displayValues {};
    double sampleRate = 48000.0;
    std::unique_ptr<std::atomic<float>[]> paramValues;
    std::unique_ptr<std::atomic<int32_t>[]> outputChannels;

    JUCE_DECLARE_NON_COPYABLE (Module)
};

// Rows a module keeps track of for the engine (OutputPort::steadyRows): call startRows on each
// output at the start of process; then silenceRows with the voices that are silent in this call.
// A row silenced in the previous call too is not written again and counts as steady.
inline uint32_t startRows (OutputPort& out)
{
    const uint32_t wasSilent = out.silentRows;
    out.silentRows = out.steadyRows = 0;
    return wasSilent;
}

// Silences every voice whose bit is set in `voices`, at the cost of those not yet silent.
inline void silenceRows (OutputPort& out, uint32_t voices, uint32_t wasSilent)
{
    out.steadyRows |= voices & wasSilent;
    for (uint32_t rows = voices & ~wasSilent; rows != 0; rows &= rows - 1)
    {
        float* row = out.data[__builtin_ctz (rows)];
        std::fill (row, row + maxBlock, 0.0f);
    }
    out.silentRows |= voices;
}

// Whether the row voice v reads of an input holds what it held in the previous sub-block
// (InputPort::steadyRows); an unpatched input's silent row always does.
inline bool rowSteady (const InputPort& in, int voice)
{
    if (in.channels == 1)
        return (in.steadyRows & 1u) != 0;
    return voice >= in.channels || ((in.steadyRows >> voice) & 1u) != 0;
}

// The row voice v reads of an input: every voice reads row 0 of a single-channel cable; beyond a
// polyphonic cable's channels, and on an unpatched input, a voice reads the shared silent row.
// Rows an input does not carry hold whatever an earlier cable left there: read them only
// through here.
inline const float* inputRow (const InputPort& in, int voice)
{
    if (in.channels == 1)
        return in.data[0];
    return voice < in.channels ? in.data[voice] : silentBuffer();
}
} // namespace vond
