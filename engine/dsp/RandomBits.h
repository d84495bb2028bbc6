#pragma once
// A random stream on a state of one's own.

#include <cstdint>
#include <limits>

namespace vond
{
// The generator step of juce::Random on a 48-bit state held by the caller, for code that needs a
// cheap, reproducible stream without a juce::Random object. Returns the 32 bits above the lowest 16.
inline uint32_t nextRandomBits (int64_t& state)
{
    state = (int64_t) (((uint64_t) state * 0x5deece66dULL + 11) & 0xffffffffffffULL);
    return (uint32_t) (state >> 16);
}

// What juce::Random::nextFloat gives for the same step: 0 <= x <= 1 - 2^-23.
inline float nextRandomFloat (int64_t& state)
{
    const float f = (float) nextRandomBits (state) / 4294967296.0f;
    return f == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : f;
}
} // namespace vond
