// The SIMD layer's functions on every instruction set this build carries: the same figures
// everywhere, always the float nearest the exact value (the C library's float functions are a
// last digit off now and then), and padeTanh to the bit.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/LanesTest.cpp"
#include <hwy/foreach_target.h>

#include "engine/dsp/Lanes-inl.h"
#include "engine/dsp/PadeTanh.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
enum LaneFunction { exp2Function, powFunction, prewarpFunction, sinFunction, padeTanhFunction, wrapFunction };

constexpr float powBase = 1000.0f;
constexpr double prewarpRate = 96000.0;

// Applies a function of the layer to count values (a multiple of 16).
void applyLaneFunction (int function, const float* in, float* out, size_t count)
{
    const VoiceTag d;
    for (size_t i = 0; i < count; i += hn::Lanes (d))
    {
        const auto x = hn::LoadU (d, in + i);
        Voices y;
        switch (function)
        {
            case exp2Function: y = exp2 (d, x); break;
            case powFunction: y = pow (d, powBase, x); break;
            case prewarpFunction: y = prewarpedGain (d, x, prewarpRate); break;
            case sinFunction: y = sin (d, x); break;
            case padeTanhFunction: y = padeTanh (d, x); break;
            default: y = wrapPhase (d, x); break;
        }
        hn::StoreU (y, d, out + i);
    }
}

// The lanes of voices first.. whose bit is set, as 0/1 per lane.
void laneMask (int first, uint32_t mask, float* out)
{
    const VoiceTag d;
    hn::StoreU (hn::IfThenElseZero (lanesOf (d, first, mask), hn::Set (d, 1.0f)), d, out);
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "support/LaneTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vond
{
VOND_LANES_EXPORT (applyLaneFunction);
VOND_LANES_EXPORT (laneMask);

namespace
{
// Distance in units in the last place between two floats of the same sign.
int64_t ulps (float a, float b)
{
    int32_t ia, ib;
    std::memcpy (&ia, &a, 4);
    std::memcpy (&ib, &b, 4);
    return std::abs ((int64_t) ia - (int64_t) ib);
}

std::vector<float> range (float from, float to, float step)
{
    std::vector<float> values;
    for (float x = from; x < to; x += step)
        values.push_back (x);
    while (values.size() % 16 != 0)
        values.push_back (to);
    return values;
}

std::vector<float> throughLanes (int function, const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    VOND_LANES_DISPATCH (applyLaneFunction) (function, in.data(), out.data(), in.size());
    return out;
}

TEST (LanesTest, FunctionsMatchTheScalarLibraryOnEveryTarget)
{
    struct Case
    {
        const char* name;
        int function;
        std::vector<float> in;
        std::function<float (float)> exact;     // the exact value rounded to float
        std::function<float (float)> library;   // what the C library's float function gives
    };
    const auto exactExp2 = [] (float x) { return (float) std::exp2 ((double) x); };
    const auto exactPow = [] (float x) { return (float) std::pow ((double) HWY_NAMESPACE::powBase, (double) x); };
    const auto prewarp = [] (float f)
    {
        const double rate = HWY_NAMESPACE::prewarpRate;
        return (float) std::tan (3.14159265358979323846 * std::min ((double) f, 0.49 * rate) / rate);
    };
    const auto pade = [] (float x) { return padeTanh (x); };
    const auto wrap = [] (float x) { return x - std::floor (x); };
    const Case cases[] = {
        // Pitches and cutoffs in octaves.
        { "exp2", HWY_NAMESPACE::exp2Function, range (-20.0f, 20.0f, 0.000731f), exactExp2, [] (float x) { return std::exp2 (x); } },
        // The VCA's curve, 1000^c for c in 0..1.
        { "pow", HWY_NAMESPACE::powFunction, range (0.0f, 1.0f, 0.0000173f), exactPow,
          [] (float x) { return std::pow (HWY_NAMESPACE::powBase, x); } },
        // Cutoffs from 10 Hz to beyond 0.49 of the rate, where the prewarp stops rising.
        { "prewarp", HWY_NAMESPACE::prewarpFunction, range (10.0f, 50000.0f, 0.917f), prewarp, prewarp },
        // An oscillator's phase in radians, and beyond.
        { "sin", HWY_NAMESPACE::sinFunction, range (-7.0f, 14.0f, 0.000377f), [] (float x) { return (float) std::sin ((double) x); },
          [] (float x) { return std::sin (x); } },
        { "padeTanh", HWY_NAMESPACE::padeTanhFunction, range (-5.0f, 5.0f, 0.000377f), pade, pade },
        { "wrap", HWY_NAMESPACE::wrapFunction, range (-3.0f, 3.0f, 0.000411f), wrap, wrap },
    };

    for (const auto& c : cases)
    {
        std::vector<float> first;
        test::onEveryLaneTarget ([&] (const char* target)
                       {
                           const auto out = throughLanes (c.function, c.in);
                           int64_t fromExact = 0, fromLibrary = 0;
                           for (size_t i = 0; i < c.in.size(); ++i)
                           {
                               fromExact = std::max (fromExact, ulps (out[i], c.exact (c.in[i])));
                               fromLibrary = std::max (fromLibrary, ulps (out[i], c.library (c.in[i])));
                           }
                           EXPECT_EQ (fromExact, 0) << c.name << " on " << target;
                           EXPECT_LE (fromLibrary, 1) << c.name << " on " << target;

                           // Every instruction set gives the same figures.
                           if (first.empty())
                               first = out;
                           else
                               EXPECT_EQ (out, first) << c.name << " on " << target;
                       });
    }
}

// The prewarp over the cutoffs a filter uses (up to 0.225 of the oversampled rate) is within
// 1e-6 of the exact tangent.
TEST (LanesTest, PrewarpIsAccurateToOnePartInAMillion)
{
    const auto in = range (10.0f, 0.225f * (float) HWY_NAMESPACE::prewarpRate, 1.37f);
    test::onEveryLaneTarget ([&] (const char* target)
                   {
                       const auto out = throughLanes (HWY_NAMESPACE::prewarpFunction, in);
                       double worst = 0.0;
                       for (size_t i = 0; i < in.size(); ++i)
                       {
                           const double exact = std::tan (3.14159265358979323846 * in[i] / HWY_NAMESPACE::prewarpRate);
                           worst = std::max (worst, std::abs (out[i] - exact) / exact);
                       }
                       EXPECT_LT (worst, 1e-6) << target;
                   });
}

TEST (LanesTest, LaneMasksFollowTheVoiceBits)
{
    test::onEveryLaneTarget ([&] (const char* target)
                   {
                       for (const int first : { 0, 4, 8 })
                           for (const uint32_t mask : { 0x0u, 0x1u, 0x5a5au, 0xffffu, 0x8000u })
                           {
                               float lanes[16] {};
                               VOND_LANES_DISPATCH (laneMask) (first, mask, lanes);
                               for (int lane = 0; lane < lanes::width(); ++lane)
                                   EXPECT_EQ (lanes[lane], ((mask >> (first + lane)) & 1u) ? 1.0f : 0.0f)
                                       << target << " first " << first << " lane " << lane;
                           }
                   });
}
} // namespace
} // namespace vond
#endif
