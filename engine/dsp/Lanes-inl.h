// Voices in SIMD lanes, the per-target half of the shared SIMD layer (see engine/dsp/Lanes.h).
// Included by kernel files after <hwy/foreach_target.h>, so it is compiled once per instruction
// set; everything here lives in vond::HWY_NAMESPACE.
//
// The functions give the same figures on every instruction set and match the scalar code they
// stand for: no fused multiply-add, no approximate reciprocals; exp2, pow, sin and the filter
// prewarp are evaluated in double precision and rounded once, so they return the float nearest
// the exact value (the C library's float functions miss it by a last digit now and then).

// Per-target include guard: toggled for each instruction set foreach_target compiles.
#if defined(VOND_ENGINE_DSP_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VOND_ENGINE_DSP_LANES_INL_H_
#undef VOND_ENGINE_DSP_LANES_INL_H_
#else
#define VOND_ENGINE_DSP_LANES_INL_H_
#endif

#include "engine/dsp/Lanes.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// One vector of voices: as many as the instruction set's widest float vector holds, at most 16.
using VoiceTag = hn::CappedTag<float, maxChannels>;
using Voices = hn::Vec<VoiceTag>;

// Calls body (d) with the narrowest vector of voices that holds `voices` of them (4, 8 or 16
// lanes, as far as the instruction set goes), so that a few voices are not computed in lanes
// that nobody listens to: a kernel templated on its tag runs its groups of voices inside.
template <class Body>
HWY_INLINE void withVoiceWidth (int voices, Body&& body)
{
    if (voices <= 4)
        body (hn::CappedTag<float, 4>());
    else if (voices <= 8)
        body (hn::CappedTag<float, 8>());
    else
        body (VoiceTag());
}

// Lanes of the group starting at voice `first` that belong to voices below `count`.
template <class D>
HWY_INLINE hn::Mask<D> lanesBelow (D d, int first, int count)
{
    return hn::FirstN (d, (size_t) std::max (count - first, 0));
}

// Lanes whose bit is set in `mask`, for the group starting at voice `first`.
template <class D>
HWY_INLINE hn::Mask<D> lanesOf (D d, int first, uint32_t mask)
{
    const hn::RebindToUnsigned<D> du;
    const auto bit = hn::Set (du, 1u) << hn::Iota (du, (uint32_t) first);
    return hn::RebindMask (d, hn::TestBit (hn::Set (du, mask), bit));
}

// std::clamp for lanes: lo below lo, hi above hi.
template <class D>
HWY_INLINE hn::Vec<D> clamp (D d, hn::Vec<D> x, float lo, float hi)
{
    return hn::Min (hn::Max (x, hn::Set (d, lo)), hn::Set (d, hi));
}

// vond::padeTanh, lane by lane, to the bit: x (27 + x^2) / (27 + 9 x^2) with x clamped to +-3.
template <class D>
HWY_INLINE hn::Vec<D> padeTanh (D d, hn::Vec<D> x)
{
    x = clamp (d, x, -3.0f, 3.0f);
    const auto x2 = x * x;
    return x * (hn::Set (d, 27.0f) + x2) / (hn::Set (d, 27.0f) + hn::Set (d, 9.0f) * x2);
}

// The fractional part, x - floor(x): an oscillator's phase wrapped into 0..1.
template <class D>
HWY_INLINE hn::Vec<D> wrapPhase (D, hn::Vec<D> x)
{
    return x - hn::Floor (x);
}

// A mip level of a band-limited one-frame table (modules/tables/Wavetable.h) in each lane: where
// it begins among the table's samples, its length less one, and its length.
template <class D>
struct TableLevel
{
    hn::Vec<hn::RebindToSigned<D>> start, mask;
    hn::Vec<D> size;
};

