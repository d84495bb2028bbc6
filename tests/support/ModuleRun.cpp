/*
 * Builds the sources that feed inputs and drives one module the way a host and the engine do,
 * recording what it writes. Each source is a function of channel and run sample; only noise keeps
 * state, a cache of its draws. A ModuleRun holds a patch per input, pending MIDI, recordings per
 * output and channel, and taps. play cuts the samples into host blocks and gathers each block's
 * MIDI. For each sub-block it then fills the inputs, calls process, records outputs and taps, and
 * moves the position on. Set-up calls may come between plays, since patched signals and taps start
 * from the position at which they are added.
 */
#include "support/ModuleRun.h"

#include "engine/Registry.h"
#include "engine/dsp/RandomBits.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vond::test
{
namespace source
{
Source dc (float volts)
{
    return [volts] (int, size_t) { return volts; };
}

// The phase comes from the run sample alone, so the wave runs on without a break across blocks:
// 100 Hz at 48 kHz repeats every 480 samples.
Source sine (double hz, float volts, double sampleRate)
{
    return [=] (int, size_t i)
    { return volts * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / sampleRate); };
}

// Spans may overlap or come in any order; a sample is high when any span holds it, so { 10, 20 }
// makes samples 10..19 high.
Source gate (std::vector<std::pair<size_t, size_t>> highSpans, float volts)
{
    return [spans = std::move (highSpans), volts] (int, size_t i)
    {
        for (const auto& [from, to] : spans)
            if (i >= from && i < to)
                return volts;
        return 0.0f;
    };
}

Source pulses (size_t period, size_t width, float volts, size_t first)
{
    // Nothing fires before `first`; with period 100, width 48 and first 10, samples 10..57 and
    // 110..157 are high.
    return [=] (int, size_t i) { return i >= first && (i - first) % period < width ? volts : 0.0f; };
}

Source signal (Signal s)
{
    // The channel is ignored, so every channel plays the same signal.
    return [s = std::move (s)] (int, size_t i) { return i < s.size() ? s[i] : 0.0f; };
}

Source perChannel (std::vector<Signal> channels)
{
    return [c = std::move (channels)] (int channel, size_t i)
    {
        // A negative channel turns into a huge size_t here and so reads 0 V.
        const auto k = (size_t) channel;
        return k < c.size() && i < c[k].size() ? c[k][i] : 0.0f;
    };
}

Source noise (float volts, int64_t seed)
{
    // Drawn ahead in blocks per channel so that a sample's value does not depend on the order
    // of the calls.
    struct Stream
    {
        int64_t state;
        Signal values;
    };
    // The cache sits behind a shared_ptr, so every copy of the returned Source shares the same
    // drawn values.
    auto streams = std::make_shared<std::vector<Stream>>();
    return [=] (int channel, size_t i)
    {
        // Each channel's stream is seeded from the seed and its channel index, so channels differ
        // while the same seed repeats the same noise.
        while (streams->size() <= (size_t) channel)
            streams->push_back ({ seed * 1000003 + (int64_t) streams->size() * 7919, {} });
        auto& stream = (*streams)[(size_t) channel];
        // Values are drawn in sample order up to i, so asking for sample 500 first draws 0..500,
        // and later asks for earlier samples return what was already drawn.
        while (stream.values.size() <= i)
            stream.values.push_back (volts * (2.0f * nextRandomFloat (stream.state) - 1.0f));
        return stream.values[i];
    };
}
} // namespace source

namespace
{
// An unknown id is a non-fatal test failure; returning 0 lets the test go on with the first entry
// rather than stop.
template <typename Items>
int indexOrFail (const Module& module, const Items& items, const char* what, const char* id)
{
    const int index = indexOfId (items, id);
    if (index < 0)
        ADD_FAILURE() << module.spec.type << " has no " << what << " \"" << id << "\"";
    return std::max (index, 0);
}
} // namespace

ModuleRun::ModuleRun (const juce::String& type, double sampleRate)
    : ModuleRun (createModule (type), sampleRate)
{
}

ModuleRun::ModuleRun (std::unique_ptr<Module> m, double sampleRate, bool prepare)
    : module (std::move (m))
{
    // A null module records a failure and leaves patched, recorded and lastChannels empty.
    if (module == nullptr)
    {
        ADD_FAILURE() << "no module to run";
        return;
    }
    host.sampleRate = sampleRate;
    if (prepare)
        module->prepare (sampleRate);
    // Every input starts unpatched, with no source and channels 0.
    patched.resize (module->inputs.size());
    // Each output gets maxChannels rows that stay empty until it first carries that channel; out
    // reads an empty row as silence.
    recorded.assign (module->outputs.size(), std::vector<Signal> ((size_t) maxChannels));
    lastChannels.assign (module->outputs.size(), 0);
    for (auto& out : module->outputs)
        out.connected = true;
}

