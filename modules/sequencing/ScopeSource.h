#pragma once
// What the scope display reads of a SCOPE module, reached from a Module by dynamic cast: its two
// history rings and where the next sample goes. The audio thread writes them while the message
// thread reads them without a lock. Every sample and the position are stored and loaded as single
// relaxed atomics, so a reader sees each value whole, from just before or just after a write: a
// drawn trace may end in a few samples of the next sub-block, which is harmless.

namespace vond
{
constexpr int scopeHistorySize = 262144;   // samples per ring, a power of two
constexpr int scopeHistoryMask = scopeHistorySize - 1;

class ScopeSource
{
public:
    virtual ~ScopeSource() = default;

    // The ring of input A (channel 0) or input B (channel 1), scopeHistorySize samples, each the
    // sum of the input's voices. Read it through scopeSample. It stays in place for the module's life.
    virtual const float* history (int channel) const = 0;

    // The index at which the next sample goes in both rings; the newest is just before it. It moves
    // on by a whole sub-block at a time.
    virtual int writePosition() const = 0;

    // Samples per second of the rings.
    virtual double historyRate() const = 0;
};

// Sample `index` (masked to the ring) of a history ring, while the audio thread may be writing it.
inline float scopeSample (const float* ring, int index)
{
    float value;
    __atomic_load (ring + (index & scopeHistoryMask), &value, __ATOMIC_RELAXED);
    return value;
}
} // namespace vond
