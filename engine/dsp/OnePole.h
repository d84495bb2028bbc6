#pragma once
// The one-pole low-pass y += a (x - y): smoothing, glide, tone controls.

#include <cmath>

namespace vond
{
// Coefficient a of a one-pole with time constant tau seconds (1: no smoothing at all).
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

// Coefficient of a one-pole low-pass with its -3 dB corner at cutoffHz: 1 - e^(-2 pi fc / fs), in
// single precision as tone controls compute it.
inline float onePoleLowpassCoefficient (float cutoffHz, float sampleRate)
{
    return 1.0f - std::exp (cutoffHz * -6.2831855f / sampleRate);
}

struct OnePole
{
    float y = 0.0f;

    float process (float x, float a)
    {
        y += a * (x - y);
        return y;
    }
};
} // namespace vond
