// The 3 OSC's lanes, the per-target part its kernel files share (see TripleOscLanes.h): the
// oscillators' waves, phases and mip levels, one sample of the copies' chains, and the kernels'
// declarations. Included by each kernel file after <hwy/foreach_target.h>, so it is compiled once
// per instruction set. The kernels are three files, one each, compiled side by side.

// Per-target include guard: toggled for each instruction set foreach_target compiles.
#if defined(VOND_MODULES_TABLES_TRIPLE_OSC_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VOND_MODULES_TABLES_TRIPLE_OSC_LANES_INL_H_
#undef VOND_MODULES_TABLES_TRIPLE_OSC_LANES_INL_H_
#else
#define VOND_MODULES_TABLES_TRIPLE_OSC_LANES_INL_H_
#endif

#include "engine/dsp/Lanes-inl.h"
#include "modules/tables/TripleOscLanes.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
// Every voice's chains, a vector of voices at a time (TripleOscLanes.cpp).
void tripleOscChains (const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables);
// A lone voice's copies side by side in the lanes (TripleOscLoneLanes.cpp).
void tripleOscLoneVoice (const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables);
// A lone voice's samples side by side in the lanes (TripleOscInTimeLanes.cpp).
void tripleOscLoneVoiceInTime (const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables);

