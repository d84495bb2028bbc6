#pragma once
// The 3 OSC's oscillator chains with the voices in SIMD lanes, private to the 3 OSC: one
// sub-block of phases, phase modulation, feedback, band-limited table reads and the unison mix
// for all running voices at once. Each voice gets what the plain per-voice chain gives it
// (tests/modules/tables/TripleOscReferenceTest.cpp): the same operations in the same order,
// lane by lane.

#include "engine/dsp/Lanes.h"

#include <cstdint>

namespace vond::osc3
{
constexpr int oscillators = 3;
constexpr int copyCount = 7;   // the centre copy and six unison copies

// The samples of the band-limited ramp and triangle (modules/tables/Bandlimited.h): one-frame
// tables, their levels one after the other.
struct Tables
{
    const float* ramp = nullptr;
    const float* triangle = nullptr;
};

// What the knobs give every voice for one sub-block.
struct Settings
{
    int wave[oscillators] {};            // 0 sine, 1 triangle, 3 square, any other the saw
    float octaveScale[oscillators] {};   // 2^(OCT + TUNE / 12) per oscillator
    float level[oscillators] {};         // LEVEL, scaled down when the three sum above 1
    float feedbackAmount = 0.0f;         // cycles of oscillator 3's phase per unit of its output
    float fm21 = 0.0f, fm32 = 0.0f;      // the knobs, 0..1
    float unison = 0.0f;                 // the UNISON knob, 0..1
    float ratio[copyCount] {};           // each copy's pitch against the centre
    float gainLeft[copyCount] {}, gainRight[copyCount] {};
    float fastest = 1.0f;                // the largest ratio: it picks the shared mip levels
    bool unisonCv = false;               // UNI CV patched: the output gain follows it per sample
    float knobGain = 5.0f;               // the output gain without UNI CV, V per unit of the mix
};

// One sub-block. Signals are frames (engine/dsp/Lanes.h).
struct LaneRun
{
    int samples = 0;
    int voices = 0;                                   // voices 0..voices-1 are in the run
    uint32_t running = 0;                             // of those, the ones computed; the others output 0
    int copies = 1;                                   // 1, or all 7 when unison may sound
    const float (*increment)[maxChannels] = nullptr;  // cycles per sample at V/OCT and drift, before OCT and TUNE
    const float (*fm)[maxChannels] = nullptr;         // FM CV in V; null when unpatched
    const float (*unison)[maxChannels] = nullptr;     // UNI CV in V; null when unpatched
    Settings settings;
    float (*left)[maxChannels] = nullptr;             // +-5 V; null when L and R have no cable
    float (*right)[maxChannels] = nullptr;
    float (*mono)[maxChannels] = nullptr;             // null when MONO has no cable
};

// The voices' copies in lanes, loaded from TripleOscModule::Copy before a run and stored after it.
struct VoiceLanes
{
    alignas (64) float phase[copyCount][oscillators][maxChannels] {};
    alignas (64) float modulatedPhase[copyCount][2][maxChannels] {};
    alignas (64) float feedbackSample[copyCount][maxChannels] {};
};

// Running voices' copies move on (the unison copies only while their unison is above 0.001);
// every other voice's stay as they are.
void run (const LaneRun& run, VoiceLanes& voices, const Tables& tables);
} // namespace vond::osc3