int ModuleRun::param (const char* id) const { return indexOrFail (*module, module->spec.params, "parameter", id); }
int ModuleRun::input (const char* id) const { return indexOrFail (*module, module->spec.inputs, "input", id); }
int ModuleRun::output (const char* id) const { return indexOrFail (*module, module->spec.outputs, "output", id); }

ModuleRun& ModuleRun::set (const char* paramId, float value)
{
    module->setParam (param (paramId), value);
    return *this;
}

ModuleRun& ModuleRun::patch (const char* inputId, Source source, int channels)
{
    auto& p = patched[(size_t) input (inputId)];
    p.source = std::move (source);
    // A count below 1 becomes 1 and one above maxChannels becomes maxChannels.
    p.channels = std::clamp (channels, 1, maxChannels);
    return *this;
}

ModuleRun& ModuleRun::patch (const char* inputId, std::vector<Signal> channels)
{
    const int count = (int) channels.size();
    // An empty list unpatches rather than patching zero channels.
    if (count == 0)
        return unpatch (inputId);
    // The present position is captured so the signals start where they are patched: patched at
    // sample 1000, sample 1000 plays their index 0 and earlier samples read 0 V.
    return patch (inputId, [from = position, play = source::perChannel (std::move (channels))] (int c, size_t i)
                  { return i < from ? 0.0f : play (c, i - from); }, count);
}

ModuleRun& ModuleRun::unpatch (const char* inputId)
{
    // Resetting to a default Patched gives channels 0 and no source.
    patched[(size_t) input (inputId)] = {};
    return *this;
}

ModuleRun& ModuleRun::cable (std::initializer_list<const char*> outputIds)
{
    // Every output is first uncabled, so only the named ones end up cabled; an unknown id fails
    // the test and cables output 0.
    for (auto& out : module->outputs)
        out.connected = false;
    for (const char* id : outputIds)
        module->outputs[(size_t) output (id)].connected = true;
    return *this;
}

ModuleRun& ModuleRun::midi (size_t sample, const juce::MidiMessage& message)
{
    events.push_back ({ sample, message });
    // The stable sort keeps events at one sample in the order they were added, and play needs the
    // list sorted to take a leading run of events per host block.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });
    return *this;
}

ModuleRun& ModuleRun::midiInNextBlock (int position, const juce::MidiMessage& message)
{
    // The position is kept as given, without clamping, and handed on as is in the next host block.
    nextBlockEvents.emplace_back (position, message);
    return *this;
}

ModuleRun& ModuleRun::tap (const char* name, std::function<const float* (const Module&)> row)
{
    // The recording starts with `position` zeros, so index i of a tap is sample i of the run, as
    // for the outputs.
    taps.push_back ({ name, std::move (row), Signal (position, 0.0f) });
    return *this;
}

ModuleRun& ModuleRun::play (size_t samples)
{
    const size_t end = position + samples;
    while (position < end)
    {
        // A hostBlock below 1 counts as 1, and the last block is cut to what is left: hostBlock 80
        // and 200 samples give blocks of 80, 80 and 40.
        const int blockLength = (int) std::min ((size_t) std::max (hostBlock, 1), end - position);
        const size_t blockStart = position;

        // The host block's MIDI: events due before its end (late ones at its first sample).
        midiBlock.clear();
        // Because events is sorted, the first event at or past the block's end splits those due,
        // which are taken and erased, from those kept for later blocks.
        auto due = std::find_if (events.begin(), events.end(),
                                 [&] (const Event& e) { return e.sample >= blockStart + (size_t) blockLength; });
        for (auto e = events.begin(); e != due; ++e)
            midiBlock.addEvent (e->message, (int) (std::max (e->sample, blockStart) - blockStart));
        events.erase (events.begin(), due);
        // These go in after the scheduled events, with their positions as the caller gave them.
        for (const auto& [at, message] : nextBlockEvents)
            midiBlock.addEvent (message, at);
        nextBlockEvents.clear();

        // Each host block works on a copy, so the per-sub-block fields never change `host`.
        ProcessContext context = host;
        context.midi = passMidi ? &midiBlock : nullptr;
        context.blockSamples = tellBlockLength ? blockLength : 0;
        for (int offset = 0; offset < blockLength;)
        {
            context.start = offset;
            // A sub-block is subBlock long (at least 1), capped by maxBlock and by what is left of
            // the host block; start stays counted within the host block.
            context.numSamples = std::min ({ std::max (subBlock, 1), maxBlock, blockLength - offset });
            runSubBlock (context);
            offset += context.numSamples;
        }

        // The advance is the block's seconds times beats per second: 80 samples at 48 kHz and 150
        // bpm move 80 / 48000 * 2.5 = 80 / 19200 beats.
        if (host.playing)
            host.ppq += (double) blockLength / host.sampleRate * host.bpm / 60.0;
    }

    // Rows carried at some point but not lately are padded with zeros to the full length; rows
    // never carried stay empty, and out reads them as silence.
    for (auto& port : recorded)
        for (auto& row : port)
            if (! row.empty())
                row.resize (position, 0.0f);
    return *this;
}

