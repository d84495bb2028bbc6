#pragma once
// The band-limited ramp and triangle the VCO and the triple oscillator share, and the readers of
// their waves (Bandlimited.cpp copies the two tables out of the compiled-in data).

#include "modules/tables/Wavetable.h"

#include <cmath>

namespace vond
{
// The shared one-frame tables the oscillators read, compiled in (BuiltInTables.h). Each is copied
// from there on its first call (thread-safe) and lives until exit; modules call both when they are
// made, so the audio thread never makes one.
namespace bandlimited
{
// A rising sawtooth, 2 * phase - 1, jumping back to -1 at phase 0. Not normalised.
const Wavetable& ramp();

// +1 at phase 0, -1 at phase 0.5. Not normalised.
const Wavetable& triangle();

// A band-limited pulse read from `saw` (the ramp): +1 while phase < width, else -1 (mean
// 2 * width - 1). Phase in [0, 1), width in (0, 1).
inline float pulseFrom (const Wavetable& saw, float phase, float width, int level)
{
    // A ramp minus the same ramp delayed by the width: a step up at 0 and down at the width.
    const float a = saw.read (0, level, phase);
    float q = phase - width;
    if (q < 0.0f)
        q += 1.0f;
    const float b = saw.read (0, level, q);
    return 2.0f * width - 1.0f - (a - b);
}

inline float pulse (float phase, float width, int level) { return pulseFrom (ramp(), phase, width, level); }

// The two shared tables fetched once, for readers that read them every sample.
struct Tables
{
    const Wavetable& ramp = bandlimited::ramp();
    const Wavetable& triangle = bandlimited::triangle();

    // waveAt on these tables.
    float wave (int wave, float phase, int level) const
    {
        switch (wave)
        {
            case 0: return std::sin (6.2831855f * phase);
            case 1: return triangle.read (0, level, phase);
            case 3: return pulseFrom (ramp, phase, 0.5f, level);
            default: return ramp.read (0, level, phase);
        }
    }
};
} // namespace bandlimited

// One sample of the triple oscillator's waves at `phase` in [0, 1) on mip level `level`: 0 a sine
// (level ignored), 1 the triangle, 3 a square (the pulse of width 0.5), 2 and any other value
// the rising sawtooth.
inline float waveAt (int wave, float phase, int level)
{
    return bandlimited::Tables().wave (wave, phase, level);
}
} // namespace vond
