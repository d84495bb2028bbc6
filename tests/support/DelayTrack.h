#pragma once
// Reading a swept delay back: fed a rising ramp, a delay's wet output y at sample t is the ramp
// D samples earlier (linear interpolation is exact on a ramp), so D = t - y / slope. The sweep
// is then a signal of its own, whose rate and phase `component` measures.

#include "support/ModuleRun.h"

#include <complex>

namespace vond::test
{
constexpr float rampSlope = 0.001f;   // V per sample

inline Source ramp()
{
    return [] (int, size_t i) { return rampSlope * (float) i; };
}

// The delay in samples at each sample from..to-1 of a wet output fed by ramp().
inline Signal delayTrack (const Signal& y, size_t from, size_t to)
{
    Signal d;
    for (size_t t = from; t < to; ++t)
        d.push_back ((float) ((double) t - (double) y[t] / rampSlope));
    return d;
}

// The complex amplitude of a signal at `hz` over samples from..end (best over whole periods).
inline std::complex<double> component (const Signal& x, double hz, double sampleRate, size_t from = 0)
{
    std::complex<double> z;
    for (size_t t = from; t < x.size(); ++t)
        z += (double) x[t] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * (double) t / sampleRate);
    return z;
}
} // namespace vond::test
