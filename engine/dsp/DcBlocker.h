#pragma once
// The DC blocker that keeps offsets out of outputs and shapers: y = x - x[n-1] + R y[n-1],
// a high-pass with its corner near (1 - R) fs / 2 pi Hz.

#include <cmath>

namespace vond
{
// The pole R for a corner of cutoffHz: e^(-2 pi fc / fs), computed in double precision.
inline float dcBlockerCoefficient (double cutoffHz, double sampleRate)
{
    return (float) std::exp (-2.0 * 3.14159265358979323846 * cutoffHz / sampleRate);
}

// One sample through a blocker whose two memories live elsewhere (named fields of a module).
inline float dcBlock (float x, float& lastIn, float& lastOut, float pole)
{
    const float y = x - lastIn + pole * lastOut;
    lastIn = x;
    lastOut = y;
    return y;
}

struct DcBlocker
{
    float lastIn = 0.0f, lastOut = 0.0f;

    float process (float x, float pole) { return dcBlock (x, lastIn, lastOut, pole); }
    void reset() { lastIn = lastOut = 0.0f; }
};
} // namespace vond
