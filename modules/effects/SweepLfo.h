#pragma once
// The sweep LFO of CHORUS, FLANGER and PHASER: a phase of 0..1 that runs at RATE (Hz) times two
// to the power of the RATE CV (1 V/oct, held within -10..10 V: 1/1024 to 1024 times RATE).

#include "engine/Module.h"

#include <algorithm>
#include <cmath>

namespace vond
{
class SweepRate
{
public:
    SweepRate (const InputPort& cv, float hz, float sampleRate)
        : row (inputRow (cv, 0)), patched (cv.channels > 0), hz (hz), sampleRate (sampleRate), still (hz / sampleRate)
    {
    }

    // The phase step at sample i of the sub-block.
    float step (int i) const
    {
        if (! patched)
            return still;
        return std::exp2 (std::clamp (row[i], -10.0f, 10.0f)) * hz / sampleRate;
    }

private:
    const float* row;
    bool patched;
    float hz, sampleRate, still;
};

// Moves a phase of 0..1 on by one step and wraps it back into 0..1.
inline void advancePhase (float& phase, float step)
{
    phase += step;
    phase -= std::floor (phase);
}
} // namespace vond
