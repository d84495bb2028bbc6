#pragma once
// The sequencing group's public names: the descriptions and factories of SEQ 16, LFO, MIXER and
// the utility modules (declared with the registry's, in engine/ModuleTypes.h) and the tables they
// share with each other and the panels: step lengths, scales, LFO sync and CLOCK rates.

#include "engine/ModuleTypes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vond
{
// A choice or count parameter as the index it stands for: the nearest integer (ties to even)
// within lo..hi.
inline int rounded (float value, int lo, int hi)
{
    return (int) std::clamp (std::nearbyint (value), (float) lo, (float) hi);
}

// The length of one sequencer step per "rate" choice, in quarter-note beats:
// 1/4, 1/8, 1/8 triplet, 1/16, 1/16 triplet, 1/32.
inline constexpr double rateBeats[6] = { 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };

// One mask per scale, in the order of scaleNames(): bit n (0..11) is set when the note n
// semitones above the root belongs to the scale. Every mask holds the root and the fifth.
inline constexpr uint32_t scaleMasks[9] = {
    0xfff,   // CHROM
    0xab5,   // MAJOR     0 2 4 5 7 9 11
    0x5ad,   // MINOR     0 2 3 5 7 8 10
    0x6ad,   // DORIAN    0 2 3 5 7 9 10
    0x5ab,   // PHRYG     0 1 3 5 7 8 10
    0x6b5,   // MIXO      0 2 4 5 7 9 10
    0x295,   // MAJ PENT  0 2 4 7 9
    0x4a9,   // MIN PENT  0 3 5 7 10
    0x4e9,   // BLUES     0 3 5 6 7 10
};

// "CHROM", "MAJOR", "MINOR", "DORIAN", "PHRYG", "MIXO", "MAJ PENT", "MIN PENT", "BLUES": the
// choices of every "scale" selector.
const juce::StringArray& scaleNames();

// "C", "C#", ... "B": the choices of every "root" selector, semitones above C.
const juce::StringArray& rootNames();

// Whether a note (semitones, 0 = 0 V = MIDI note 60) is in the scale of `mask` on `root` (0..11);
// notes below the root count down into the octave below.
constexpr bool noteInScale (int note, int root, uint32_t mask)
{
    const int degree = ((note - root) % 12 + 12) % 12;
    return ((mask >> degree) & 1u) != 0;
}

// The length of one LFO cycle per "sync" choice, in quarter-note beats (choice 0, FREE, has none):
// 4 bars, 2 bars, 1 bar, 1/2, 1/4, 1/8, 1/16, 1/4 triplet, 1/8 triplet, 1/16 triplet.
inline constexpr double lfoSyncBeats[11] = { 0.0, 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0 };

// CLOCK's step length per "rate" choice, in quarter-note beats:
// 1/1, 1/2, 1/4, 1/8, 1/16, 1/32, 1/4 triplet, 1/8 triplet, 1/16 triplet.
inline constexpr double clockBeats[9] = { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0 };
} // namespace vond
