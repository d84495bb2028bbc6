#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/tables/TripleOscLanes.cpp"
#include <hwy/foreach_target.h>

#include "engine/dsp/Lanes-inl.h"
#include "modules/tables/TripleOscLanes.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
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
    hn::Vec<D> increment[oscillators];
    TableLevel<D> level[oscillators];   // the levels of oscillators nobody modulates
    hn::Vec<D> fmA, fmB;                // cycles per unit of modulator
    hn::Mask<D> need2, need3;           // lanes where oscillators 2 and 3 are heard or read
    bool anyNeed2, anyNeed3, anyFmA, anyFmB;
};

// The chain of one copy with pitch ratio `ratio` for one sample (oscillator 3, then 2, then 1):
// its mix of the three, and its state moved on. An oscillator nobody hears and nothing reads is
// not computed: 3 when silent and modulating nothing (its feedback memory then rests at 0), 2 when
// silent and not modulating 1, 1 when silent.
template <class D>
HWY_INLINE hn::Vec<D> copySample (D d, const osc3::Settings& s, const SampleShared<D>& shared, float ratio,
                                  CopyState<D>& cp, const osc3::Tables& tables)
{
    const auto zero = hn::Zero (d);
    const auto limit = hn::Set (d, maxIncrement);
    const auto r = hn::Set (d, ratio);

    auto o3 = zero;
    if (shared.anyNeed3)
        o3 = hn::IfThenElseZero (shared.need3, wave (d, s.wave[2], wrapPhase (d, cp.phase[2] + hn::Set (d, s.feedbackAmount) * cp.feedbackSample),
                                                     shared.level[2], tables));
    cp.feedbackSample = o3;
    cp.phase[2] = advance (d, cp.phase[2], hn::Min (r * shared.increment[2], limit));

    const auto inc2 = hn::Min (r * shared.increment[1], limit);
    const auto m2 = cp.phase[1] + shared.fmB * o3;
    auto o2 = zero;
    if (shared.anyNeed2)
    {
        auto level = shared.level[1];
        if (shared.anyFmB)
            level = selectLevel (d, hn::Gt (shared.fmB, zero), tableLevel (d, tables.levelStart, modulatedLevel (d, m2, cp.modulatedPhase[1], inc2)), level);
        o2 = hn::IfThenElseZero (shared.need2, wave (d, s.wave[1], wrapPhase (d, m2), level, tables));
    }
    cp.modulatedPhase[1] = m2;
    cp.phase[1] = advance (d, cp.phase[1], inc2);

    const auto inc1 = hn::Min (r * shared.increment[0], limit);
    const auto m1 = cp.phase[0] + shared.fmA * o2;
    auto o1 = zero;
    if (s.level[0] != 0.0f)
    {
        auto level = shared.level[0];
        if (shared.anyFmA)
            level = selectLevel (d, hn::Gt (shared.fmA, zero), tableLevel (d, tables.levelStart, modulatedLevel (d, m1, cp.modulatedPhase[0], inc1)), level);
        o1 = wave (d, s.wave[0], wrapPhase (d, m1), level, tables);
    }
    cp.modulatedPhase[0] = m1;
    cp.phase[0] = advance (d, cp.phase[0], inc1);

    return o1 * hn::Set (d, s.level[0]) + o2 * hn::Set (d, s.level[1]) + o3 * hn::Set (d, s.level[2]);
}

