#pragma once
// Runs a test body once per instruction set that the SIMD layer can run on this processor,
// every kernel call forced onto it, so that each set's code is checked (and compared).

#include "engine/dsp/Lanes.h"

#include <functional>

namespace vond::test
{
inline void onEveryLaneTarget (const std::function<void (const char* targetName)>& body)
{
    for (const auto target : lanes::availableTargets())
    {
        lanes::forceTarget (target);
        body (lanes::targetName (target));
    }
    lanes::releaseTarget();
}
} // namespace vond::test