// Wavetable::levelFor, lane by lane: the smallest L with 2048 * increment <= 2^L (increment in
// cycles per sample), clamped to 0..10.
template <class D>
HWY_INLINE hn::Vec<hn::RebindToSigned<D>> tableLevelFor (D d, hn::Vec<D> increment)
{
    const hn::RebindToSigned<D> di;
    const auto x = hn::IfThenElse (hn::Gt (increment, hn::Set (d, 1e-6f)),
                                   hn::Min (hn::Set (d, 2048.0f) * increment, hn::Set (d, 4096.0f)), hn::Set (d, 0.002048f));
    const auto bits = hn::BitCast (di, x);
    // frexp's exponent, one less when x is a power of two.
    const auto exponent = hn::ShiftRight<23> (bits) - hn::Set (di, 126);
    const auto powerOfTwo = hn::Eq (hn::And (bits, hn::Set (di, 0x7fffff)), hn::Zero (di));
    const auto level = hn::IfThenElse (powerOfTwo, exponent - hn::Set (di, 1), exponent);
    return hn::Min (hn::Max (level, hn::Zero (di)), hn::Set (di, 10));
}

// Level `level` (0..10) of a one-frame table: its levels follow each other, level L holding
// max(256, 4096 >> L) samples, so it begins at 8192 - max(8192 >> L, 512) + 256 max(L - 4, 0).
template <class D>
HWY_INLINE TableLevel<D> oneFrameLevel (D d, hn::Vec<hn::RebindToSigned<D>> level)
{
    const hn::RebindToSigned<D> di;
    const auto size = hn::Max (hn::Set (di, 4096) >> level, hn::Set (di, 256));
    const auto start = hn::Set (di, 8192) - hn::Max (hn::Set (di, 8192) >> level, hn::Set (di, 512))
                       + hn::ShiftLeft<8> (hn::Max (level - hn::Set (di, 4), hn::Zero (di)));
    return { start, size - hn::Set (di, 1), hn::ConvertTo (d, size) };
}

