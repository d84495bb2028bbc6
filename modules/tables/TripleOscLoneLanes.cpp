// The 3 OSC's kernel for a lone voice with its unison copies side by side in the lanes. One of
// three kernel files (TripleOscLanes-inl.h).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/tables/TripleOscLoneLanes.cpp"
#include <hwy/foreach_target.h>

#include "modules/tables/TripleOscLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace
{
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
} // namespace

void tripleOscLoneVoice (const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables)
{
    loneVoiceCopies (hn::CappedTag<float, 8>(), run, state, tables);
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();