namespace
{
using osc3::copyCount;
using osc3::oscillators;

constexpr float maxIncrement = 0.45f;   // cycles per sample

// One oscillator's wave at `phase` (0..1) on each lane's mip level: waveAt, lane by lane.
template <class D>
HWY_INLINE hn::Vec<D> wave (D d, int shape, hn::Vec<D> phase, const TableLevel<D>& level, const osc3::Tables& tables)
{
    switch (shape)
    {
        case 0: return sin (d, hn::Set (d, 6.2831855f) * phase);
        case 1: return readTable (d, tables.triangle, level, phase);
        case 3:
        {
            // The pulse of width 0.5: a ramp minus the same ramp half a cycle later.
            const auto a = readTable (d, tables.ramp, level, phase);
            auto q = phase - hn::Set (d, 0.5f);
            q = hn::IfThenElse (hn::Lt (q, hn::Zero (d)), q + hn::Set (d, 1.0f), q);
            const auto b = readTable (d, tables.ramp, level, q);
            return hn::Set (d, 2.0f * 0.5f - 1.0f) - (a - b);
        }
        default: return readTable (d, tables.ramp, level, phase);
    }
}

// A phase in [0, 1) moved on by an increment of at most 0.45 cycles.
template <class D>
HWY_INLINE hn::Vec<D> advance (D d, hn::Vec<D> phase, hn::Vec<D> increment)
{
    phase = phase + increment;
    return hn::IfThenElse (hn::Ge (phase, hn::Set (d, 1.0f)), phase - hn::Set (d, 1.0f), phase);
}

// The mip level for a phase-modulated oscillator: the read position may move faster than the
// phase itself, by the wrapped distance it moved since the last sample.
template <class D>
HWY_INLINE hn::Vec<hn::RebindToSigned<D>> modulatedLevel (D d, hn::Vec<D> position, hn::Vec<D> lastPosition, hn::Vec<D> increment)
{
    const auto moved = position - lastPosition;
    const auto distance = hn::Abs (moved - hn::Floor (moved + hn::Set (d, 0.5f)));
    return tableLevelFor (d, hn::Min (hn::Max (distance, increment), hn::Set (d, maxIncrement)));
}

// One copy of the chain for one sample.
template <class D>
struct CopyState
{
    hn::Vec<D> phase[oscillators], modulatedPhase[2], feedbackSample;
};

// What one sample gives every copy of a group of voices alike.
template <class D>
struct SampleShared
{
    using Levels = hn::Vec<hn::RebindToSigned<D>>;
    hn::Vec<D> increment[oscillators];
    Levels level[oscillators];   // mip levels of the oscillators nobody modulates
    hn::Vec<D> fmA, fmB;         // cycles per unit of modulator
    hn::Mask<D> need2, need3;    // lanes where oscillators 2 and 3 are heard or read
    bool anyNeed2, anyNeed3, anyFmA, anyFmB;
};

// The level of an oscillator phase-modulated in lanes `modulated` (when any is), else the shared one.
template <class D>
HWY_INLINE TableLevel<D> levelOf (D d, bool anyModulated, hn::Vec<D> fm, hn::Vec<hn::RebindToSigned<D>> shared,
                                  hn::Vec<D> position, hn::Vec<D> lastPosition, hn::Vec<D> increment)
{
    if (! anyModulated)
        return oneFrameLevel (d, shared);
    const auto modulated = hn::RebindMask (hn::RebindToSigned<D>(), hn::Gt (fm, hn::Zero (d)));
    return oneFrameLevel (d, hn::IfThenElse (modulated, modulatedLevel (d, position, lastPosition, increment), shared));
}

// The chains of `count` copies (pitch ratios r) for one sample, oscillator 3 of every copy, then
// 2, then 1: the copies are independent of each other, so the reads of one stage overlap. Gives
// each copy's mix of the three and moves its state on. An oscillator nobody hears and nothing
// reads is not computed: 3 when silent and modulating nothing (its feedback memory then rests at
// 0), 2 when silent and not modulating 1, 1 when silent.
template <int count, class D>
HWY_INLINE void copiesSample (D d, const osc3::Settings& s, const SampleShared<D>& shared, const hn::Vec<D>* r,
                              CopyState<D>* cp, hn::Vec<D>* mix, const osc3::Tables& tables)
{
    const auto zero = hn::Zero (d);
    const auto limit = hn::Set (d, maxIncrement);
    hn::Vec<D> o3[count], o2[count];

    for (int c = 0; c < count; ++c)
    {
        o3[c] = zero;
        if (shared.anyNeed3)
            o3[c] = hn::IfThenElseZero (shared.need3, wave (d, s.wave[2], wrapPhase (d, cp[c].phase[2] + hn::Set (d, s.feedbackAmount) * cp[c].feedbackSample),
                                                            oneFrameLevel (d, shared.level[2]), tables));
        cp[c].feedbackSample = o3[c];
        cp[c].phase[2] = advance (d, cp[c].phase[2], hn::Min (r[c] * shared.increment[2], limit));
    }

    for (int c = 0; c < count; ++c)
    {
        const auto inc2 = hn::Min (r[c] * shared.increment[1], limit);
        const auto m2 = cp[c].phase[1] + shared.fmB * o3[c];
        o2[c] = zero;
        if (shared.anyNeed2)
            o2[c] = hn::IfThenElseZero (shared.need2, wave (d, s.wave[1], wrapPhase (d, m2),
                                                            levelOf (d, shared.anyFmB, shared.fmB, shared.level[1], m2, cp[c].modulatedPhase[1], inc2), tables));
        cp[c].modulatedPhase[1] = m2;
        cp[c].phase[1] = advance (d, cp[c].phase[1], inc2);
    }

    for (int c = 0; c < count; ++c)
    {
        const auto inc1 = hn::Min (r[c] * shared.increment[0], limit);
        const auto m1 = cp[c].phase[0] + shared.fmA * o2[c];
        auto o1 = zero;
        if (s.level[0] != 0.0f)
            o1 = wave (d, s.wave[0], wrapPhase (d, m1), levelOf (d, shared.anyFmA, shared.fmA, shared.level[0], m1, cp[c].modulatedPhase[0], inc1), tables);
        cp[c].modulatedPhase[0] = m1;
        cp[c].phase[0] = advance (d, cp[c].phase[0], inc1);
        mix[c] = o1 * hn::Set (d, s.level[0]) + o2[c] * hn::Set (d, s.level[1]) + o3[c] * hn::Set (d, s.level[2]);
    }
}

// copiesSample for 1, 2 or all the copies: the loops unrolled for each count that occurs.
template <class D>
HWY_INLINE void copiesSample (D d, int count, const osc3::Settings& s, const SampleShared<D>& shared, const hn::Vec<D>* r,
                              CopyState<D>* cp, hn::Vec<D>* mix, const osc3::Tables& tables)
{
    if (count == 1)
        copiesSample<1> (d, s, shared, r, cp, mix, tables);
    else if (count == 2)
        copiesSample<2> (d, s, shared, r, cp, mix, tables);
    else
        copiesSample<copyCount> (d, s, shared, r, cp, mix, tables);
}

// A copy's state where `moves` is set, else as it was.
template <class D>
HWY_INLINE void moveWhere (hn::Mask<D> moves, const CopyState<D>& next, CopyState<D>& cp)
{
    for (int k = 0; k < oscillators; ++k)
        cp.phase[k] = hn::IfThenElse (moves, next.phase[k], cp.phase[k]);
    for (int k = 0; k < 2; ++k)
        cp.modulatedPhase[k] = hn::IfThenElse (moves, next.modulatedPhase[k], cp.modulatedPhase[k]);
    cp.feedbackSample = hn::IfThenElse (moves, next.feedbackSample, cp.feedbackSample);
}

// The shared part of one sample from the voices' increments before OCT and TUNE, FM CV and UNI CV
// (V), for the lanes in `running`; `unison` gets the unison amount, 0..1.
template <class D>
HWY_INLINE SampleShared<D> sampleShared (D d, const osc3::Settings& s, hn::Vec<D> base, hn::Vec<D> fm, hn::Vec<D> unisonCv,
                                         hn::Mask<D> running, hn::Vec<D>& unison)
{
    const auto zero = hn::Zero (d);
    SampleShared<D> shared;
    const auto e = hn::Set (d, 0.1f) * fm;
    const auto a = clamp (d, hn::Set (d, s.fm21) + e, 0.0f, 1.0f), b = clamp (d, hn::Set (d, s.fm32) + e, 0.0f, 1.0f);
    shared.fmA = hn::Set (d, 1.5f) * a * a;
    shared.fmB = hn::Set (d, 1.5f) * b * b;
    unison = clamp (d, hn::Set (d, s.unison) + hn::Set (d, 0.1f) * unisonCv, 0.0f, 1.0f);

    for (int k = 0; k < oscillators; ++k)
    {
        shared.increment[k] = clamp (d, base * hn::Set (d, s.octaveScale[k]), 0.0f, maxIncrement);
        // The fastest unison copy decides, so no copy aliases.
        shared.level[k] = tableLevelFor (d, hn::Min (hn::Set (d, s.fastest) * shared.increment[k], hn::Set (d, maxIncrement)));
    }

    // Oscillators 3 and 2 are needed everywhere when heard (or 3 feeding itself back), else only
    // where they modulate.
    const bool always3 = s.level[2] != 0.0f || s.feedbackAmount > 0.0f;
    const bool always2 = s.level[1] != 0.0f;
    const auto fmAOn = hn::Gt (shared.fmA, zero), fmBOn = hn::Gt (shared.fmB, zero);
    shared.anyFmA = ! hn::AllFalse (d, hn::And (fmAOn, running));
    shared.anyFmB = ! hn::AllFalse (d, hn::And (fmBOn, running));
    shared.need3 = always3 ? hn::Eq (zero, zero) : fmBOn;
    shared.need2 = always2 ? hn::Eq (zero, zero) : fmAOn;
    shared.anyNeed3 = always3 || shared.anyFmB;
    shared.anyNeed2 = always2 || shared.anyFmA;
    return shared;
}
} // namespace
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#endif
