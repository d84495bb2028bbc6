/*
 * Drives a rack as a host would. The constructor sizes the output channels once and points every
 * macro slot at an atomic set to zero. run() clears the channels, processes one block and then
 * empties the MIDI, and record() and channel() read back what run() left in the channel buffers.
 */
#include "tests/support/EngineHost.h"

#include <algorithm>

namespace vond::test
{
EngineHost::EngineHost (Rack& r, int channelCount, int capacity)
    : rack (r), data ((size_t) channelCount, std::vector<float> ((size_t) capacity))
{
    for (auto& c : data)
        pointers.push_back (c.data());
    for (size_t m = 0; m < macroCount; ++m)
    {
        macros[m].store (0.0f);
        macroPointers[m] = &macros[m];
    }
}

void EngineHost::run (int n)
{
    // Only the first n samples are cleared, so n must stay within the capacity given to the
    // constructor.
    for (auto& c : data)
        std::fill (c.begin(), c.begin() + n, 0.0f);

    Rack::HostBlock block;
    block.channels = pointers.data();
    block.numChannels = (int32_t) pointers.size();
    block.numSamples = n;
    block.midi = &midi;
    block.macroValues = macroPointers.data();
    block.bpm = bpm;
    block.ppq = ppq;
    block.playing = playing;
    block.positionValid = positionValid;
    rack.process (block);

    midi.clear();
    lastLength = n;
}

std::vector<float> EngineHost::record (int total, int n, int c)
{
    std::vector<float> out;
    // Whole blocks are appended, so the result can be longer than total: asking for 1000 samples
    // in blocks of 256 gives 1024.
    while ((int) out.size() < total)
    {
        run (n);
        out.insert (out.end(), data[(size_t) c].begin(), data[(size_t) c].begin() + n);
    }
    return out;
}

std::vector<float> EngineHost::channel (int c) const
{
    return { data[(size_t) c].begin(), data[(size_t) c].begin() + lastLength };
}

// Channels 1..16 become the status byte's low nibble 0..15, so noteOn (1, 60, 100) starts with
// 0x90.
Bytes noteOn (int channel, int note, int velocity) { return { (uint8_t) (0x90 + channel - 1), (uint8_t) note, (uint8_t) velocity }; }
Bytes noteOff (int channel, int note) { return { (uint8_t) (0x80 + channel - 1), (uint8_t) note, 0 }; }
Bytes controller (int channel, int number, int value) { return { (uint8_t) (0xb0 + channel - 1), (uint8_t) number, (uint8_t) value }; }

void add (juce::MidiBuffer& midi, const Bytes& bytes, int position)
{
    midi.addEvent (bytes.data(), (int) bytes.size(), position);
}
} // namespace vond::test
