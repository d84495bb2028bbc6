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
    using Level = TableLevel<D>;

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

    // The level Wavetable::levelFor picks for the increment, on each lane.
    HWY_INLINE Level levelFor (V increment) const { return oneFrameLevel (d, tableLevelFor (d, increment)); }

    HWY_INLINE V read (const float* data, const Level& level, V phase) const { return readTable (d, data, level, phase); }

    D d;
    const vco::Tables& tables;
    bool wanted[waveCount];
};
} // namespace
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#endif // include guard