template <class D>
void chainGroup (D d, const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables, int first)
{
    using V = hn::Vec<D>;
    const auto& s = run.settings;
    const auto running = hn::And (lanesOf (d, first, run.running), lanesBelow (d, first, run.voices));
    const auto load = [&] (const float* lanes) { return hn::Load (d, lanes + first); };
    const auto zero = hn::Zero (d);
    const auto one = hn::Set (d, 1.0f);

    CopyState<D> copies[copyCount];
    for (int c = 0; c < run.copies; ++c)
    {
        for (int k = 0; k < oscillators; ++k)
            copies[c].phase[k] = load (state.phase[c][k]);
        for (int k = 0; k < 2; ++k)
            copies[c].modulatedPhase[k] = load (state.modulatedPhase[c][k]);
        copies[c].feedbackSample = load (state.feedbackSample[c]);
    }

    // Lanes where oscillators 3 and 2 are needed whatever the FM amounts are.
    const bool always3 = s.level[2] != 0.0f || s.feedbackAmount > 0.0f;
    const bool always2 = s.level[1] != 0.0f;
    const auto allLanes = hn::Eq (zero, zero);

    for (int i = 0; i < run.samples; ++i)
    {
        SampleShared<D> shared;
        const auto e = run.fm != nullptr ? hn::Set (d, 0.1f) * load (run.fm[i]) : zero;
        const auto a = clamp (d, hn::Set (d, s.fm21) + e, 0.0f, 1.0f), b = clamp (d, hn::Set (d, s.fm32) + e, 0.0f, 1.0f);
        shared.fmA = hn::Set (d, 1.5f) * a * a;
        shared.fmB = hn::Set (d, 1.5f) * b * b;
        const auto unison = clamp (d, hn::Set (d, s.unison) + (run.unison != nullptr ? hn::Set (d, 0.1f) * load (run.unison[i]) : zero), 0.0f, 1.0f);

        const auto base = load (run.increment[i]);
        for (int k = 0; k < oscillators; ++k)
        {
            shared.increment[k] = clamp (d, base * hn::Set (d, s.octaveScale[k]), 0.0f, maxIncrement);
            // The fastest unison copy decides, so no copy aliases.
            shared.level[k] = tableLevel (d, tables.levelStart,
                                          tableLevelFor (d, hn::Min (hn::Set (d, s.fastest) * shared.increment[k], hn::Set (d, maxIncrement))));
        }
        const auto fmAOn = hn::Gt (shared.fmA, zero), fmBOn = hn::Gt (shared.fmB, zero);
        shared.anyFmA = ! hn::AllFalse (d, hn::And (fmAOn, running));
        shared.anyFmB = ! hn::AllFalse (d, hn::And (fmBOn, running));
        shared.need3 = always3 ? allLanes : fmBOn;
        shared.need2 = always2 ? allLanes : fmAOn;
        shared.anyNeed3 = always3 || shared.anyFmB;
        shared.anyNeed2 = always2 || shared.anyFmA;

        const auto centre = copySample (d, s, shared, s.ratio[0], copies[0], tables);
        auto left = hn::Set (d, s.gainLeft[0]) * centre;
        auto right = hn::Set (d, s.gainRight[0]) * centre;
        auto mono = centre;

        // The unison copies run only in lanes whose unison is above 0.001; elsewhere they stand still.
        const auto unisonOn = hn::Gt (unison, hn::Set (d, 0.001f));
        if (run.copies > 1 && ! hn::AllFalse (d, hn::And (unisonOn, running)))
        {
            for (int c = 1; c < run.copies; ++c)
            {
                CopyState<D> next = copies[c];
                const auto mix = hn::IfThenElseZero (unisonOn, copySample (d, s, shared, s.ratio[c], next, tables) * unison);
                for (int k = 0; k < oscillators; ++k)
                    copies[c].phase[k] = hn::IfThenElse (unisonOn, next.phase[k], copies[c].phase[k]);
                for (int k = 0; k < 2; ++k)
                    copies[c].modulatedPhase[k] = hn::IfThenElse (unisonOn, next.modulatedPhase[k], copies[c].modulatedPhase[k]);
                copies[c].feedbackSample = hn::IfThenElse (unisonOn, next.feedbackSample, copies[c].feedbackSample);
                left = left + hn::Set (d, s.gainLeft[c]) * mix;
                right = right + hn::Set (d, s.gainRight[c]) * mix;
                mono = mono + mix;
            }
        }

        const V gain = s.unisonCv ? hn::Set (d, 5.0f) / hn::Sqrt (one + hn::Set (d, 6.0f) * unison * unison) : hn::Set (d, s.knobGain);
        if (run.left != nullptr)
        {
            hn::Store (hn::IfThenElseZero (running, left * gain), d, run.left[i] + first);
            hn::Store (hn::IfThenElseZero (running, right * gain), d, run.right[i] + first);
        }
        if (run.mono != nullptr)
            hn::Store (hn::IfThenElseZero (running, mono * gain), d, run.mono[i] + first);
    }

    const auto keep = [&] (float* lanes, V value)
    { hn::Store (hn::IfThenElse (running, value, load (lanes)), d, lanes + first); };
    for (int c = 0; c < run.copies; ++c)
    {
        for (int k = 0; k < oscillators; ++k)
            keep (state.phase[c][k], copies[c].phase[k]);
        for (int k = 0; k < 2; ++k)
            keep (state.modulatedPhase[c][k], copies[c].modulatedPhase[k]);
        keep (state.feedbackSample[c], copies[c].feedbackSample);
    }
}
} // namespace

void tripleOscChains (const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables)
{
    withVoiceWidth (run.voices, [&] (auto d)
    {
        for (int first = 0; first < run.voices; first += (int) hn::Lanes (d))
            chainGroup (d, run, state, tables, first);
    });
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vond
{
VOND_LANES_EXPORT (tripleOscChains);

void osc3::run (const LaneRun& run, VoiceLanes& voices, const Tables& tables)
{
    VOND_LANES_DISPATCH (tripleOscChains) (run, voices, tables);
}
} // namespace vond
#endif
