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
// - Inputs are fed by sources (volts per channel and sample); rows an input does not carry, and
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
// Volts on one channel of an input at one sample (counted from the start of the run).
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
    explicit ModuleRun (std::unique_ptr<Module> module, double sampleRate = 48000.0);

    // Indices of description entries by id (fail the test and give 0 when there is none).
    int param (const char* id) const;
    int input (const char* id) const;
    int output (const char* id) const;

    // Set-up; each returns the run so that calls chain.
    ModuleRun& set (const char* paramId, float value);
    ModuleRun& patch (const char* inputId, Source source, int channels = 1);
    ModuleRun& unpatch (const char* inputId);
    ModuleRun& cable (std::initializer_list<const char*> outputIds);   // only these are cabled
    ModuleRun& midi (size_t sample, const juce::MidiMessage& message);   // at that sample of the run
    // A recorded row that is not an output port (OUTPUT's `left`, say): `row` gives the module's
    // buffer after each sub-block; out (name) returns its recording.
    ModuleRun& tap (const char* name, std::function<const float* (const Module&)> row);

    // Runs `samples` more samples; the recordings grow by as much.
    ModuleRun& play (size_t samples);

    const Signal& out (const char* id, int channel = 0) const;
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
    std::vector<std::vector<Signal>> recorded;   // per output, per channel
    std::vector<int> lastChannels;
    mutable Signal silence;
    juce::MidiBuffer midiBlock;
    size_t position = 0;
};

// Heap calls (allocations and frees) made by `subBlocks` calls of the module's process on full
// sub-blocks at 48 kHz, its inputs as they stand: 0 for a module fit for the audio thread.
int64_t heapCallsProcessing (Module& module, int subBlocks);

// ---- The first form of the kit, kept while tests move over to ModuleRun ----

// One patched input: one signal per cable channel (all of the same length).
struct Feed
{
    int input = 0;
    std::vector<Signal> channels;
};

// What a run produced: per output port, per channel, one signal. A channel the port did not
// carry in some sub-block reads 0 there.
struct Recording
{
    std::vector<std::vector<Signal>> outputs;   // a channel never carried stays empty
    std::vector<int> channels;                  // per port, the channel count of the last sub-block
    Signal silence;

    const Signal& at (int port, int channel = 0) const
    {
        const auto& row = outputs[(size_t) port][(size_t) channel];
        return row.empty() ? silence : row;
    }
};

// Runs `length` samples in sub-blocks of `block` samples. Inputs not named by a feed keep
// whatever they carried before (a fresh module's are unpatched). `context` supplies the
// sample rate, culling flag and voice mask; its numSamples is set per sub-block.
Recording run (Module& module, size_t length, const std::vector<Feed>& feeds = {},
               ProcessContext context = {}, int block = maxBlock);

// The index of the parameter with that id (fails the test when there is none, and gives 0).
int paramIndex (const Module& module, const char* id);

// Sets the parameter with that id (fails the test when there is none).
void setParam (Module& module, const char* id, float value);

// A signal of `length` samples at `value`.
Signal constant (size_t length, float value);

// `parts` one after the other.
Signal concat (const std::vector<Signal>& parts);
} // namespace vond::test
