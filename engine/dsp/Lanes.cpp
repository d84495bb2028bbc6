// The SIMD layer's choice of instruction set, and its functions that run on plain arrays.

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

void laneExp2Block (const float* x, float* y, int count)
{
    const VoiceTag d;
    for (int i = 0; i < count; i += (int) hn::Lanes (d))
        hn::StoreU (exp2 (d, hn::LoadU (d, x + i)), d, y + i);
}

void lanePowBlock (float base, const float* x, float* y, int count)
{
    const VoiceTag d;
    for (int i = 0; i < count; i += (int) hn::Lanes (d))
        hn::StoreU (pow (d, base, hn::LoadU (d, x + i)), d, y + i);
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <atomic>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace vond
{
VOND_LANES_EXPORT (laneWidth);
VOND_LANES_EXPORT (laneExp2Block);
VOND_LANES_EXPORT (lanePowBlock);

namespace
{
// Whether the build carries code for t: the baseline always, the others as Highway compiled them.
bool compiled (lanes::Target t)
{
    switch (t)
    {
        case lanes::sse4: return (HWY_TARGETS & HWY_SSE4) != 0;
        case lanes::avx2: return (HWY_TARGETS & HWY_AVX2) != 0;
        case lanes::avx3: return (HWY_TARGETS & HWY_AVX3) != 0;
        default: return true;
    }
}

// Whether the processor (and the operating system, for the wide registers) runs everything
// the compiler may use for t: the feature lists Highway compiles each x86 target with.
bool processorRuns (lanes::Target t)
{
#if HWY_ARCH_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (t == lanes::baseline || ! __get_cpuid (1, &a, &b, &c, &d))
        return t == lanes::baseline;
    const bool sse4 = (d & bit_SSE2) && (c & bit_SSSE3) && (c & bit_SSE4_1) && (c & bit_SSE4_2) && (c & bit_PCLMUL)
                      && (c & bit_AES);
    if (t == lanes::sse4)
        return sse4;

    uint64_t osState = 0;   // XCR0: which register sets the operating system saves
    if (c & bit_OSXSAVE)
    {
        unsigned low = 0, high = 0;
        __asm__ ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        osState = ((uint64_t) high << 32) | low;
    }
    const bool avx = (c & bit_AVX) && (c & bit_FMA) && (c & bit_F16C) && (osState & 0x6) == 0x6;

    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if (! __get_cpuid_count (7, 0, &a7, &b7, &c7, &d7))
        return false;
    const bool avx2 = sse4 && avx && (b7 & bit_AVX2) && (b7 & bit_BMI) && (b7 & bit_BMI2);
    if (t == lanes::avx2)
        return avx2;
    return avx2 && (osState & 0xe0) == 0xe0 && (b7 & bit_AVX512F) && (b7 & bit_AVX512VL) && (b7 & bit_AVX512DQ)
           && (b7 & bit_AVX512BW);
#else
    return t == lanes::baseline;
#endif
}

lanes::Target best()
{
    for (int t = lanes::targetCount - 1; t > lanes::baseline; --t)
        if (compiled ((lanes::Target) t) && processorRuns ((lanes::Target) t))
            return (lanes::Target) t;
    return lanes::baseline;
}

// Chosen once while the program loads, so no kernel call on the audio thread runs the processor
// query or a first-use guard.
const lanes::Target chosen = best();

std::atomic<int> forced { -1 };
} // namespace

lanes::Target lanes::target()
{
    const int f = forced.load (std::memory_order_relaxed);
    return f >= 0 ? (Target) f : chosen;
}

const char* lanes::targetName (Target t)
{
    switch (t)
    {
        case sse4: return "SSE4";
        case avx2: return "AVX2";
        case avx3: return "AVX3";
        default: return hwy::TargetName (HWY_STATIC_TARGET);
    }
}

std::vector<lanes::Target> lanes::availableTargets()
{
    std::vector<Target> targets { baseline };
    for (int t = baseline + 1; t < targetCount; ++t)
        if (compiled ((Target) t) && processorRuns ((Target) t))
            targets.push_back ((Target) t);
    return targets;
}

void lanes::forceTarget (Target t)
{
    forced.store ((int) t, std::memory_order_relaxed);
}

void lanes::releaseTarget()
{
    forced.store (-1, std::memory_order_relaxed);
}

int lanes::width()
{
    return VOND_LANES_DISPATCH (laneWidth)();
}

void lanes::exp2Block (const float* x, float* y, int count)
{
    VOND_LANES_DISPATCH (laneExp2Block) (x, y, count);
}

void lanes::powBlock (float base, const float* x, float* y, int count)
{
    VOND_LANES_DISPATCH (lanePowBlock) (base, x, y, count);
}
} // namespace vond
#endif
