#pragma once
// Reading a circular delay line between its samples: echoes, choruses, flangers, slices, grains.

#include <cmath>

namespace vond
{
// The line's value at `position` samples (any real number: it is wrapped into 0..length),
// linearly interpolated between the two samples around it. Position is float or double; the
// interpolation runs in that precision.
template <typename Position>
float readDelay (const float* line, int length, Position position)
{
    Position p = std::fmod (position, (Position) length);
    if (p < 0)
        p += (Position) length;
    const Position whole = std::floor (p);
    const int i0 = (int) whole % length;
    const int i1 = (i0 + 1) % length;
    const Position frac = p - whole;
    return (float) (line[i0] + (Position) (line[i1] - line[i0]) * frac);
}
} // namespace vond
