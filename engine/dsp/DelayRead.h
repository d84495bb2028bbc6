#pragma once
// Reading a circular delay line between its samples: echoes, choruses, flangers, slices, grains.

#include <cmath>

namespace vond
{
// Where a read at `position` samples falls on a line of `length` (any real position: it is
// wrapped into 0..length): the two samples around it and the weight of the second. The two
// sides of a stereo line read at one place share one tap. Position is float or double; the
// interpolation runs in that precision.
template <typename Position>
struct DelayTap
{
    DelayTap (int length, Position position)
    {
        // Most reads fall inside the line or less than one length behind its start.
        Position p = position;
        if (p < 0 && p >= -(Position) length)
            p += (Position) length;
        else if (p < 0 || p >= (Position) length)
        {
            p = std::fmod (p, (Position) length);
            if (p < 0)
                p += (Position) length;
        }
        // A position a hair below 0 lands on the length itself once a length is added.
        const Position whole = std::floor (p);
        i0 = (int) whole;
        if (i0 >= length)
            i0 -= length;
        i1 = i0 + 1 < length ? i0 + 1 : 0;
        frac = p - whole;
    }

    // The line's value here, linearly interpolated.
    float read (const float* line) const { return (float) (line[i0] + (Position) (line[i1] - line[i0]) * frac); }

    int i0 = 0, i1 = 0;
    Position frac = 0;
};

// The line's value at `position` samples, linearly interpolated between the two samples around it.
template <typename Position>
float readDelay (const float* line, int length, Position position)
{
    return DelayTap<Position> (length, position).read (line);
}
} // namespace vond
