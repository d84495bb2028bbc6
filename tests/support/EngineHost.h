#pragma once
// Plays the host around a rack's audio half as the processor does: a cleared output buffer per
// block, the block's MIDI, 64 macro values and the host position. Nothing in run() allocates,
// so allocation tests can count inside it. Also raw MIDI bytes for building blocks.

#include "engine/Rack.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vond::test
{
class EngineHost
{
public:
    explicit EngineHost (Rack& rack, int channelCount = 2, int capacity = 4096);

    // One block of n samples (n <= capacity); the MIDI is used up.
    void run (int n);

    // Runs blocks of n samples until at least `total` samples have passed; channel c of all of them.
    std::vector<float> record (int total, int n, int c = 0);

    // Channel c of the last block.
    std::vector<float> channel (int c) const;

    Rack& rack;
    std::vector<std::vector<float>> data;   // the host's output channels
    std::vector<float*> pointers;
    juce::MidiBuffer midi;
    std::array<std::atomic<float>, macroCount> macros;
    std::array<const std::atomic<float>*, macroCount> macroPointers {};
    double bpm = 120.0, ppq = 0.0;
    bool playing = false, positionValid = true;
    int lastLength = 0;
};

using Bytes = std::vector<uint8_t>;
Bytes noteOn (int channel, int note, int velocity);   // channel 1..16
Bytes noteOff (int channel, int note);
Bytes controller (int channel, int number, int value);
void add (juce::MidiBuffer& midi, const Bytes& bytes, int position);
} // namespace vond::test
