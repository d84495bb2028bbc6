// The 3 OSC's kernel for a lone voice without feedback, its samples side by side in the lanes.
// One of three kernel files (TripleOscLanes-inl.h).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/tables/TripleOscInTimeLanes.cpp"
#include <hwy/foreach_target.h>

#include "modules/tables/TripleOscLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace
{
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

    // What the samples give every copy alike, a vector of samples at a time.
    SampleShared<D> sharedAt[maxBlock];
    V unisonAt[maxBlock];
    for (int i = 0; i < n; i += width)
        sharedAt[i / width] = sampleShared (d, s, hn::Load (d, base + i), hn::Load (d, fm + i), zero, all, unisonAt[i / width]);

    // Copy after copy (the unison, when it runs, runs in every sample), each added in copy order.
    for (int c = 0; c < run.copies; ++c)
    {
        const auto r = hn::Set (d, s.ratio[c]);
        for (int i = 0; i < n; i += width)
        {
            const auto& shared = sharedAt[i / width];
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
            const auto& shared = sharedAt[i / width];
            const auto unison = unisonAt[i / width];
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

void tripleOscLoneVoiceInTime (const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables)
{
    loneVoiceInTime (VoiceTag(), run, state, tables);
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();
