#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modules/voice/VcoSolo.cpp"
#include <hwy/foreach_target.h>

#include "modules/voice/VcoShaper-inl.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace
{
// One running voice without a sync cable, its samples in lanes. Its phases, the only values
// carried from sample to sample, run through the sub-block on their own first; the table reads
// then follow for all samples at once. Each sample gets the figures a group of lanes gives its
// voice (modules/voice/VcoLanes.cpp); a few voices sounding alone do not pay for a group each.
template <class D>
class SoloVoice
{
public:
    SoloVoice (D tag, const vco::LaneRun& r, const Shaper<D>& s) : d (tag), run (r), shape (s) {}

    void operator() (vco::VoiceLanes& state, int v)
    {
        const int n = run.samples;
        for (int i = 0; i < n; ++i)
        {
            increment[i] = run.increment[i][v];
            width[i] = run.width[i][v];
        }

        // The main oscillator's waves first, then each unison copy's added, in the copies' order.
        state.phase[v] = runPhases (state.phase[v], false);
        forWanted ([&] (auto w) { addWave<decltype (w)::value> (false); });
        if (run.unison > 0.0f)
        {
            for (int k = 0; k < unisonCount; ++k)
            {
                for (int i = 0; i < n; ++i)
                    copyIncrement[i] = std::min (unisonRatios[k] * increment[i], maxIncrement);
                state.unisonPhases[k][v] = runPhases (state.unisonPhases[k][v], true);
                forWanted ([&] (auto w) { addWave<decltype (w)::value> (true); });
            }
        }

        // Each output sample is the one before it, held over from the sub-block before.
        for (int w = 0; w < waveCount; ++w)
        {
            float held = 0.0f;
            if (run.wanted[w])
            {
                held = state.held[w][v];
                for (int i = 0; i < n; ++i)
                {
                    run.output[w][i][v] = 5.0f * held;
                    held = run.gain * waves[w][i];
                }
            }
            state.held[w][v] = held;
        }
    }

private:
    // One oscillator's phase at every sample, from where it stood (a unison copy's at the copy's
    // increments); returns where it ends. Between 0 and 1 the wrap, x - floor(x), leaves x as it
    // is, so only a phase outside takes it: the chain from sample to sample is one add, and the
    // branch goes the same way until the phase wraps once a cycle.
    float runPhases (float phase, bool copy)
    {
        const float* inc = copy ? copyIncrement : increment;
        for (int i = 0; i < run.samples; ++i)
        {
            phase += inc[i];
            if (! (phase > 0.0f && phase < 1.0f))
                phase -= std::floor (phase);
            phases[i] = phase;
        }
        return phase;
    }

    template <class Body>
    HWY_INLINE void forWanted (Body&& body) const
    {
        if (run.wanted[0])
            body (std::integral_constant<int, 0>());
        if (run.wanted[1])
            body (std::integral_constant<int, 1>());
        if (run.wanted[2])
            body (std::integral_constant<int, 2>());
        if (run.wanted[3])
            body (std::integral_constant<int, 3>());
    }

    // Waveform W at the phases: the main oscillator's into waves[W], or a unison copy's added
    // to it at the unison's weight.
    template <int W>
    void addWave (bool copy)
    {
        const float* inc = copy ? copyIncrement : increment;
        const auto weight = hn::Set (d, run.unison);
        for (size_t i = 0; i < (size_t) run.samples; i += hn::Lanes (d))
        {
            const auto value = shape.template wave<W> (hn::Load (d, phases + i), hn::Load (d, inc + i), hn::Load (d, width + i));
            hn::Store (copy ? hn::Load (d, waves[W] + i) + weight * value : value, d, waves[W] + i);
        }
    }

    D d;
    const vco::LaneRun& run;
    const Shaper<D>& shape;

    // The sub-block of this voice: whole vectors are read, so every array holds maxBlock samples.
    HWY_ALIGN float increment[maxBlock] {}, copyIncrement[maxBlock] {}, width[maxBlock] {};
    HWY_ALIGN float phases[maxBlock] {};
    HWY_ALIGN float waves[waveCount][maxBlock] {};
};
} // namespace

void vcoAlone (const vco::LaneRun& run, vco::VoiceLanes& state, const vco::Tables& tables)
{
    const VoiceTag d;
    const Shaper<VoiceTag> shape (tables, run.wanted);
    SoloVoice<VoiceTag> solo (d, run, shape);
    for (int v = 0; v < run.voices; ++v)
    {
        if (((run.running >> v) & 1u) != 0)
            solo (state, v);
        else
            for (int w = 0; w < vco::waveCount; ++w)
                if (run.wanted[w])
                    for (int i = 0; i < run.samples; ++i)
                        run.output[w][i][v] = 0.0f;
    }
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vond
{
VOND_LANES_EXPORT (vcoAlone);

void vco::runAlone (const LaneRun& run, VoiceLanes& voices, const Tables& tables)
{
    VOND_LANES_DISPATCH (vcoAlone) (run, voices, tables);
}
} // namespace vond
#endif
