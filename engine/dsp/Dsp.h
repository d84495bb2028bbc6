#pragma once
// Small DSP helpers shared by the modules. Everything here is allocation-free and safe to call
// on the audio thread.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vond
{
// Soft saturation: odd, slope 1 at 0, exactly +-1 at +-3 (the argument is clamped there).
inline float padeTanh (float x)
{
    x = std::clamp (x, -3.0f, 3.0f);
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// A parameter glided linearly across each sub-block: it starts where the previous sub-block
// ended (at the target on the first one), and the last sample of the block reaches the target.
class LinearRamp
{
public:
    void reset() { primed = false; }

    // Starts a sub-block of n samples heading for target.
    void next (float target, int n)
    {
        if (! primed)
        {
            value = target;
            primed = true;
        }
        start = value;
        step = (target - start) / (float) std::max (n, 1);
        value = start + (float) std::max (n, 1) * step;
    }

    // The value at sample i (from 0) of the current sub-block.
    float at (int i) const { return start + (float) (i + 1) * step; }

    // Where the ramp ends after the current sub-block.
    float current() const { return value; }

private:
    float start = 0.0f, step = 0.0f, value = 0.0f;
    bool primed = false;
};

// Coefficient of a one-pole smoother y += a * (x - y) with time constant tau seconds.
inline float onePoleCoefficient (double tauSeconds, double sampleRate)
{
    if (tauSeconds <= 0.0 || sampleRate <= 0.0)
        return 1.0f;
    return (float) (1.0 - std::exp (-1.0 / (tauSeconds * sampleRate)));
}

// A one-pole segment that covers a set time reaches 99 % of the way: tau = time / 4.6.
inline float onePoleCoefficientForTime (double seconds, double sampleRate)
{
    return onePoleCoefficient (seconds / 4.6, sampleRate);
}

// Gate and trigger input with hysteresis: high from `onAt` volts up, low again below `offBelow`.
// Plain gate inputs use 1 V for both; rising() is true on the sample where the gate opens.
struct GateDetector
{
    bool high = false;

    bool rising (float volts, float onAt = 1.0f, float offBelow = 1.0f)
    {
        if (high)
        {
            if (volts < offBelow)
                high = false;
            return false;
        }
        high = volts >= onAt;
        return high;
    }
};

// The generator step of juce::Random on a state of one's own (48 bits), for code that needs a
// cheap, reproducible stream without a juce::Random object.
inline uint32_t nextRandomBits (int64_t& state)
{
    state = (int64_t) (((uint64_t) state * 0x5deece66dULL + 11) & 0xffffffffffffULL);
    return (uint32_t) (state >> 16);
}
} // namespace vond
