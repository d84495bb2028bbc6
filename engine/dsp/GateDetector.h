#pragma once
// Reading gates and triggers off a cable.

namespace vond
{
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
} // namespace vond
