// The 3 OSC's chains for every voice, a vector of voices at a time, and the choice of kernel
// for a sub-block (osc3::run). One of three kernel files (TripleOscLanes-inl.h).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/tables/TripleOscLanes.cpp"
#include <hwy/foreach_target.h>

#include "modules/tables/TripleOscLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace
{
// Runs the voices in lanes first to first + hn::Lanes(d) - 1 through the whole sub-block: it loads
// their copies' state, steps every copy through each sample and writes the outputs, then stores
// the state back for the running lanes only.
template <class D>
void chainGroup (D d, const osc3::LaneRun& run, osc3::VoiceLanes& state, const osc3::Tables& tables, int first)
{
    using V = hn::Vec<D>;
    const auto& s = run.settings;
    // Lanes past run.voices, or whose voice is not running, output 0 and keep their stored state.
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
        // If no running lane has unison above 0.001, only the centre copy is computed. For
        // example, with run.copies 7 and unison 0 in every running lane, count is 1.
        const int count = run.copies > 1 && ! hn::AllFalse (d, hn::And (unisonOn, running)) ? run.copies : 1;
        CopyState<D> next[copyCount];
        V mix[copyCount];
        for (int c = 0; c < count; ++c)
            next[c] = copies[c];
        // The step is computed into `next` rather than in place, so each unison copy can still be
        // held still lane by lane through moveWhere.
        copiesSample (d, count, s, shared, ratio, next, mix, tables);

        // The centre copy moves in every lane, running or not; `keep` later stores only the
        // running lanes, so the others' state is unchanged.
        copies[0] = next[0];
        auto left = hn::Set (d, s.gainLeft[0]) * mix[0];
        auto right = hn::Set (d, s.gainRight[0]) * mix[0];
        auto mono = mix[0];
        for (int c = 1; c < count; ++c)
        {
            moveWhere (unisonOn, next[c], copies[c]);
            // Unison copies are heard only where unison is on, scaled by the unison amount.
            const auto m = hn::IfThenElseZero (unisonOn, mix[c] * unison);
            left = left + hn::Set (d, s.gainLeft[c]) * m;
            right = right + hn::Set (d, s.gainRight[c]) * m;
            mono = mono + m;
        }

        // With UNI CV the gain falls as unison rises: u = 0 gives 5, and u = 1 gives 5 / sqrt(7),
        // about 1.89.
        const V gain = s.unisonCv ? hn::Set (d, 5.0f) / hn::Sqrt (one + hn::Set (d, 6.0f) * unison * unison) : hn::Set (d, s.knobGain);
        if (run.left != nullptr)
        {
            hn::Store (hn::IfThenElseZero (running, left * gain), d, run.left[i] + first);
            hn::Store (hn::IfThenElseZero (running, right * gain), d, run.right[i] + first);
        }
        if (run.mono != nullptr)
            hn::Store (hn::IfThenElseZero (running, mono * gain), d, run.mono[i] + first);
    }

    // Non-running lanes are reloaded and written back as they were, so a full-vector store leaves
    // other voices' state untouched.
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
        // Each pass covers one vector of voices, starting at voice `first`.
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
VOND_LANES_EXPORT (tripleOscLoneVoice);
VOND_LANES_EXPORT (tripleOscLoneVoiceInTime);

// The checks run in order. A lone voice with no feedback and no UNI CV takes the in-time kernel
// even when it has unison copies. A lone voice with one copy and feedback or UNI CV falls through
// to tripleOscChains.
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
