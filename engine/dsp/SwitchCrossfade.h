#pragma once
// The fade that hides a switch: between two curves (a response switch), or out of a changed
// configuration and back in (a filter model, a repeat taking over from the live signal).

#include <algorithm>
#include <cmath>

namespace vond
{
// A position 0..1 walking towards a target (0 or 1) by a fixed step per sample; it lands
// exactly on the target.
struct SwitchCrossfade
{
    float position = 0.0f;

    // The step that covers the whole way in `seconds`: 1 / max(seconds fs, 1), in double precision.
    static float stepFor (double seconds, double sampleRate)
    {
        return (float) (1.0 / std::max (seconds * sampleRate, 1.0));
    }

    // One sample: the new position.
    float advance (float target, float step)
    {
        position = target > position ? std::min (position + step, target) : std::max (position - step, target);
        return position;
    }

    // A weight that leaves and reaches 0 and 1 with zero slope: 0.5 - 0.5 cos (pi p); 1 from 1 on.
    static float raisedCosine (float p)
    {
        return p >= 1.0f ? 1.0f : 0.5f - 0.5f * std::cos (3.14159265f * p);
    }
};
} // namespace vond
