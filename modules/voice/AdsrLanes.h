#pragma once
// The ADSR's envelopes with the voices in SIMD lanes, private to the ADSR: one sub-block of gate
// detection and attack, decay, sustain and release for all voices in the run at once, each
// voice getting what the per-voice step gives it (same operations, same order).

#include "engine/dsp/Lanes.h"

#include <cstdint>

namespace vond::adsr
{
// The segment coefficients of one sub-block, all in single precision.
struct Segments
{
    float sustain = 0.0f;
    float analogAttack = 0.0f;      // 1 - a: share of the way to 1.3 covered per sample
    float analogDecay = 0.0f;       // d: per-sample factor of the distance to sustain
    float analogRelease = 0.0f;     // r: per-sample factor of the level
    float linAttackStep = 1.0f;
    float linDecayStep = 0.0f;
    float linReleaseSamples = 1.0f;
};

constexpr float gateOnAt = 1.0f;             // V
constexpr float gateOffBelow = 0.50000006f;  // V: the float just above 0.5, so 0.5 V itself closes
constexpr float finished = 0.0001f;          // a segment this close to its goal has arrived

// One sub-block. Signals are frames (engine/dsp/Lanes.h).
struct LaneRun
{
    int samples = 0;
    int voices = 0;                                   // voices 0..voices-1 are in the run
    const float (*gate)[maxChannels] = nullptr;       // V
    const float (*retrig)[maxChannels] = nullptr;     // V
    Segments segments;
    bool analogNow = true;                            // the SHAPE choice a trigger takes
    float (*env)[maxChannels] = nullptr;              // 0..10 V
    float (*inv)[maxChannels] = nullptr;              // 0..-10 V
};

// The voices' envelope state in lanes (stage, gate, retrigHigh and analog as 0/1 or the stage
// number in float), loaded from AdsrModule::Voice before a run and stored after it.
struct VoiceLanes
{
    alignas (64) float level[maxChannels] {};
    alignas (64) float releaseStep[maxChannels] {};
    alignas (64) float releaseFrom[maxChannels] {};
    alignas (64) float stage[maxChannels] {};
    alignas (64) float gate[maxChannels] {};
    alignas (64) float retrigHigh[maxChannels] {};
    alignas (64) float analog[maxChannels] {};
};

// Returns the voices that were triggered in the run (bit v for voice v).
uint32_t run (const LaneRun& run, VoiceLanes& voices);
} // namespace vond::adsr