void ModuleRun::runSubBlock (const ProcessContext& context)
{
    // The order matters: the hook sees inputs already filled for this sub-block, and position
    // moves on only after record, which pads rows up to the sub-block's start; afterSubBlock then
    // sees the new position.
    fillInputs (context.numSamples);
    if (beforeSubBlock)
        beforeSubBlock (*this, context);
    module->process (context);
    record (context.numSamples);
    position += (size_t) context.numSamples;
    if (afterSubBlock)
        afterSubBlock (*this, context);
}

void ModuleRun::fillInputs (int n)
{
    for (size_t i = 0; i < patched.size(); ++i)
    {
        auto& port = module->inputs[i];
        const auto& p = patched[i];
        // An unpatched input gets channels 0.
        port.channels = p.channels;
        for (int c = 0; c < maxChannels; ++c)
        {
            float* row = port.data[c];
            // All maxChannels rows are filled over the whole maxBlock, even when fewer are used;
            // only the first n samples of the carried rows are then overwritten.
            std::fill (row, row + maxBlock, poison);
            if (c < p.channels)
                for (int k = 0; k < n; ++k)
                    row[k] = p.source (c, position + (size_t) k);
        }
    }
}

void ModuleRun::record (int n)
{
    for (size_t p = 0; p < module->outputs.size(); ++p)
    {
        const auto& out = module->outputs[p];
        // The count is kept as the module wrote it, without clamping, so channels() reports what
        // the module set.
        lastChannels[p] = out.channels;
        for (int c = 0; c < std::clamp (out.channels, 0, maxChannels); ++c)
        {
            auto& row = recorded[p][(size_t) c];
            // Padding to `position` first fills zeros for the sub-blocks in which this channel was
            // not carried: a channel first carried at sample 100 reads 0 at samples 0..99.
            row.resize (position, 0.0f);
            row.insert (row.end(), out.data[c], out.data[c] + n);
        }
    }
    for (auto& t : taps)
    {
        // The tap's row must hold at least n samples after each sub-block.
        const float* row = t.row (*module);
        t.recorded.insert (t.recorded.end(), row, row + n);
    }
}

const Signal& ModuleRun::out (const char* id, int channel) const
{
    // Tap names are searched first, so a tap named like an output hides that output.
    for (const auto& t : taps)
        if (t.name == id)
            return t.recorded;
    // The channel is clamped to 0..maxChannels - 1, so channel 99 reads the last row.
    const auto& row = recorded[(size_t) output (id)][(size_t) std::clamp (channel, 0, maxChannels - 1)];
    if (! row.empty())
        return row;
    // A row never carried returns the one shared silence buffer, sized to the present position;
    // the next such call refills that same buffer.
    silence.assign (position, 0.0f);
    return silence;
}

Signal ModuleRun::out (const char* id, int channel, size_t from) const
{
    const auto& all = out (id, channel);
    // A `from` past the end gives an empty signal.
    return Signal (all.begin() + (std::ptrdiff_t) std::min (from, all.size()), all.end());
}

int ModuleRun::channels (const char* outputId) const
{
    return lastChannels[(size_t) output (outputId)];
}

float ModuleRun::display (int slot) const
{
    return module->displayValues[(size_t) slot].load();
}

int paramIndex (const Module& module, const char* id)
{
    const int index = indexOfId (module.spec.params, id);
    if (index < 0)
        ADD_FAILURE() << module.spec.type << " has no parameter " << id;
    return std::max (index, 0);
}

Signal constant (size_t length, float value)
{
    return Signal (length, value);
}

Signal concat (const std::vector<Signal>& parts)
{
    Signal all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

int64_t heapCallsProcessing (Module& module, int subBlocks)
{
    // Only numSamples is set; every other field of the context stays at its default.
    ProcessContext context;
    context.numSamples = maxBlock;
    // The counter is made after the context, so it counts only what happens in the process calls.
    AllocationCounter counter;
    for (int b = 0; b < subBlocks; ++b)
        module.process (context);
    // Allocations and frees are summed, so a module that allocates and frees once per call scores
    // 2 per call.
    return counter.allocations() + counter.deallocations();
}
} // namespace vond::test
