#pragma once
// The VCF's models with the voices in SIMD lanes, private to the VCF: one sub-block of the
// ladder (plain and ACID) or the state-variable filter for all sounding voices at once. Each
// voice gets exactly what the per-voice steps of modules/voice/VcfModels.h give it: the same
// operations in the same order, lane by lane.

#include "engine/dsp/Lanes.h"

#include <cstdint>

namespace vond::vcf
{
// One sub-block of the oversampled filter. Signals are frames (engine/dsp/Lanes.h).
struct LaneRun
{
    int hostSamples = 0;                           // n
    int factor = 2;                                // oversampling, 2 or 4
    int voices = 0;                                // voices 0..voices-1 are in the run
    uint32_t sounding = 0;                         // of those, the ones filtered; the others output 0
    double oversampledRate = 96000.0;              // Hz
    const float* driveGain = nullptr;              // per host-rate sample; null: no saturation
    const float* driveComp = nullptr;
    const float* outputGain = nullptr;             // per host-rate sample: 5 x the switch fade
    const float (*cutoffHz)[maxChannels] = nullptr;     // per host-rate sample
    const float (*resonance)[maxChannels] = nullptr;    // per host-rate sample, 0..1
    const float (*input)[maxChannels] = nullptr;        // oversampled, +-5 V
    float (*output[3])[maxChannels] {};                 // oversampled lp, bp, hp; null when not cabled
};

// Filter memories in lanes, loaded from the per-voice fields before a run and stored after it.
struct LadderLanes
{
    alignas (64) float stages[4][maxChannels] {};
    alignas (64) float feedbackLowpass[maxChannels] {};
};

struct SvfLanes
{
    alignas (64) float state[8][maxChannels] {};
};

// Sounding voices' memories move on; every other voice's stay as they are.
void runLadder (const LaneRun& run, LadderLanes& memories, bool acid, bool slope24, float feedbackLowpassGain);
void runSvf (const LaneRun& run, SvfLanes& memories, bool slope24);
} // namespace vond::vcf
