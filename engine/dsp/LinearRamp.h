#pragma once
// The parameter ramp every module glides its knobs with, so that knob and macro moves never click.

#include <algorithm>

namespace vond
{
// The ramp kept in a module's own named fields (where a frame's fields are read by others):
// starts a sub-block of n samples heading for target and returns where it starts. Sample i (from
// 0) then uses start + (i + 1) step; `value` is left at the block's end, the target itself (an
// empty sub-block goes nowhere).
inline float startRamp (float target, int n, float& value, float& step, bool& started)
{
    if (! started)
    {
        value = target;
        started = true;
    }
    const float start = value;
    step = (target - start) / (float) std::max (n, 1);
    value = start + (float) std::max (n, 0) * step;
    return start;
}

// A parameter glided linearly across each sub-block: it starts where the previous sub-block
// ended (at the target on the first one), and the last sample of the block reaches the target.
class LinearRamp
{
public:
    void reset() { primed = false; }

    // Starts a sub-block of n samples heading for target.
    void next (float target, int n) { start = startRamp (target, n, value, step, primed); }

    // The value at sample i (from 0) of the current sub-block.
    float at (int i) const { return start + (float) (i + 1) * step; }

    // Where the ramp ends after the current sub-block.
    float current() const { return value; }

private:
    float start = 0.0f, step = 0.0f, value = 0.0f;
    bool primed = false;
};
} // namespace vond
