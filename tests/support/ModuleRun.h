#pragma once
// The module test kit: drives one module the way the audio engine and a host do, and records
// what it writes.
//
//     ModuleRun run (ModuleType::vcf);
//     run.set ("cutoff", 500.0f).patch ("in", source::sine (100.0, 5.0f)).cable ({ "lp" });
//     run.play (48000);
//     EXPECT_NEAR (rms (run.out ("lp"), 24000), ...);
//
// - Parameters, inputs and outputs are addressed by their description ids; an unknown id fails
//   the test.
// - Inputs are fed by sources (volts per channel and sample of the run) or by recorded signals
//   (which play from the sample at which they are patched); rows an input does not carry, and
//   the samples past a sub-block's end, hold `poison` (NaN), so a module that reads them shows it.
// - Every output is cabled (`OutputPort::connected`) unless `cable` names the cabled ones.
// - Time runs in host blocks of `hostBlock` samples, each cut into sub-blocks of `subBlock`: the
//   context's `start` counts within the host block, `blockSamples` gives its length, MIDI events
//   land at their place in it, and while `host.playing` the position `host.ppq` moves on by the
//   tempo after each host block, as a host's transport does.
// - Everything recorded runs from the first sample of the first `play`: out (id, channel)[i] is
//   sample i. A channel an output did not carry in some sub-block reads 0 there.

#include "engine/Module.h"
#include "support/Signal.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace vond::test
{
// Volts on one channel of an input at one sample of the run (counted from its start).
using Source = std::function<float (int channel, size_t sample)>;

namespace source
{
Source dc (float volts);
Source sine (double hz, float volts, double sampleRate = 48000.0);
// `volts` on the samples of each [from, to) span, 0 V elsewhere.
Source gate (std::vector<std::pair<size_t, size_t>> highSpans, float volts = 10.0f);
// A trigger of `width` samples every `period` samples, the first at sample `first`.
Source pulses (size_t period, size_t width = 48, float volts = 10.0f, size_t first = 0);
// The same recorded signal on every channel (0 V past its end).
Source signal (Signal s);
// One recorded signal per channel (0 V past the end, and on channels it has no signal for).
Source perChannel (std::vector<Signal> channels);
// Uniform white noise within +-volts from a seed of its own; every channel differs.
Source noise (float volts, int64_t seed = 1);
} // namespace source

class ModuleRun
{
public:
    explicit ModuleRun (const juce::String& type, double sampleRate = 48000.0);
    // prepare: false leaves the module as the factory made it (to check what it does unprepared).
    explicit ModuleRun (std::unique_ptr<Module> module, double sampleRate = 48000.0, bool prepare = true);

    // Indices of description entries by id (fail the test and give 0 when there is none).
    int param (const char* id) const;
    int input (const char* id) const;
    int output (const char* id) const;

    // Set-up; each returns the run so that calls chain.
    ModuleRun& set (const char* paramId, float value);
    ModuleRun& patch (const char* inputId, Source source, int channels = 1);
    // One signal per channel, played from the present sample on (0 V past their end).
    ModuleRun& patch (const char* inputId, std::vector<Signal> channels);
    ModuleRun& unpatch (const char* inputId);
    ModuleRun& cable (std::initializer_list<const char*> outputIds);   // only these are cabled
    ModuleRun& midi (size_t sample, const juce::MidiMessage& message);   // at that sample of the run
    // At `position` of the next host block as the host hands it over, even outside the block
    // (hosts send negative and late positions; the module must place them).
    ModuleRun& midiInNextBlock (int position, const juce::MidiMessage& message);
    // A recorded row that is not an output port (OUTPUT's `left`, say): `row` gives the module's
    // buffer after each sub-block; out (name) returns its recording.
    ModuleRun& tap (const char* name, std::function<const float* (const Module&)> row);

    // Runs `samples` more samples; the recordings grow by as much.
    ModuleRun& play (size_t samples);

    const Signal& out (const char* id, int channel = 0) const;
    Signal out (const char* id, int channel, size_t from) const;   // from sample `from` on
    int channels (const char* outputId) const;   // carried in the last sub-block
    float display (int slot) const;
    size_t now() const { return position; }

    std::unique_ptr<Module> module;

    // What the host and the engine hand the module: sampleRate, bpm, ppq (at the start of the
    // next host block), playing, hostPositionValid, voiceCulling and activeVoices are used as
    // they stand; start, numSamples, blockSamples and midi are set per sub-block.
    ProcessContext host;
    int hostBlock = 512;
    int subBlock = maxBlock;
    bool tellBlockLength = true;   // blockSamples = the host block's length, or 0 (unknown)
    bool passMidi = true;          // false: ProcessContext::midi is null
    float poison = std::numeric_limits<float>::quiet_NaN();

    // Called around every sub-block with its context (after the inputs are filled / after the
    // outputs are recorded): for parameter moves or checks at an exact time.
    std::function<void (ModuleRun&, const ProcessContext&)> beforeSubBlock, afterSubBlock;

private:
    struct Patched
    {
        Source source;
        int channels = 0;   // 0: unpatched
    };
    struct Tap
    {
        juce::String name;
        std::function<const float* (const Module&)> row;
        Signal recorded;
    };
    struct Event
    {
        size_t sample;
        juce::MidiMessage message;
    };

    void runSubBlock (const ProcessContext& context);
    void fillInputs (int n);
    void record (int n);

    std::vector<Patched> patched;   // per input
    std::vector<Tap> taps;
    std::vector<Event> events;
    std::vector<std::pair<int, juce::MidiMessage>> nextBlockEvents;
    std::vector<std::vector<Signal>> recorded;   // per output, per channel
    std::vector<int> lastChannels;
    mutable Signal silence;
    juce::MidiBuffer midiBlock;
    size_t position = 0;
};

// Heap calls (allocations and frees) made by `subBlocks` calls of the module's process on full
// sub-blocks at 48 kHz, its inputs as they stand: 0 for a module fit for the audio thread.
int64_t heapCallsProcessing (Module& module, int subBlocks);

// The index of the parameter with that id (fails the test when there is none, and gives 0): for
// modules a rack owns, which a ModuleRun cannot take over.
int paramIndex (const Module& module, const char* id);

// A signal of `length` samples at `value`.
Signal constant (size_t length, float value);

// `parts` one after the other.
Signal concat (const std::vector<Signal>& parts);
} // namespace vond::test