// Wavetable::read of frame 0 of a one-frame table at `phase` (0..1) on each lane's level, to the
// bit: 4-point Catmull-Rom, indices wrapped.
template <class D>
HWY_INLINE hn::Vec<D> readTable (D d, const float* data, const TableLevel<D>& level, hn::Vec<D> phase)
{
    const hn::RebindToSigned<D> di;
    const auto x = level.size * phase;
    const auto i = hn::ConvertTo (di, x);
    const auto t = x - hn::ConvertTo (d, i);
    const auto tap = [&] (int offset)
    { return hn::GatherIndex (d, data, level.start + hn::And (i + hn::Set (di, offset), level.mask)); };
    const auto ym1 = tap (-1), y0 = tap (0), y1 = tap (1), y2 = tap (2);
    const auto c1 = hn::Set (d, 0.5f) * (y1 - ym1);
    const auto c2 = ym1 - hn::Set (d, 2.5f) * y0 + hn::Set (d, 2.0f) * y1 - hn::Set (d, 0.5f) * y2;
    const auto c3 = hn::Set (d, 0.5f) * (y2 - ym1) + hn::Set (d, 1.5f) * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

namespace lanesDetail
{
// f evaluated in double precision on each lane of x, then rounded to float.
template <class D, class F>
HWY_INLINE hn::Vec<D> inDoublePrecision (D d, hn::Vec<D> x, F f)
{
    using DD = hn::Repartition<double, D>;
    const DD dd;
    const hn::Rebind<float, DD> dh;
#if HWY_TARGET != HWY_SCALAR
    using Whole = hn::Rebind<double, D>;
    if constexpr (hn::MaxLanes (D()) * sizeof (double) <= HWY_MAX_BYTES && hn::MaxLanes (Whole()) == hn::MaxLanes (D()))
    {
        // The vector fits one register in double precision.
        const Whole dw;
        return hn::DemoteTo (d, f (dw, hn::PromoteTo (dw, x)));
    }
    else if constexpr (hn::MaxLanes (D()) >= 2 && hn::MaxLanes (D()) == 2 * hn::MaxLanes (DD()))
    {
        // Each half in registers: a round trip through memory would stall the load of the
        // whole vector behind the two half-width stores.
        const auto lower = hn::DemoteTo (dh, f (dd, hn::PromoteTo (dd, hn::LowerHalf (dh, x))));
        const auto upper = hn::DemoteTo (dh, f (dd, hn::PromoteTo (dd, hn::UpperHalf (dh, x))));
        return hn::Combine (d, upper, lower);
    }
#endif
    HWY_ALIGN float buffer[HWY_MAX_BYTES / sizeof (float)];
    hn::Store (x, d, buffer);
    for (size_t i = 0; i < hn::Lanes (d); i += hn::Lanes (dd))
        hn::Store (hn::DemoteTo (dh, f (dd, hn::PromoteTo (dd, hn::Load (dh, buffer + i)))), dh, buffer + i);
    return hn::Load (d, buffer);
}

// 2^y in double precision (y within -1000..1000): the Taylor series of 2^f for the fraction
// |f| <= 0.5 (error below 2e-16), scaled by 2^round(y) through the exponent bits.
template <class DD>
HWY_INLINE hn::Vec<DD> twoToThe (DD dd, hn::Vec<DD> y)
{
    const hn::RebindToSigned<DD> di;
    y = hn::Min (hn::Max (y, hn::Set (dd, -1000.0)), hn::Set (dd, 1000.0));
    const auto whole = hn::Round (y);
    const auto f = y - whole;

    // (ln 2)^k / k!, k = 12 down to 1.
    constexpr double c[] = { 2.5678435993488196e-11, 4.4455382718708101e-10, 7.0549116208011209e-09,
                             1.0178086009239696e-07, 1.3215486790144305e-06, 1.5252733804059838e-05,
                             1.5403530393381606e-04, 1.3333558146428441e-03, 9.6181291076284769e-03,
                             5.5504108664821576e-02, 2.4022650695910069e-01, 6.9314718055994529e-01 };
    auto p = hn::Set (dd, c[0]);
    for (size_t k = 1; k < sizeof (c) / sizeof (c[0]); ++k)
        p = p * f + hn::Set (dd, c[k]);
    p = p * f + hn::Set (dd, 1.0);

    const auto exponent = hn::ShiftLeft<52> (hn::ConvertTo (di, whole) + hn::Set (di, 1023));
    return p * hn::BitCast (dd, exponent);
}

// tan(theta) in double precision for theta within 0..pi/2: sine and cosine by their Taylor
// series on 0..pi/4 (error below 1e-16), the cotangent of the complement above pi/4.
template <class DD>
HWY_INLINE hn::Vec<DD> tangent (DD dd, hn::Vec<DD> theta)
{
    constexpr double quarterPi = 0.78539816339744830962, halfPi = 1.57079632679489661923;
    const auto upper = hn::Gt (theta, hn::Set (dd, quarterPi));
    const auto t = hn::IfThenElse (upper, hn::Set (dd, halfPi) - theta, theta);
    const auto t2 = t * t;

    // 1/(2k+1)! with alternating signs, k = 7 down to 1, and 1/(2k)! likewise, k = 8 down to 1.
    constexpr double s[] = { -7.6471637318198165e-13, 1.6059043836821613e-10, -2.5052108385441720e-08,
                             2.7557319223985891e-06, -1.9841269841269841e-04, 8.3333333333333333e-03,
                             -1.6666666666666667e-01 };
    constexpr double c[] = { 4.7794773323873853e-14, -1.1470745597729725e-11, 2.0876756987868099e-09,
                             -2.7557319223985891e-07, 2.4801587301587302e-05, -1.3888888888888889e-03,
                             4.1666666666666667e-02, -5.0000000000000000e-01 };
    auto sine = hn::Set (dd, s[0]);
    for (size_t k = 1; k < sizeof (s) / sizeof (s[0]); ++k)
        sine = sine * t2 + hn::Set (dd, s[k]);
    sine = (sine * t2 + hn::Set (dd, 1.0)) * t;

    auto cosine = hn::Set (dd, c[0]);
    for (size_t k = 1; k < sizeof (c) / sizeof (c[0]); ++k)
        cosine = cosine * t2 + hn::Set (dd, c[k]);
    cosine = cosine * t2 + hn::Set (dd, 1.0);

    return hn::IfThenElse (upper, cosine, sine) / hn::IfThenElse (upper, sine, cosine);
}

// sin(x) in double precision for any moderate x: reduced to -pi/2..pi/2, then the Taylor series
// to x^19 (error below 3e-16).
template <class DD>
HWY_INLINE hn::Vec<DD> sine (DD dd, hn::Vec<DD> x)
{
    constexpr double twoPi = 6.28318530717958647693, pi = 3.14159265358979323846, halfPi = 1.57079632679489661923;
    auto y = x - hn::Set (dd, twoPi) * hn::Round (x * hn::Set (dd, 1.0 / twoPi));
    y = hn::IfThenElse (hn::Gt (y, hn::Set (dd, halfPi)), hn::Set (dd, pi) - y, y);
    y = hn::IfThenElse (hn::Lt (y, hn::Set (dd, -halfPi)), hn::Set (dd, -pi) - y, y);
    const auto y2 = y * y;

    // 1/(2k+1)! with alternating signs, k = 9 down to 1.
    constexpr double s[] = { -8.2206352466243295e-18, 2.8114572543455206e-15, -7.6471637318198164e-13,
                             1.6059043836821613e-10, -2.5052108385441720e-08, 2.7557319223985893e-06,
                             -1.9841269841269841e-04, 8.3333333333333332e-03, -1.6666666666666666e-01 };
    auto p = hn::Set (dd, s[0]);
    for (size_t k = 1; k < sizeof (s) / sizeof (s[0]); ++k)
        p = p * y2 + hn::Set (dd, s[k]);
    return (p * y2 + hn::Set (dd, 1.0)) * y;
}
} // namespace lanesDetail

// 2^x, the float nearest the exact value (as std::exp2 gives it).
template <class D>
HWY_INLINE hn::Vec<D> exp2 (D d, hn::Vec<D> x)
{
    return lanesDetail::inDoublePrecision (d, x, [] (auto dd, auto y) { return lanesDetail::twoToThe (dd, y); });
}

// sin(x), the float nearest the exact value.
template <class D>
HWY_INLINE hn::Vec<D> sin (D d, hn::Vec<D> x)
{
    return lanesDetail::inDoublePrecision (d, x, [] (auto dd, auto y) { return lanesDetail::sine (dd, y); });
}

// base^x for a positive base, the float nearest the exact value (std::pow's figure, but for
// the last digit where the library rounds the other way).
template <class D>
HWY_INLINE hn::Vec<D> pow (D d, float base, hn::Vec<D> x)
{
    const double log2Base = std::log2 ((double) base);
    return lanesDetail::inDoublePrecision (d, x, [log2Base] (auto dd, auto y)
                                           { return lanesDetail::twoToThe (dd, y * hn::Set (dd, log2Base)); });
}

// The integrator gain of a bilinear (zero-delay) filter with its cutoff at cutoffHz, at
// sampleRate: tan(pi min(f, 0.49 fs) / fs) in double precision, rounded to float.
template <class D>
HWY_INLINE hn::Vec<D> prewarpedGain (D d, hn::Vec<D> cutoffHz, double sampleRate)
{
    return lanesDetail::inDoublePrecision (d, cutoffHz, [sampleRate] (auto dd, auto f)
                                           {
                                               const auto limited = hn::Min (f, hn::Set (dd, 0.49 * sampleRate));
                                               const auto pi = hn::Set (dd, 3.14159265358979323846);
                                               return lanesDetail::tangent (dd, pi * limited / hn::Set (dd, sampleRate));
                                           });
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#endif // include guard
