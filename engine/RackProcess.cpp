// The audio half of the rack: once per host block it takes over the newest published graph,
// crossfades re-patched inputs over 64 samples, fades the whole output over 6 ms around a patch
// load (sending the held notes again into the new patch), answers a panic, pushes moved macros,
// runs the modules in sub-blocks of at most 32 samples and adds the OUTPUT modules into the host
// buffer. Replaced graphs go back to the message thread through the retired slots.
//
// Audio thread only: nothing here locks, allocates or frees. retriggerMidi has its storage
// reserved up front and is never filled beyond it, and graphs and modules are only ever freed
// by the message thread.

#include "engine/MidiReserve.h"
#include "engine/OutputModule.h"
#include "engine/Rack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vond
{
namespace
{
constexpr int32_t inputFadeSamples = 64;
constexpr float inputFadeStep = -1.0f / (float) inputFadeSamples;   // -0.015625, exact
constexpr double outputFadeSeconds = 0.006;
constexpr float macroThreshold = 0.000001f;
constexpr float cableLimit = 1000.0f;   // V

const juce::MidiBuffer& noMidi()
{
    static const juce::MidiBuffer empty;
    return empty;
}

// NaN becomes 0; everything else, infinities too, is held within +-1000 V. Written without a
// branch, so that the copy loops run in vector registers.
inline float clean (float x)
{
    const float held = std::min (std::max (x, -cableLimit), cableLimit);
    return x == x ? held : 0.0f;
}

// What a slot holds, taken out; looked at first, since an exchange costs a locked instruction.
template <typename T>
T* takeIfAny (std::atomic<T*>& slot)
{
    return slot.load (std::memory_order_relaxed) != nullptr ? slot.exchange (nullptr) : nullptr;
}

inline int channelsOf (const OutputPort* port)
{
    return port != nullptr ? std::clamp ((int) port->channels, 0, maxChannels) : 0;
}

// The row an input reads of a source during a crossfade: a mono source feeds every channel,
// anything the source does not carry is silence.
inline const float* fadeRow (const OutputPort* port, int channel)
{
    const int channels = channelsOf (port);
    if (channels == 1)
        return port->data[0];
    return channel < channels ? port->data[channel] : silentBuffer();
}

// Macros: all of them once after a swap (sendAll), afterwards only those that moved. Each value
// stands on its own (relaxed loads). Values equal to the last ones to the bit have not moved
// (those are all finite), so a block in which no macro moves costs one comparison of memory.
void pushMacros (const std::atomic<float>* const* sources, float* last, const std::vector<Rack::Graph::MacroLink>& links,
                 bool sendAll)
{
    float values[macroCount];
    for (int m = 0; m < macroCount; ++m)
    {
        const auto* source = sources != nullptr ? sources[m] : nullptr;
        values[m] = source != nullptr ? source->load (std::memory_order_relaxed) : 0.0f;
    }
    if (! sendAll && std::memcmp (values, last, sizeof (values)) == 0)
        return;

    for (int m = 0; m < macroCount; ++m)
    {
        float v = values[m];
        if (! std::isfinite (v))
            v = last[m];   // a value that is no number leaves the macro where it was
        const bool send = sendAll || std::abs (v - last[m]) > macroThreshold;
        last[m] = v;
        if (! send)
            continue;
        for (const auto& link : links)
            if (link.macro == m)
                link.module->setParamNormalised (link.param, v);
    }
}

// Copies k samples from the input's source (or crossfades from its previous source) into the
// input's own buffer, cleaned. A row the input already holds in full is not copied again while
// the source reports it steady (OutputPort::steadyRows): a silent or settled voice costs nothing.
void fillInput (InputPort& in, int k)
{
    const int32_t r = in.fadeRemaining;

    if (r <= 0)
    {
        in.previousSource = nullptr;
        if (in.source == nullptr)
        {
            in.channels = 0;
            in.copiedRows = in.steadyRows = in.silentRows = 0;
            return;
        }
        const int channels = channelsOf (in.source);
        in.channels = channels;
        const uint32_t carried = channels >= 32 ? ~0u : (1u << channels) - 1u;
        const uint32_t kept = in.copiedRows & in.source->steadyRows & carried;
        uint32_t copied = kept;
        for (uint32_t rows = carried & ~kept; rows != 0; rows &= rows - 1)
        {
            const int c = __builtin_ctz (rows);
            const float* from = in.source->data[c];
            float* to = in.data[c];
            for (int i = 0; i < k; ++i)
                to[i] = clean (from[i]);
            if (k == maxBlock)
                copied |= 1u << c;
        }
        in.copiedRows = copied;
        in.steadyRows = kept;
        in.silentRows = copied & in.source->silentRows;
        return;
    }

    in.copiedRows = in.steadyRows = in.silentRows = 0;
    const int channels = std::max (std::max (channelsOf (in.previousSource), channelsOf (in.source)), 1);
    in.channels = channels;
    for (int c = 0; c < channels; ++c)
    {
        const float* from = fadeRow (in.previousSource, c);
        const float* to = fadeRow (in.source, c);
        float* out = in.data[c];
        for (int i = 0; i < k; ++i)
        {
            // Weight of the new source: 0, 1/64, ..., 63/64 over the fade, then 1.
            const float w = 1.0f + (float) std::max (r - i, 0) * inputFadeStep;
            out[i] = clean ((to[i] - from[i]) * w + from[i]);
        }
    }

    const int32_t left = r - k;
    in.fadeRemaining = std::max (left, 0);
    if (left <= 0)
    {
        in.previousSource = nullptr;
        if (in.source == nullptr)
            in.channels = 0;   // already unpatched in the sub-block that ends the fade
    }
}
} // namespace

void Rack::installGraph (Graph* graph)
{
    for (const auto& b : graph->bindings)
    {
        if (b.input->source != b.source)
        {
            b.input->previousSource = b.input->source;
            b.input->source = b.source;
            b.input->fadeRemaining = inputFadeSamples;
        }
    }

    for (const auto& f : graph->outputFlags)
        f.output->connected = f.connected;

    previous = current;
    current = graph;
    previousCountdown = inputFadeSamples;
    macrosDirty = true;
}

void Rack::trackHeldNotes (const juce::MidiBuffer& midi)
{
    for (const auto event : midi)
    {
        if (event.numBytes < 3)
            continue;

        const uint8_t status = event.data[0];
        const int channel = status & 0x0f;
        const int note = event.data[1] & 0x7f;
        const uint8_t velocity = event.data[2];

        switch (status & 0xf0)
        {
            case 0x90:
                heldNotes[channel][note] = velocity;   // velocity 0 is a note-off
                break;
            case 0x80:
                heldNotes[channel][note] = 0;
                break;
            case 0xb0:
                if (event.data[1] == 123 || event.data[1] == 120)   // all notes off, all sound off
                    std::memset (heldNotes[channel], 0, sizeof (heldNotes[channel]));
                break;
            default:
                break;
        }
    }
}

void Rack::process (const HostBlock& block)
{
    juce::ScopedNoDenormals noDenormals;

    const int32_t n = std::max (block.numSamples, 0);
    const juce::MidiBuffer& hostMidi = block.midi != nullptr ? *block.midi : noMidi();
    const juce::MidiBuffer* moduleMidi = &hostMidi;

    // Hand-over. A graph is taken only when no previous one waits for retirement, so swaps are
    // at least 64 samples apart; a patch load first fades the output out.
    const int32_t fadeRequested = fadeRequests.load();
    if (current == nullptr)
    {
        fadeSeen = fadeRequested;   // nothing sounded yet: nothing to fade
        if (auto* graph = takeIfAny (pending))
            installGraph (graph);
    }
    else if (fadeState != 1 && fadeRequested != fadeSeen)
    {
        fadeState = 1;   // from the present gain, also in the middle of a fade-in
    }

    if (fadeState == 1)
    {
        if (fadeGain <= 0.0f && previous == nullptr)
        {
            fadeSeen = fadeRequested;
            if (auto* graph = takeIfAny (pending))
                installGraph (graph);
            fadeState = 2;

            // The new patch hears every held note again at sample 0, then the block's own
            // events; those from before the block (a note-off too) are moved to sample 0. Only
            // what the reserved storage holds is copied: all held notes (at most 16 x 128 of 9
            // bytes each) always fit, and of the block's events a flood or a long SysEx loses
            // what does not fit rather than making the buffer grow.
            retriggerMidi.clear();
            for (int channel = 0; channel < 16; ++channel)
            {
                for (int note = 0; note < 128; ++note)
                {
                    if (heldNotes[channel][note] == 0)
                        continue;
                    const uint8_t noteOn[3] = { (uint8_t) (0x90 + channel), (uint8_t) note,
                                                std::min (heldNotes[channel][note], (uint8_t) 127) };
                    addWithinReserve (retriggerMidi, retriggerMidiBytes, noteOn, 3, 0);
                }
            }
            for (const auto event : hostMidi)
                addWithinReserve (retriggerMidi, retriggerMidiBytes, event.data, event.numBytes, std::max (event.samplePosition, 0));
            moduleMidi = &retriggerMidi;
        }
    }
    else if (previous == nullptr)
    {
        if (auto* graph = takeIfAny (pending))
            installGraph (graph);
    }

    if (current == nullptr)
    {
        trackHeldNotes (hostMidi);
        return;
    }

    const auto& modules = current->modules;

    // Panic (looked at before it is taken: an exchange costs a locked instruction)
    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false))
    {
        for (const auto& module : modules)
            module->releaseNotes();
        std::memset (heldNotes, 0, sizeof (heldNotes));
    }

    pushMacros (block.macroValues, lastMacro, current->macroLinks, macrosDirty);
    macrosDirty = false;

    // Host position, with the fallbacks for what a host may report.
    const bool positionUsable = std::isfinite (block.ppq) && std::abs (block.ppq) < 1.0e9;

    ProcessContext ctx;
    ctx.sampleRate = sampleRate;
    ctx.midi = moduleMidi;
    ctx.bpm = std::isfinite (block.bpm) && block.bpm > 1.0 ? std::min (block.bpm, 2000.0) : 120.0;
    ctx.ppq = positionUsable ? block.ppq : 0.0;
    ctx.playing = block.playing && positionUsable;
    ctx.hostPositionValid = block.positionValid && positionUsable;
    ctx.voiceCulling = current->voiceCulling;
    ctx.blockSamples = n;

    const bool haveChannels = block.channels != nullptr;
    float* left = haveChannels && block.numChannels >= 1 ? block.channels[0] : nullptr;
    float* right = haveChannels && block.numChannels >= 2 ? block.channels[1] : nullptr;

    const double fadeSteps = std::max (sampleRate * outputFadeSeconds, 1.0);
    const float fadeStep = (float) (1.0 / fadeSteps);

    for (int32_t offset = 0; offset < n; offset += maxBlock)
    {
        const int k = (int) std::min (maxBlock, n - offset);
        ctx.start = offset;
        ctx.numSamples = k;
        ctx.activeVoices = adsrMaskBefore | adsrMask;
        uint32_t envelopeMask = 0;

        for (size_t i = 0; i < modules.size(); ++i)
        {
            auto& module = *modules[i];
            for (auto& in : module.inputs)
                fillInput (in, k);

            module.process (ctx);

            const auto role = i < current->roles.size() ? current->roles[i] : Graph::other;
            if (role == Graph::adsr)
                envelopeMask |= module.activeVoices();
            else if (role == Graph::midiIn)
                ctx.activeVoices |= module.activeVoices();   // later modules of this sub-block see it
        }

        // An envelope's voices stay awake for the two sub-blocks after it last reported them.
        adsrMaskBefore = adsrMask;
        adsrMask = envelopeMask;

        for (const auto* out : current->outputs)
        {
            if (left != nullptr)
                for (int i = 0; i < k; ++i)
                    left[offset + i] += out->left[i];
            if (right != nullptr)
                for (int i = 0; i < k; ++i)
                    right[offset + i] += out->right[i];
        }

        if (fadeState != 0)
        {
            for (int i = 0; i < k; ++i)
            {
                fadeGain = fadeState == 1 ? std::max (fadeGain - fadeStep, 0.0f)
                                          : std::min (fadeGain + fadeStep, 1.0f);
                if (left != nullptr)
                    left[offset + i] *= fadeGain;
                if (right != nullptr)
                    right[offset + i] *= fadeGain;
            }
            if (fadeState == 2 && fadeGain >= 1.0f)
                fadeState = 0;
        }
    }

    // Channel counts for the rack view's cables: display values nothing else waits on, so a
    // relaxed store, and only of a count that changed.
    for (const auto& module : modules)
    {
        for (size_t j = 0; j < module->outputs.size(); ++j)
        {
            auto& shown = module->outputChannels[j];
            const int32_t channels = module->outputs[j].channels;
            if (shown.load (std::memory_order_relaxed) != channels)
                shown.store (channels, std::memory_order_relaxed);
        }
    }

    trackHeldNotes (hostMidi);

    // Retirement: 64 samples after a swap nothing reads the previous graph any more. With every
    // slot taken it waits here, and with it every further swap, until the timer frees a slot.
    if (previous != nullptr)
    {
        if (previousCountdown > 0)
            previousCountdown -= n;   // stops once due, so a long wait cannot overflow it
        if (previousCountdown <= 0)
        {
            for (auto& slot : retired)
            {
                if (slot.load() == nullptr)
                {
                    slot.exchange (previous);
                    previous = nullptr;
                    break;
                }
            }
        }
    }
}
} // namespace vond
