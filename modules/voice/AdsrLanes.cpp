/*
 * Runs the ADSR envelopes of one sub-block with the voices spread across SIMD lanes, compiled once
 * per Highway target because foreach_target includes this file again for each one. adsrEnvelopes
 * walks voices 0..voices-1 in groups of one vector's width. For each group, envelopeGroup loads
 * the state from VoiceLanes and steps every sample through gate hysteresis, trigger, release and
 * the stage arithmetic, writing the ENV and INV frames. Afterwards it stores the state back only
 * for lanes inside the run. adsr::run, built once under HWY_ONCE, dispatches to the chosen target
 * and returns the mask of triggered voices.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/voice/AdsrLanes.cpp"
#include <hwy/foreach_target.h>

#include "engine/dsp/Lanes-inl.h"
#include "modules/voice/AdsrLanes.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace
{
// These numbers match AdsrModule::Stage, since the stage travels through VoiceLanes as a float and
// is compared with Eq.
enum Stage { idle, attack, decay, sustain, release };

template <class D>
uint32_t envelopeGroup (D d, const adsr::LaneRun& run, adsr::VoiceLanes& state, int first)
{
    using V = hn::Vec<D>;
    const auto& seg = run.segments;
    const auto load = [&] (const float* lanes) { return hn::Load (d, lanes + first); };
    const auto set = [&] (float x) { return hn::Set (d, x); };
    const auto stageIs = [&] (V stage, Stage s) { return hn::Eq (stage, set ((float) s)); };

    auto level = load (state.level), releaseStep = load (state.releaseStep), releaseFrom = load (state.releaseFrom);
    auto stage = load (state.stage);
    auto gateHigh = hn::Gt (load (state.gate), hn::Zero (d));
    auto retrigHigh = hn::Gt (load (state.retrigHigh), hn::Zero (d));
    auto analog = hn::Gt (load (state.analog), hn::Zero (d));
    // An all-false mask (0 < 0), which also serves as the all-false analogNow when SHAPE is LIN.
    auto triggered = hn::Lt (hn::Zero (d), hn::Zero (d));
    const auto analogNow = run.analogNow ? hn::Eq (hn::Zero (d), hn::Zero (d)) : triggered;

    for (int i = 0; i < run.samples; ++i)
    {
        const auto gate = load (run.gate[i]), retrig = load (run.retrig[i]);

        // The gate with hysteresis: an open gate stays open down to 0.5 V, a closed one opens
        // at 1 V; RETRIG is high from 1 V and acts on its rising edge.
        const auto wasOpen = gateHigh;
        gateHigh = hn::Or (hn::And (wasOpen, hn::Not (hn::Lt (gate, set (adsr::gateOffBelow)))),
                           hn::AndNot (wasOpen, hn::Ge (gate, set (adsr::gateOnAt))));
        const auto wasHigh = retrigHigh;
        retrigHigh = hn::Or (hn::And (wasHigh, hn::Not (hn::Lt (retrig, set (1.0f)))), hn::AndNot (wasHigh, hn::Ge (retrig, set (1.0f))));
        // True only on the sample where RETRIG goes from low to high.
        const auto retriggered = hn::AndNot (wasHigh, retrigHigh);

        // A trigger goes on from the present level; a release starts from it.
        const auto trigger = hn::And (gateHigh, hn::Or (hn::AndNot (wasOpen, gateHigh), retriggered));
        // A release starts on the sample the gate closes, for a voice that is not idle; a trigger
        // on that same sample wins.
        const auto released = hn::AndNot (trigger, hn::And (hn::AndNot (gateHigh, wasOpen), hn::Not (stageIs (stage, idle))));
        stage = hn::IfThenElse (trigger, set ((float) attack), stage);
        analog = hn::Or (hn::And (trigger, analogNow), hn::AndNot (trigger, analog));
        triggered = hn::Or (triggered, trigger);
        releaseFrom = hn::IfThenElse (released, level, releaseFrom);
        // A LIN release falls by a fixed step, so it reaches 0 after linReleaseSamples from any
        // start level: for example, 0.8 over 4800 samples falls about 0.000167 per sample.
        releaseStep = hn::IfThenElse (released, level / set (seg.linReleaseSamples), releaseStep);
        stage = hn::IfThenElse (released, set ((float) release), stage);

        // One step of the present stage, each voice with the curve it was triggered with.
        const auto s = set (seg.sustain);
        // ANALOG attack heads for 1.3 but is cut at 1.0 by attackDone below; LIN adds a fixed
        // step.
        const auto attackLevel = hn::IfThenElse (analog, level + (set (1.3f) - level) * set (seg.analogAttack),
                                                 level + set (seg.linAttackStep));
        const auto decayLevel = hn::IfThenElse (analog, s + (level - s) * set (seg.analogDecay), level - set (seg.linDecayStep));
        const auto releaseLevel = hn::IfThenElse (analog, level * set (seg.analogRelease), level - releaseStep);

        const auto inAttack = stageIs (stage, attack), inDecay = stageIs (stage, decay);
        const auto inSustain = stageIs (stage, sustain), inRelease = stageIs (stage, release);
        // The stages are mutually exclusive, so at most one of these selects replaces the level.
        auto next = hn::IfThenElse (inAttack, attackLevel, level);
        next = hn::IfThenElse (inDecay, decayLevel, next);
        next = hn::IfThenElse (inSustain, s, next);
        next = hn::IfThenElse (inRelease, releaseLevel, next);

        // When a segment finishes, the level snaps to its goal and the stage advances on the same
        // sample. A LIN decay that undershoots the sustain level also counts as done, because next
        // - s is then negative.
        const auto attackDone = hn::And (inAttack, hn::Ge (next, set (1.0f)));
        const auto decayDone = hn::And (inDecay, hn::Lt (next - s, set (adsr::finished)));
        const auto releaseDone = hn::And (inRelease, hn::Lt (next, set (adsr::finished)));
        next = hn::IfThenElse (attackDone, set (1.0f), next);
        next = hn::IfThenElse (decayDone, s, next);
        // A finished release lands at exactly 0 and goes idle.
        next = hn::IfThenElseZero (hn::Not (releaseDone), next);
        stage = hn::IfThenElse (attackDone, set ((float) decay), stage);
        stage = hn::IfThenElse (decayDone, set ((float) sustain), stage);
        stage = hn::IfThenElse (releaseDone, set ((float) idle), stage);
        level = next;

        hn::Store (level * set (10.0f), d, run.env[i] + first);
        hn::Store (level * set (-10.0f), d, run.inv[i] + first);
    }

    // Lanes at or past run.voices in the last group keep their stored values, so voices outside
    // the run are left untouched.
    const auto mine = lanesBelow (d, first, run.voices);
    const auto keep = [&] (float* lanes, V value) { hn::Store (hn::IfThenElse (mine, value, load (lanes)), d, lanes + first); };
    const auto flag = [&] (hn::Mask<D> m) { return hn::IfThenElseZero (m, set (1.0f)); };
    keep (state.level, level);
    keep (state.releaseStep, releaseStep);
    keep (state.releaseFrom, releaseFrom);
    keep (state.stage, stage);
    keep (state.gate, flag (gateHigh));
    keep (state.retrigHigh, flag (retrigHigh));
    keep (state.analog, flag (analog));

    HWY_ALIGN float lanes[maxChannels] {};
    // Triggered lanes become 1.0, and each nonzero lane sets bit first + lane of the returned
    // mask.
    hn::Store (flag (hn::And (triggered, mine)), d, lanes);
    uint32_t bits = 0;
    for (size_t lane = 0; lane < hn::Lanes (d); ++lane)
        if (lanes[lane] != 0.0f)
            bits |= 1u << (first + (int) lane);
    return bits;
}
} // namespace

uint32_t adsrEnvelopes (const adsr::LaneRun& run, adsr::VoiceLanes& state)
{
    uint32_t triggered = 0;
    withVoiceWidth (run.voices, [&] (auto d)
    {
        // Each group covers the lane width of d, the vector descriptor that withVoiceWidth passes
        // in for this voice count; the groups' trigger bits are ORed together.
        for (int first = 0; first < run.voices; first += (int) hn::Lanes (d))
            triggered |= envelopeGroup (d, run, state, first);
    });
    return triggered;
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vond
{
VOND_LANES_EXPORT (adsrEnvelopes);

uint32_t adsr::run (const LaneRun& run, VoiceLanes& voices)
{
    // Calls the adsrEnvelopes build of the target selected at run time.
    return VOND_LANES_DISPATCH (adsrEnvelopes) (run, voices);
}
} // namespace vond
#endif
