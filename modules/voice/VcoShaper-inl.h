// The VCO's waveforms in lanes, private to the VCO: what VcoModule::shape computes for one
// oscillator, lane by lane. Included by the VCO's kernel files after <hwy/foreach_target.h>, so it
// is compiled once per instruction set (see engine/dsp/Lanes-inl.h).

// Per-target include guard: toggled for each instruction set foreach_target compiles.
#if defined(VOND_MODULES_VOICE_VCOSHAPER_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VOND_MODULES_VOICE_VCOSHAPER_INL_H_
#undef VOND_MODULES_VOICE_VCOSHAPER_INL_H_
#else
#define VOND_MODULES_VOICE_VCOSHAPER_INL_H_
#endif

#include "engine/dsp/Lanes-inl.h"
#include "modules/voice/VcoLanes.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace
{
using vco::waveCount;
using vco::unisonCount;

// -25, -16.67, -8.33, +8.33, +16.67 and +25 cents.
constexpr float unisonRatios[unisonCount] { 0.98566318f, 0.99041915f, 0.99519807f,
                                            1.00482512f, 1.00967348f, 1.01454532f };
constexpr float maxIncrement = 0.45f;

template <class D>
struct Waves
{
    hn::Vec<D> w[waveCount];
};

// What VcoModule::shape computes for one oscillator per lane.
template <class D>
class Shaper
{
public:
    using V = hn::Vec<D>;

    Shaper (const vco::Tables& t, const bool* wantedWaves) : tables (t)
    {
        for (int w = 0; w < waveCount; ++w)
            wanted[w] = wantedWaves[w];
    }

    HWY_INLINE Waves<D> operator() (V phase, V increment, V width) const
    {
        const Level level = levelFor (increment);
        Waves<D> out;
        for (auto& w : out.w)
            w = hn::Zero (d);
        if (wanted[0])
            out.w[0] = waveAt<0> (level, phase, width);
        if (wanted[1])
            out.w[1] = waveAt<1> (level, phase, width);
        if (wanted[2])
            out.w[2] = waveAt<2> (level, phase, width);
        if (wanted[3])
            out.w[3] = waveAt<3> (level, phase, width);
        return out;
    }

    // Waveform W alone, as operator() gives it.
    template <int W>
    HWY_INLINE V wave (V phase, V increment, V width) const
    {
        if constexpr (W == 0)
            return waveAt<W> (Level {}, phase, width);
        else
            return waveAt<W> (levelFor (increment), phase, width);
    }

private:
    using Ints = hn::Vec<hn::RebindToSigned<D>>;

    // A table level per lane: where it starts, and its length less one.
    struct Level
    {
        Ints start, mask;
        V size;
    };

    template <int W>
    HWY_INLINE V waveAt (const Level& level, V phase, V width) const
    {
        if constexpr (W == 0)
            return sin (d, phase * hn::Set (d, 6.2831855f));
        if constexpr (W == 1)
            return read (tables.triangle, level, phase);
        if constexpr (W == 2)
            return read (tables.ramp, level, phase);

        // A ramp minus the same ramp delayed by the width: a step up at 0 and down at the width.
        const auto a = read (tables.ramp, level, phase);
        auto q = phase - width;
        q = hn::IfThenElse (hn::Lt (q, hn::Zero (d)), q + hn::Set (d, 1.0f), q);
        const auto b = read (tables.ramp, level, q);
        return hn::Set (d, 2.0f) * width - hn::Set (d, 1.0f) - (a - b);
    }

    // Wavetable::levelFor: the smallest L with 2048 * increment <= 2^L, clamped to 0..10.
    HWY_INLINE Level levelFor (V increment) const
    {
        const auto x = hn::IfThenElse (hn::Gt (increment, hn::Set (d, 1e-6f)),
                                       hn::Min (hn::Set (d, 2048.0f) * increment, hn::Set (d, 4096.0f)), hn::Set (d, 0.002048f));
        const auto bits = hn::BitCast (di, x);
        // frexp's exponent, one less when x is a power of two.
        const auto exponent = hn::ShiftRight<23> (bits) - hn::Set (di, 126);
        const auto powerOfTwo = hn::Eq (hn::And (bits, hn::Set (di, 0x7fffff)), hn::Zero (di));
        auto level = hn::IfThenElse (powerOfTwo, exponent - hn::Set (di, 1), exponent);
        level = hn::Min (hn::Max (level, hn::Zero (di)), hn::Set (di, 10));

        // Samples per frame on a level: max(256, 4096 >> level).
        const auto size = hn::Max (hn::Set (di, 4096) >> level, hn::Set (di, 256));
        return { hn::GatherIndex (di, tables.levelStart, level), size - hn::Set (di, 1), hn::ConvertTo (d, size) };
    }

    // Wavetable::read on frame 0: 4-point Catmull-Rom, indices wrapped.
    HWY_INLINE V read (const float* data, const Level& level, V phase) const
    {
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

    D d;
    hn::RebindToSigned<D> di;
    const vco::Tables& tables;
    bool wanted[waveCount];
};
} // namespace
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#endif // include guard
