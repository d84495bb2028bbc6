/*
 * Filters up to 16 voices at once through the allpass cascades of a 2x or 4x half-band
 * oversampler, one voice per SIMD lane. Highway compiles the kernel half once per instruction set,
 * and the HWY_ONCE half, built once, designs the coefficients with JUCE and picks a kernel at run
 * time. Each kernel loads a group's filter states into registers, runs the whole block, and writes
 * back only the lanes of voices below `voices`. A 4x up runs stage 0 then stage 1 through
 * `between`, and down runs them in reverse, so each stage's state and delay carry from block to
 * block.
 */
#undef HWY_TARGET_INCLUDE
// foreach_target re-includes the file named here once per instruction set, so it must name this
// file itself.
#define HWY_TARGET_INCLUDE "engine/dsp/HalfBandOversampler.cpp"
#include <hwy/foreach_target.h>

#include "engine/dsp/HalfBandOversampler.h"
#include "engine/dsp/Lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace
{
using Path = HalfBandOversampler::Path;

// One allpass of a cascade: out = a x + v; v = x - a out.
template <class V>
HWY_INLINE V allpass (V x, V a, V& v)
{
    const auto out = a * x + v;
    v = x - a * out;
    return out;
}

// JUCE snaps oversampler states within +-1e-8 to 0 after every block.
template <class D>
HWY_INLINE hn::Vec<D> snapped (D d, hn::Vec<D> v)
{
    // A lane is small when it is neither below -1e-8 nor above 1e-8: 5e-9 becomes 0, 2e-8 stays.
    const auto small = hn::Not (hn::Or (hn::Lt (v, hn::Set (d, -1.0e-8f)), hn::Gt (v, hn::Set (d, 1.0e-8f))));
    return hn::IfThenZeroElse (small, v);
}

// The cascades' states of one group of voices, held in registers while a block runs.
template <class D>
struct GroupState
{
    // Only the first count entries are filled: v holds each allpass's memory per voice, a its
    // coefficient copied to every lane.
    hn::Vec<D> v[HalfBandOversampler::maxAllpasses];
    hn::Vec<D> a[HalfBandOversampler::maxAllpasses];

    HWY_INLINE GroupState (D d, const Path& path, int first, int count)
    {
        for (int s = 0; s < count; ++s)
        {
            v[s] = hn::Load (d, path.state[s] + first);
            a[s] = hn::Set (d, path.coefficients[s]);
        }
    }

    HWY_INLINE void store (D d, Path& path, int first, int count, int voices) const
    {
        // Lanes of voices at or above `voices` get their old state back: with voices 5 in an
        // 8-lane group, lanes 5 to 7 are left as they were.
        const auto mine = lanesBelow (d, first, voices);
        for (int s = 0; s < count; ++s)
        {
            const auto old = hn::Load (d, path.state[s] + first);
            hn::Store (hn::IfThenElse (mine, snapped (d, v[s]), old), d, path.state[s] + first);
        }
    }
};

// Constant counts let the compiler keep every state in a register.
template <class D, int Direct, int Count>
HWY_INLINE void upGroup (D d, Path& path, const float (*in)[maxChannels], int n, int first, int voices,
                         float (*out)[maxChannels], int direct = Direct, int count = Count)
{
    // Each input frame gives two output frames: the even one through the first `direct` allpasses,
    // the odd one through the rest, each cascade keeping its own states.
    GroupState<D> s (d, path, first, count);
    for (int i = 0; i < n; ++i)
    {
        const auto x = hn::Load (d, in[i] + first);
        auto even = x;
        for (int k = 0; k < direct; ++k)
            even = allpass (even, s.a[k], s.v[k]);
        hn::Store (even, d, out[2 * i] + first);

        auto odd = x;
        for (int k = direct; k < count; ++k)
            odd = allpass (odd, s.a[k], s.v[k]);
        hn::Store (odd, d, out[2 * i + 1] + first);
    }
    s.store (d, path, first, count, voices);
}

template <class D, int Direct, int Count>
HWY_INLINE void downGroup (D d, Path& path, float* delay, const float (*in)[maxChannels], int n, int first, int voices,
                           float (*out)[maxChannels], int direct = Direct, int count = Count)
{
    GroupState<D> s (d, path, first, count);
    // held is the odd phase's output from the frame before, or from the last block on the first
    // frame, which delays the odd phase by one input pair.
    auto held = hn::Load (d, delay + first);
    const auto half = hn::Set (d, 0.5f);
    for (int i = 0; i < n; ++i)
    {
        auto even = hn::Load (d, in[2 * i] + first);
        for (int k = 0; k < direct; ++k)
            even = allpass (even, s.a[k], s.v[k]);

        auto odd = hn::Load (d, in[2 * i + 1] + first);
        for (int k = direct; k < count; ++k)
            odd = allpass (odd, s.a[k], s.v[k]);

        // Each output frame averages this pair's even result with the previous odd one: even 0.4
        // and held 0.2 give 0.3.
        hn::Store ((held + even) * half, d, out[i] + first);
        held = odd;
    }
    s.store (d, path, first, count, voices);
    // The last odd output is kept for the next block, for the voices in use only.
    hn::Store (hn::IfThenElse (lanesBelow (d, first, voices), held, hn::Load (d, delay + first)), d, delay + first);
}
} // namespace

