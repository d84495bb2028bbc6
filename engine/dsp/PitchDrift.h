#pragma once
// The slow random pitch wander of an oscillator voice, like an analogue oscillator's.

#include <algorithm>

namespace vond
{
// A random walk moved once per sub-block, heading for up to +-12 cents at full DRIFT; the pitch
// offset glides to it linearly across the sub-block, so it never steps.
struct PitchDrift
{
    float offset = 0.0f;   // octaves, the offset at the last sample
    float walk = 0.0f;     // -1..1
    float step = 0.0f;     // octaves per sample within this sub-block

    // Starts a sub-block of n samples: r is one uniform draw in [0, 1), amount the DRIFT knob 0..1.
    void nextBlock (float r, float amount, int n)
    {
        walk = std::clamp (walk * 0.9995f + (r - 0.5f) * 0.03f, -1.0f, 1.0f);
        const float target = walk * amount * 12.0f / 1200.0f;
        step = (target - offset) / (float) std::max (n, 1);
    }

    // The offset at the next sample (octaves).
    float next() { return offset += step; }
};
} // namespace vond
