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
    V ratio[copyCount];
    for (int c = 0; c < run.copies; ++c)
    {
        ratio[c] = hn::Set (d, s.ratio[c]);
        for (int k = 0; k < oscillators; ++k)
            copies[c].phase[k] = load (state.phase[c][k]);
        for (int k = 0; k < 2; ++k)
            copies[c].modulatedPhase[k] = load (state.modulatedPhase[c][k]);
        copies[c].feedbackSample = load (state.feedbackSample[c]);
    }

    for (int i = 0; i < run.samples; ++i)
    {
        const auto base = load (run.increment[i]);
        const auto fm = run.fm != nullptr ? load (run.fm[i]) : zero;
        const auto unisonCv = run.unison != nullptr ? load (run.unison[i]) : zero;
        hn::Vec<D> unison;
        const auto shared = sampleShared (d, s, base, fm, unisonCv, running, unison);

        // The unison copies run only in lanes whose unison is above 0.001; elsewhere they stand still.
        const auto unisonOn = hn::Gt (unison, hn::Set (d, 0.001f));
        const int count = run.copies > 1 && ! hn::AllFalse (d, hn::And (unisonOn, running)) ? run.copies : 1;
        CopyState<D> next[copyCount];
        V mix[copyCount];
        for (int c = 0; c < count; ++c)
            next[c] = copies[c];
        copiesSample (d, count, s, shared, ratio, next, mix, tables);

        copies[0] = next[0];
        auto left = hn::Set (d, s.gainLeft[0]) * mix[0];
        auto right = hn::Set (d, s.gainRight[0]) * mix[0];
        auto mono = mix[0];
        for (int c = 1; c < count; ++c)
        {
            moveWhere (unisonOn, next[c], copies[c]);
            const auto m = hn::IfThenElseZero (unisonOn, mix[c] * unison);
            left = left + hn::Set (d, s.gainLeft[c]) * m;
            right = right + hn::Set (d, s.gainRight[c]) * m;
            mono = mono + m;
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

// A lone voice with its unison: the seven copies side by side in the lanes, where a vector of
// voices would hold the one voice in lanes mostly empty. The copies' mixes are added in copy
// order, as chainGroup adds them.
template <class D>
void loneVoiceCopies (D d, const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables)
{
    constexpr int columns = 8;   // the seven copies and one empty lane
    const int width = (int) hn::Lanes (d);
    const auto& s = run.settings;
    const auto zero = hn::Zero (d);
    const auto all = hn::Eq (zero, zero);

    // The copies of voice 0 as columns, one lane each.
    HWY_ALIGN float column[columns];
    const auto gather = [&] (auto field)
    {
        for (int c = 0; c < columns; ++c)
            column[c] = c < copyCount ? field (c) : 0.0f;
    };
    const int groups = (copyCount + width - 1) / width;
    CopyState<D> copies[copyCount];
    hn::Vec<D> ratio[copyCount];
    hn::Mask<D> centre[copyCount];
    for (int g = 0; g < groups; ++g)
    {
        const int first = g * width;
        auto& cp = copies[g];
        for (int k = 0; k < oscillators; ++k)
        {
            gather ([&] (int c) { return state.phase[c][k][0]; });
            cp.phase[k] = hn::Load (d, column + first);
        }
        for (int k = 0; k < 2; ++k)
        {
            gather ([&] (int c) { return state.modulatedPhase[c][k][0]; });
            cp.modulatedPhase[k] = hn::Load (d, column + first);
        }
        gather ([&] (int c) { return state.feedbackSample[c][0]; });
        cp.feedbackSample = hn::Load (d, column + first);
        gather ([&] (int c) { return s.ratio[c]; });
        ratio[g] = hn::Load (d, column + first);
        centre[g] = lanesBelow (d, first, 1);
    }

    for (int i = 0; i < run.samples; ++i)
    {
        const auto voice = [&] (const float (*frames)[maxChannels]) { return frames != nullptr ? hn::Set (d, frames[i][0]) : zero; };
        hn::Vec<D> unison;
        const auto shared = sampleShared (d, s, voice (run.increment), voice (run.fm), voice (run.unison), all, unison);
        const float u = hn::GetLane (unison);
        const bool unisonOn = u > 0.001f;

        // The unison copies move only while the unison is above 0.001.
        const int count = unisonOn ? groups : 1;
        CopyState<D> next[copyCount];
        hn::Vec<D> mixes[copyCount];
        for (int g = 0; g < count; ++g)
            next[g] = copies[g];
        copiesSample (d, count, s, shared, ratio, next, mixes, tables);
        HWY_ALIGN float mix[columns];
        for (int g = 0; g < count; ++g)
        {
            hn::Store (mixes[g], d, mix + g * width);
            moveWhere (unisonOn ? all : centre[g], next[g], copies[g]);
        }

        float left = s.gainLeft[0] * mix[0], right = s.gainRight[0] * mix[0], mono = mix[0];
        if (unisonOn)
            for (int c = 1; c < copyCount; ++c)
            {
                const float m = mix[c] * u;
                left = left + s.gainLeft[c] * m;
                right = right + s.gainRight[c] * m;
                mono = mono + m;
            }
        const float gain = s.unisonCv ? 5.0f / std::sqrt (1.0f + 6.0f * u * u) : s.knobGain;
        if (run.left != nullptr)
        {
            run.left[i][0] = left * gain;
            run.right[i][0] = right * gain;
        }
        if (run.mono != nullptr)
            run.mono[i][0] = mono * gain;
    }

    for (int g = 0; g < groups; ++g)
    {
        const int first = g * width;
        const auto& cp = copies[g];
        const auto scatter = [&] (hn::Vec<D> value, auto field)
        {
            hn::Store (value, d, column + first);
            for (int c = first; c < std::min (first + width, copyCount); ++c)
                field (c) = column[c];
        };
        for (int k = 0; k < oscillators; ++k)
            scatter (cp.phase[k], [&] (int c) -> float& { return state.phase[c][k][0]; });
        for (int k = 0; k < 2; ++k)
            scatter (cp.modulatedPhase[k], [&] (int c) -> float& { return state.modulatedPhase[c][k][0]; });
        scatter (cp.feedbackSample, [&] (int c) -> float& { return state.feedbackSample[c][0]; });
    }
}

// A lone voice without feedback and without UNI CV: nothing in its chain waits on an earlier
// output, only on the phases, so once the phases of the sub-block are laid out (a running sum),
// its samples side by side in the lanes go through the chain at once, copy after copy.
template <class D>
void loneVoiceInTime (D d, const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables)
{
    using V = hn::Vec<D>;
    const auto& s = run.settings;
    const int width = (int) hn::Lanes (d);
    const int n = run.samples;
    const auto zero = hn::Zero (d);
    const auto all = hn::Eq (zero, zero);
    const auto limit = hn::Set (d, maxIncrement);

    // Voice 0's signals as rows: increments before OCT and TUNE, FM CV, each oscillator's phase at
    // sample i and the increment that moves it on, the copies' sums; the read positions of
    // oscillators 1 and 2, the last one of the previous sub-block first.
    HWY_ALIGN float base[maxBlock] {}, fm[maxBlock] {}, phase[oscillators][maxBlock] {};
    HWY_ALIGN float increment[oscillators][maxBlock] {}, sides[2][maxBlock] {}, mono[maxBlock] {};
    float position[2][maxBlock + 1] {};
    for (int i = 0; i < n; ++i)
    {
        base[i] = run.increment[i][0];
        fm[i] = run.fm != nullptr ? run.fm[i][0] : 0.0f;
    }

    // Copy after copy (the unison, when it runs, runs in every sample), each added in copy order.
    for (int c = 0; c < run.copies; ++c)
    {
        const auto r = hn::Set (d, s.ratio[c]);
        for (int i = 0; i < n; i += width)
        {
            V unison;
            const auto shared = sampleShared (d, s, hn::Load (d, base + i), hn::Load (d, fm + i), zero, all, unison);
            for (int k = 0; k < oscillators; ++k)
                hn::Store (hn::Min (r * shared.increment[k], limit), d, increment[k] + i);
        }
        for (int k = 0; k < oscillators; ++k)
        {
            float p = state.phase[c][k][0];
            for (int i = 0; i < n; ++i)
            {
                phase[k][i] = p;
                p += increment[k][i];
                p = p >= 1.0f ? p - 1.0f : p;
            }
            state.phase[c][k][0] = p;
        }
        position[0][0] = state.modulatedPhase[c][0][0];
        position[1][0] = state.modulatedPhase[c][1][0];

        for (int i = 0; i < n; i += width)
        {
            V unison;
            const auto shared = sampleShared (d, s, hn::Load (d, base + i), hn::Load (d, fm + i), zero, all, unison);
            auto o3 = zero;
            if (shared.anyNeed3)
                o3 = hn::IfThenElseZero (shared.need3, wave (d, s.wave[2], wrapPhase (d, hn::Load (d, phase[2] + i)), oneFrameLevel (d, shared.level[2]), tables));

            const auto m2 = hn::Load (d, phase[1] + i) + shared.fmB * o3;
            hn::StoreU (m2, d, position[1] + i + 1);
            auto o2 = zero;
            if (shared.anyNeed2)
                o2 = hn::IfThenElseZero (shared.need2, wave (d, s.wave[1], wrapPhase (d, m2),
                                                             levelOf (d, shared.anyFmB, shared.fmB, shared.level[1], m2, hn::LoadU (d, position[1] + i),
                                                                      hn::Load (d, increment[1] + i)), tables));

            const auto m1 = hn::Load (d, phase[0] + i) + shared.fmA * o2;
            hn::StoreU (m1, d, position[0] + i + 1);
            auto o1 = zero;
            if (s.level[0] != 0.0f)
                o1 = wave (d, s.wave[0], wrapPhase (d, m1), levelOf (d, shared.anyFmA, shared.fmA, shared.level[0], m1, hn::LoadU (d, position[0] + i),
                                                                     hn::Load (d, increment[0] + i)), tables);

            const auto mix = o1 * hn::Set (d, s.level[0]) + o2 * hn::Set (d, s.level[1]) + o3 * hn::Set (d, s.level[2]);
            if (c == 0)
            {
                hn::Store (hn::Set (d, s.gainLeft[0]) * mix, d, sides[0] + i);
                hn::Store (hn::Set (d, s.gainRight[0]) * mix, d, sides[1] + i);
                hn::Store (mix, d, mono + i);
            }
            else
            {
                const auto m = mix * unison;
                hn::Store (hn::Load (d, sides[0] + i) + hn::Set (d, s.gainLeft[c]) * m, d, sides[0] + i);
                hn::Store (hn::Load (d, sides[1] + i) + hn::Set (d, s.gainRight[c]) * m, d, sides[1] + i);
                hn::Store (hn::Load (d, mono + i) + m, d, mono + i);
            }
            if (i + width >= n)
            {
                HWY_ALIGN float last[HWY_MAX_BYTES / sizeof (float)];
                hn::Store (o3, d, last);
                state.feedbackSample[c][0] = last[n - 1 - i];
            }
        }
        state.modulatedPhase[c][0][0] = position[0][n];
        state.modulatedPhase[c][1][0] = position[1][n];
    }

    const float gain = s.knobGain;
    for (int i = 0; i < n; ++i)
    {
        if (run.left != nullptr)
        {
            run.left[i][0] = sides[0][i] * gain;
            run.right[i][0] = sides[1][i] * gain;
        }
        if (run.mono != nullptr)
            run.mono[i][0] = mono[i] * gain;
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

void tripleOscLoneVoice (const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables)
{
    loneVoiceCopies (hn::CappedTag<float, 8>(), run, state, tables);
}

void tripleOscLoneVoiceInTime (const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables)
{
    loneVoiceInTime (VoiceTag(), run, state, tables);
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vond
{
VOND_LANES_EXPORT (tripleOscChains);
VOND_LANES_EXPORT (tripleOscLoneVoice);
VOND_LANES_EXPORT (tripleOscLoneVoiceInTime);

void osc3::run (const LaneRun& run, VoiceLanes& voices, const Tables& tables)
{
    // A lone voice: without feedback (and with the unison from the knob alone) its samples side by
    // side, else its copies.
    if (run.voices == 1 && run.settings.feedbackAmount == 0.0f && ! run.settings.unisonCv)
        VOND_LANES_DISPATCH (tripleOscLoneVoiceInTime) (run, voices, tables);
    else if (run.voices == 1 && run.copies > 1)
        VOND_LANES_DISPATCH (tripleOscLoneVoice) (run, voices, tables);
    else
        VOND_LANES_DISPATCH (tripleOscChains) (run, voices, tables);
}
} // namespace vond
#endif
