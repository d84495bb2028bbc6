#pragma once
// Soft saturation shared by the filter and the delay's feedback loop.

#include <algorithm>

namespace vond
{
// Odd, slope 1 at 0, exactly +-1 at +-3 (the argument is clamped there): x (27 + x^2) / (27 + 9 x^2).
inline float padeTanh (float x)
{
    x = std::clamp (x, -3.0f, 3.0f);
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}
} // namespace vond