void oversampleUpStage (Path& path, const float (*in)[maxChannels], int n, int voices, float (*out)[maxChannels])
{
    withVoiceWidth (voices, [&] (auto d)
    {
        using D = decltype (d);
        // With voices 6 the tag has 8 lanes (on an instruction set that has them), so one group
        // with first 0 covers all six.
        for (int first = 0; first < voices; first += (int) hn::Lanes (d))
        {
            // The cascades of the design in use: 3 + 2 and 2 + 2 allpasses.
            if (path.direct == 3 && path.count == 5)
                upGroup<D, 3, 5> (d, path, in, n, first, voices, out);
            else if (path.direct == 2 && path.count == 4)
                upGroup<D, 2, 4> (d, path, in, n, first, voices, out);
            else
                upGroup<D, 0, 0> (d, path, in, n, first, voices, out, path.direct, path.count);
        }
    });
}

void oversampleDownStage (Path& path, float* delay, const float (*in)[maxChannels], int n, int voices,
                          float (*out)[maxChannels])
{
    withVoiceWidth (voices, [&] (auto d)
    {
        using D = decltype (d);
        for (int first = 0; first < voices; first += (int) hn::Lanes (d))
        {
            // The cascades of the design in use: 2 + 2 and 2 + 1 allpasses.
            if (path.direct == 2 && path.count == 4)
                downGroup<D, 2, 4> (d, path, delay, in, n, first, voices, out);
            else if (path.direct == 2 && path.count == 3)
                downGroup<D, 2, 3> (d, path, delay, in, n, first, voices, out);
            else
                downGroup<D, 0, 0> (d, path, delay, in, n, first, voices, out, path.direct, path.count);
        }
    });
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <juce_dsp/juce_dsp.h>

namespace vond
{
VOND_LANES_EXPORT (oversampleUpStage);
VOND_LANES_EXPORT (oversampleDownStage);

namespace
{
// The allpass coefficients of JUCE's half-band design, direct path first, in JUCE's order.
void design (HalfBandOversampler::Path& path, float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth,
                                                                                                          stopbandDb);
    juce::Array<float> coefficients;
    for (int i = 0; i < structure.directPath.size(); ++i)
        coefficients.add (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        coefficients.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    // The direct path takes the larger half: 5 allpasses give direct 3 and odd 2, 4 give 2 and 2,
    // 3 give 2 and 1, the cascades the stage functions have fixed versions of.
    path.count = std::min (coefficients.size(), HalfBandOversampler::maxAllpasses);
    path.direct = path.count - path.count / 2;
    for (int i = 0; i < path.count; ++i)
        path.coefficients[i] = coefficients[i];
}
} // namespace

// An exponent outside 1..2 is clamped to it. Up paths: stage 0 width 0.06 at -70 dB, stage 1 width
// 0.12 at -62 dB; down paths: 0.075 at -60 dB and 0.15 at -52 dB.
HalfBandOversampler::HalfBandOversampler (int factorExponent)
    : stageCount (std::clamp (factorExponent, 1, 2))
{
    // Normal quality: the first stage has half the transition width of the second, and each
    // stage asks 8 dB less stopband rejection than the one before.
    for (int n = 0; n < stageCount; ++n)
    {
        const float widthScale = n == 0 ? 0.5f : 1.0f;
        design (stages[n].upPath, 0.12f * widthScale, -70.0f + 8.0f * (float) n);
        design (stages[n].downPath, 0.15f * widthScale, -60.0f + 8.0f * (float) n);
    }
}

void HalfBandOversampler::reset()
{
    // Both stages are cleared, the one a 2x run leaves unused too.
    for (auto& stage : stages)
    {
        for (auto* path : { &stage.upPath, &stage.downPath })
            for (auto& row : path->state)
                std::fill (std::begin (row), std::end (row), 0.0f);
        std::fill (std::begin (stage.delay), std::end (stage.delay), 0.0f);
    }
}

void HalfBandOversampler::up (const float (*in)[maxChannels], int n, int voices, float (*out)[maxChannels])
{
    if (stageCount == 1)
    {
        VOND_LANES_DISPATCH (oversampleUpStage) (stages[0].upPath, in, n, voices, out);
        return;
    }
    // 4x: stage 0 turns n frames into 2n in between, stage 1 turns those into 4n.
    VOND_LANES_DISPATCH (oversampleUpStage) (stages[0].upPath, in, n, voices, between.at);
    VOND_LANES_DISPATCH (oversampleUpStage) (stages[1].upPath, between.at, 2 * n, voices, out);
}

void HalfBandOversampler::down (const float (*in)[maxChannels], int n, int voices, float (*out)[maxChannels])
{
    if (stageCount == 1)
    {
        VOND_LANES_DISPATCH (oversampleDownStage) (stages[0].downPath, stages[0].delay, in, n, voices, out);
        return;
    }
    // in holds 4n frames; stage 1 halves them to 2n in between, stage 0 halves those to n, the
    // reverse of up.
    VOND_LANES_DISPATCH (oversampleDownStage) (stages[1].downPath, stages[1].delay, in, 2 * n, voices, between.at);
    VOND_LANES_DISPATCH (oversampleDownStage) (stages[0].downPath, stages[0].delay, between.at, n, voices, out);
}
} // namespace vond
#endif
