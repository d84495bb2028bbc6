#pragma once
// The VCO's oscillators with the voices in SIMD lanes, private to the VCO: one sub-block of
// phases, band-limited table reads, sync steps and unison for all running voices at once. Each
// voice gets what VcoModule::shape and the per-voice loop give it: the same operations in the
// same order, lane by lane.

#include "engine/dsp/Lanes.h"

#include <cstdint>

namespace vond::vco
{
constexpr int waveCount = 4;     // sine, triangle, saw, pulse, one per output
constexpr int unisonCount = 6;

// Without a sync cable, up to this many running voices go through the oscillators one by one,
// samples in lanes, rather than in groups of voices: a voice or a few then cost no group of lanes.
constexpr int soloVoices = 3;

// Where the band-limited ramp and triangle keep their samples (modules/tables/Wavetable.h): two
// one-frame tables, their levels one after the other (oneFrameLevel in engine/dsp/Lanes-inl.h).
struct Tables
{
    const float* ramp = nullptr;
    const float* triangle = nullptr;
};

// One sub-block. Signals are frames (engine/dsp/Lanes.h).
struct LaneRun
{
    int samples = 0;
    int voices = 0;                                   // voices 0..voices-1 are in the run
    uint32_t running = 0;                             // of those, the ones computed; the others output 0
    const float (*increment)[maxChannels] = nullptr;  // cycles per sample, 0..0.45
    const float (*width)[maxChannels] = nullptr;      // pulse width, 0.03..0.97
    const float (*sync)[maxChannels] = nullptr;       // V; null without a sync cable
    float unison = 0.0f;                              // weight of the six copies; 0: off
    float gain = 1.0f;                                // the unison's normalisation
    bool wanted[waveCount] {};                        // outputs with a cable
    float (*output[waveCount])[maxChannels] {};       // +-5 V, for the wanted outputs
};

// The voices' oscillator state in lanes, loaded from VcoModule::Voice before a run and stored
// after it.
struct VoiceLanes
{
    alignas (64) float phase[maxChannels] {};
    alignas (64) float lastSync[maxChannels] {};
    alignas (64) float unisonPhases[unisonCount][maxChannels] {};
    alignas (64) float held[waveCount][maxChannels] {};
};

// Running voices' state moves on; every other voice's stays as it is. Without a sync cable a few
// running voices go through runAlone, the others through groups of lanes.
void run (const LaneRun& run, VoiceLanes& voices, const Tables& tables);

// The voices one by one, samples in lanes (modules/voice/VcoSolo.cpp); without a sync cable only.
void runAlone (const LaneRun& run, VoiceLanes& voices, const Tables& tables);
} // namespace vond::vco
