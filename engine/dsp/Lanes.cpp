// The SIMD layer's functions that run on plain arrays, and what it chose on this processor.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/Lanes.cpp"
#include <hwy/foreach_target.h>

#include "engine/dsp/Lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
int laneWidth()
{
    return (int) hn::Lanes (VoiceTag());
}

const char* laneTargetName()
{
    return hwy::TargetName (HWY_TARGET);
}

void laneExp2Block (const float* x, float* y, int count)
{
    const VoiceTag d;
    for (int i = 0; i < count; i += (int) hn::Lanes (d))
        hn::StoreU (exp2 (d, hn::LoadU (d, x + i)), d, y + i);
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vond
{
HWY_EXPORT (laneWidth);
HWY_EXPORT (laneTargetName);
HWY_EXPORT (laneExp2Block);

void lanes::exp2Block (const float* x, float* y, int count)
{
    HWY_DYNAMIC_DISPATCH (laneExp2Block) (x, y, count);
}

int lanes::width()
{
    return HWY_DYNAMIC_DISPATCH (laneWidth)();
}

const char* lanes::targetName()
{
    return HWY_DYNAMIC_DISPATCH (laneTargetName)();
}
} // namespace vond
#endif
