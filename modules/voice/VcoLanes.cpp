/*
 * Runs the VCO's oscillators for one sub-block, and is compiled once per instruction set:
 * foreach_target re-includes this file through HWY_TARGET_INCLUDE. vco::run picks the path.
 * Without sync and with few running voices it calls runAlone; otherwise it calls the dispatched
 * vcoOscillators, which takes the voices in groups of lanes, one oscillatorGroup call per group.
 * Each group loads its voices' state from VoiceLanes, steps every sample, and stores the state
 * back only for running lanes. Every output sample is the one held from the step before, which
 * leaves room to split a sync jump over two samples.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/voice/VcoLanes.cpp"
#include <hwy/foreach_target.h>

#include "modules/voice/VcoShaper-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace
{
// Without a sync cable no reset happens: the step terms vanish and the loop leaves them out.
template <class D, bool Sync>
void oscillatorGroup (D d, const vco::LaneRun& run, vco::VoiceLanes& state, const Shaper<D>& shape, int first)
{
    using V = hn::Vec<D>;
    // Lanes that are flagged running and lie below run.voices. All other lanes output 0 and keep
    // their state untouched.
    const auto running = hn::And (lanesOf (d, first, run.running), lanesBelow (d, first, run.voices));
    const auto load = [&] (const float* lanes) { return hn::Load (d, lanes + first); };
    const auto zero = hn::Zero (d);
    const auto gain = hn::Set (d, run.gain);
    const auto unison = hn::Set (d, run.unison);
    const bool unisonOn = run.unison > 0.0f;
    // Indices of the cabled waves, so the per-sample mixing and output loops skip the waves nobody
    // hears.
    int wanted[waveCount], wantedCount = 0;
    for (int w = 0; w < waveCount; ++w)
        if (run.wanted[w])
            wanted[wantedCount++] = w;

    // Loads are aligned at offset first; the state arrays are alignas(64) and first steps by whole
    // groups of lanes.
    auto phase = load (state.phase), lastSync = load (state.lastSync);
    V unisonPhase[unisonCount], held[waveCount];
    for (int k = 0; k < unisonCount; ++k)
        unisonPhase[k] = load (state.unisonPhases[k]);
    for (int w = 0; w < waveCount; ++w)
        held[w] = load (state.held[w]);

    for (int i = 0; i < run.samples; ++i)
    {
        const auto inc = load (run.increment[i]);
        const auto width = load (run.width[i]);

        // A rise through 0 V; d is how much of this sample period has passed since it.
        auto reset = hn::Lt (zero, zero);
        auto sinceReset = zero;
        if (Sync)
        {
            const auto s = load (run.sync[i]);
            reset = hn::And (hn::Le (lastSync, zero), hn::Gt (s, zero));
            // The crossing is found by linear interpolation. For example, lastSync -1 and s 3
            // cross a quarter into the period, so sinceReset is 3 / 4 = 0.75. The 1e-9 floor keeps
            // the divisor above zero.
            sinceReset = hn::IfThenElseZero (reset, s / hn::Max (s - lastSync, hn::Set (d, 1e-9f)));
            lastSync = s;
        }
        // Only resets on running lanes pay for the extra shape calls below.
        const bool anyReset = Sync && ! hn::AllFalse (d, hn::And (reset, running));

        Waves<D> step;
        for (auto& w : step.w)
            w = zero;
        phase = wrapPhase (d, phase + inc);
        if (anyReset)
        {
            // The phase the oscillator reached since the reset, kept below 1. For example, inc
            // 0.01 and sinceReset 0.75 give 0.0075.
            const auto restart = hn::Min (inc * sinceReset, hn::Set (d, 0.999f));
            const auto to = shape (restart, inc, width), from = shape (phase, inc, width);
            for (int w = 0; w < waveCount; ++w)
                step.w[w] = hn::IfThenElseZero (reset, step.w[w] + hn::Set (d, 1.0f) * (to.w[w] - from.w[w]));
            phase = hn::IfThenElse (reset, restart, phase);
        }
        Waves<D> main = shape (phase, inc, width);

        if (unisonOn)
        {
            for (int k = 0; k < unisonCount; ++k)
            {
                // Clamped to the same limit as the main increment.
                const auto incK = hn::Min (hn::Set (d, unisonRatios[k]) * inc, hn::Set (d, maxIncrement));
                unisonPhase[k] = wrapPhase (d, unisonPhase[k] + incK);
                if (anyReset)
                {
                    const auto restart = hn::Min (sinceReset * incK, hn::Set (d, 0.999f));
                    const auto to = shape (restart, incK, width), from = shape (unisonPhase[k], incK, width);
                    for (int w = 0; w < waveCount; ++w)
                        step.w[w] = hn::IfThenElse (reset, step.w[w] + unison * (to.w[w] - from.w[w]), step.w[w]);
                    unisonPhase[k] = hn::IfThenElse (reset, restart, unisonPhase[k]);
                }
                const Waves<D> copy = shape (unisonPhase[k], incK, width);
                for (int j = 0; j < wantedCount; ++j)
                    main.w[wanted[j]] = main.w[wanted[j]] + unison * copy.w[wanted[j]];
            }
        }

        // Two-sample band-limited step: the jump of a reset is shared between the held
        // (previous) sample and this one by the residuals 0.5 d^2 and -0.5 (1 - d)^2. Waves
        // nobody listens to are 0 and hold 0.
        const auto half = hn::Set (d, 0.5f);
        // For example, sinceReset 0.75 gives before 0.28125 and after 0.5 * 0.25 * 0.25 = 0.03125,
        // each times gain.
        const auto before = hn::IfThenElseZero (reset, half * sinceReset * sinceReset * gain);
        const auto late = hn::Set (d, 1.0f) - sinceReset;
        const auto after = hn::IfThenElseZero (reset, half * late * late * gain);
        for (int k = 0; k < wantedCount; ++k)
        {
            const int w = wanted[k];
            const auto out = hn::Set (d, 5.0f) * (Sync ? held[w] + before * step.w[w] : held[w]);
            // Lanes that are not running write 0.
            hn::Store (hn::IfThenElseZero (running, out), d, run.output[w][i] + first);
            held[w] = Sync ? gain * main.w[w] - after * step.w[w] : gain * main.w[w];
        }
    }
    // Unheard waves leave 0 in the stored held state.
    for (int w = 0; w < waveCount; ++w)
        if (! run.wanted[w])
            held[w] = zero;

    // Lanes that are not running store back what they loaded, so their state stays as it was.
    const auto keep = [&] (float* lanes, V value)
    { hn::Store (hn::IfThenElse (running, value, load (lanes)), d, lanes + first); };
    keep (state.phase, phase);
    if (Sync)
        keep (state.lastSync, lastSync);
    for (int k = 0; k < unisonCount; ++k)
        keep (state.unisonPhases[k], unisonPhase[k]);
    for (int w = 0; w < waveCount; ++w)
        keep (state.held[w], held[w]);
}

} // namespace

void vcoOscillators (const vco::LaneRun& run, vco::VoiceLanes& state, const vco::Tables& tables)
{
    withVoiceWidth (run.voices, [&] (auto d)
    {
        const Shaper<decltype (d)> shape (tables, run.wanted);
        // One Shaper serves every group; each group covers hn::Lanes(d) voices starting at first.
        for (int first = 0; first < run.voices; first += (int) hn::Lanes (d))
            run.sync != nullptr ? oscillatorGroup<decltype (d), true> (d, run, state, shape, first)
                                : oscillatorGroup<decltype (d), false> (d, run, state, shape, first);
    });
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vond
{
VOND_LANES_EXPORT (vcoOscillators);

void vco::run (const LaneRun& run, VoiceLanes& voices, const Tables& tables)
{
    // Only voices that are both in the run and running count toward the soloVoices limit.
    const uint32_t running = run.running & lanes::voicesBelow (run.voices);
    if (run.sync == nullptr && __builtin_popcount (running) <= soloVoices)
        runAlone (run, voices, tables);
    else
        VOND_LANES_DISPATCH (vcoOscillators) (run, voices, tables);
}
} // namespace vond
#endif
