/*
 * Runs the VCF's ladder (plain and ACID) and state-variable filter with one voice per SIMD lane,
 * following the per-voice steps of PolyLadder::process and Svf. runLadder and runSvf dispatch to
 * vcfLadder or vcfSvf, which get a vector type from withVoiceWidth and walk the voices in groups
 * of that many lanes. Each group calls ladderGroup or svfGroup with the model and slope fixed as
 * template arguments. A group loads its memories, recomputes coefficients only on host-rate
 * samples where cutoff or resonance changed, and runs `factor` oversampled steps per host sample.
 * Afterwards it stores memories back for sounding lanes only, through the shared Group helper.
 */
#undef HWY_TARGET_INCLUDE
// foreach_target re-includes the file named here once per SIMD target, so everything inside
// HWY_NAMESPACE is compiled once for each target.
#define HWY_TARGET_INCLUDE "modules/voice/VcfLanes.cpp"
#include <hwy/foreach_target.h>

#include "engine/dsp/Lanes-inl.h"
#include "modules/voice/VcfLanes.h"
#include "modules/voice/VcfModels.h"

#include <limits>

HWY_BEFORE_NAMESPACE();
namespace vond
{
namespace HWY_NAMESPACE
{
namespace
{
using vcf::LaneRun;

// What every model's group loop shares: where the group's lanes are, which of them sound, the
// cabled outputs, and whether this host-rate sample's cutoff or resonance moved.
template <class D>
struct Group
{
    using V = hn::Vec<D>;

    D d;
    // Held by reference, so the LaneRun must outlive the Group.
    const LaneRun& run;
    int first;
    // A lane sounds only where both lanesOf and lanesBelow, each built from firstVoice, set it;
    // lanes outside this mask never write output or move memories.
    hn::Mask<D> sounding;
    bool lp, bp, hp;
    V lastCutoff, lastResonance;

    Group (const LaneRun& r, int firstVoice)
        : run (r), first (firstVoice),
          sounding (hn::And (lanesOf (d, firstVoice, r.sounding), lanesBelow (d, firstVoice, r.voices))),
          lp (r.output[0] != nullptr), bp (r.output[1] != nullptr), hp (r.output[2] != nullptr),
          lastCutoff (hn::Set (d, std::numeric_limits<float>::quiet_NaN())), lastResonance (lastCutoff)
    {
    }

    // hn::Load is an aligned load, so frame + first must be vector aligned; first is always a
    // multiple of the lane count.
    HWY_INLINE V load (const float* frame) const { return hn::Load (d, frame + first); }

    // True when the coefficients must follow a new cutoff or resonance at host-rate sample j.
    HWY_INLINE bool moved (int j, V& cutoff, V& resonance)
    {
        cutoff = load (run.cutoffHz[j]);
        resonance = load (run.resonance[j]);
        // Coefficients are kept only when every lane matches; if one lane moves, all lanes are
        // recomputed, which gives the same values for the unchanged lanes.
        if (hn::AllTrue (d, hn::Eq (cutoff, lastCutoff)) && hn::AllTrue (d, hn::Eq (resonance, lastResonance)))
            return false;
        lastCutoff = cutoff;
        lastResonance = resonance;
        return true;
    }

    // The filter's input at oversampled sample k, in +-1, through the drive stage when it is on.
    HWY_INLINE V input (int j, int k) const
    {
        // Scales the +-5 V cable signal to +-1.
        auto x = load (run.input[k]) * hn::Set (d, 0.2f);
        if (run.driveGain != nullptr)
            x = padeTanh (d, x * hn::Set (d, run.driveGain[j])) * hn::Set (d, run.driveComp[j]);
        return x;
    }

    // Results times the output gain; voices that do not sound give exactly 0.
    HWY_INLINE void write (int k, V gain, V lowpass, V bandpass, V highpass) const
    {
        // Uncabled outputs are null and are skipped; silent lanes store exactly 0.
        if (lp)
            hn::Store (hn::IfThenElseZero (sounding, lowpass * gain), d, run.output[0][k] + first);
        if (bp)
            hn::Store (hn::IfThenElseZero (sounding, bandpass * gain), d, run.output[1][k] + first);
        if (hp)
            hn::Store (hn::IfThenElseZero (sounding, highpass * gain), d, run.output[2][k] + first);
    }

    // A memory moves on only for voices that sound.
    HWY_INLINE void keep (float* memory, V value) const
    {
        // Silent lanes write back the value just loaded, so their memory is unchanged.
        hn::Store (hn::IfThenElse (sounding, value, load (memory)), d, memory + first);
    }
};

// PolyLadder::process, lane by lane (same operations, same order).
template <class D, bool Acid, bool Slope24>
void ladderGroup (D d, const LaneRun& run, vcf::LadderLanes& memories, int first, float feedbackLowpassGain)
{
    using V = hn::Vec<D>;
    Group<D> group (run, first);
    // Level order is hp12, hp24, lp12, lp24, bp12, bp24, so hp uses index 0 or 1, lp 2 or 3, and
    // bp 4 or 5.
    const float* levels = Acid ? vcf::PolyLadder::acidLevels : vcf::PolyLadder::ladderLevels;
    const auto one = hn::Set (d, 1.0f);
    // Used only by the ACID path; the plain ladder is passed 0.
    const auto oneMinusGf = hn::Set (d, 1.0f - feedbackLowpassGain);
    const auto twoGf = hn::Set (d, 2.0f * feedbackLowpassGain);

    auto s0 = group.load (memories.stages[0]), s1 = group.load (memories.stages[1]);
    auto s2 = group.load (memories.stages[2]), s3 = group.load (memories.stages[3]);
    auto z = group.load (memories.feedbackLowpass);

    // Coefficients, held in registers until the cutoff or resonance moves.
    auto c1 = one, c2 = one, open1 = one, open2 = one, feedback = one, loop = one, denominator = one;
    // The high-pass level has no makeup, so it is set once; the low-pass and band-pass levels are
    // replaced on sample 0.
    auto lpLevel = one, bpLevel = one, hpLevel = hn::Set (d, Slope24 ? levels[1] : levels[0]);

    for (int j = 0; j < run.hostSamples; ++j)
    {
        V cutoff, resonance;
        if (group.moved (j, cutoff, resonance))
        {
            const auto g = prewarpedGain (d, cutoff, run.oversampledRate);
            const auto stage = g / (one + g);
            c2 = stage;
            V loopGain;
            if (Acid)
            {
                const auto twoG = hn::Set (d, 2.0f) * g;
                c1 = twoG / (one + twoG);   // an octave above the others
                loopGain = c1 * stage * stage * stage;
                // Example: resonance 0.25 gives feedback 4.8 x 0.5 = 2.4.
                feedback = hn::Set (d, 4.8f) * hn::Sqrt (resonance);
            }
            else
            {
                c1 = stage;
                loopGain = stage * stage * stage * stage;
                feedback = hn::Set (d, 4.15f) * hn::Sqrt (resonance);
            }
            // The plain ladder boosts low-pass and band-pass as feedback grows; at resonance 1, 1
            // + 0.6 x 4.15 = 3.49.
            const auto makeup = Acid ? one : one + hn::Set (d, 0.6f) * feedback;
            open1 = one - c1;
            open2 = one - c2;
            // ACID feedback is high-passed, so its loop gain is scaled by 1 - gf, as in the scalar
            // step.
            loop = Acid ? loopGain * oneMinusGf : loopGain;
            // Solves the zero-delay loop: u = (x - k*fed) / (1 + k*loop).
            denominator = one + feedback * loop;
            lpLevel = hn::Set (d, Slope24 ? levels[3] : levels[2]) * makeup;
            // The extra 4 or 2 matches the band-pass factors of PolyLadder::process.
            bpLevel = hn::Set (d, Slope24 ? levels[5] : levels[4]) * makeup * hn::Set (d, Slope24 ? 4.0f : 2.0f);
        }

        const auto gain = hn::Set (d, run.outputGain[j]);
        // Oversampled index range for host sample j; with factor 4 and j = 2, k runs 8 to 11.
        for (int k = j * run.factor, end = k + run.factor; k < end; ++k)
        {
            const auto x = group.input (j, k);

            // The last stage's output for a zero input, so the feedback loop solves without delay.
            const auto zeroInput = ((open1 * s0 * c2 + open2 * s1) * c2 + open2 * s2) * c2 + open2 * s3;
            // ACID removes the 30 Hz low-pass z of the last stage from the fed-back signal.
            const auto fed = Acid ? (zeroInput - z) * oneMinusGf : zeroInput;
            const auto u = (x - feedback * fed) / denominator;
            // Saturates with a knee scaled by 0.7 and divides back, so small signals pass at unit
            // gain.
            const auto a = padeTanh (d, hn::Set (d, 0.7f) * u) / hn::Set (d, 0.7f);

            // Each stage is a trapezoidal one-pole: y = s + v, new state y + v; each y feeds the
            // next stage, so the order is fixed.
            auto v = c1 * (a - s0);
            const auto y0 = s0 + v;
            s0 = y0 + v;
            v = c2 * (y0 - s1);
            const auto y1 = s1 + v;
            s1 = y1 + v;
            v = c2 * (y1 - s2);
            const auto y2 = s2 + v;
            s2 = y2 + v;
            v = c2 * (y2 - s3);
            const auto y3 = s3 + v;
            s3 = y3 + v;

            if (Acid)
                z = z + twoGf * (y3 - z);

            if (Slope24)
                group.write (k, gain, lpLevel * y3, bpLevel * (y1 - hn::Set (d, 2.0f) * y2 + y3),
                             hpLevel * (a - hn::Set (d, 4.0f) * y0 + hn::Set (d, 6.0f) * y1 - hn::Set (d, 4.0f) * y2 + y3));
            else
                group.write (k, gain, lpLevel * y1, bpLevel * (y0 - y1), hpLevel * (a - hn::Set (d, 2.0f) * y0 + y1));
        }
    }

    // Stored once after the whole run; silent lanes keep their loaded memories.
    group.keep (memories.stages[0], s0);
    group.keep (memories.stages[1], s1);
    group.keep (memories.stages[2], s2);
    group.keep (memories.stages[3], s3);
    group.keep (memories.feedbackLowpass, z);
}

// One state-variable section (vcf::Svf::Section::run), lane by lane.
template <class D>
struct SvfSection
{
    using V = hn::Vec<D>;
    // damping + g and 1 + D*g + g*g are cached so run divides once per sample.
    V damping, dampingPlusG, denominator;

    HWY_INLINE void set (D d, V newDamping, V g)
    {
        damping = newDamping;
        dampingPlusG = damping + g;
        denominator = hn::Set (d, 1.0f) + damping * g + g * g;
    }

    HWY_INLINE void run (D d, V g, V e, V& p, V& q, V& h, V& b, V& l) const
    {
        // Zero-delay solve for the high-pass output from input e and memories p, q.
        h = (e - dampingPlusG * p - q) / denominator;
        // The band-pass integrator saturates, which keeps full resonance bounded.
        b = padeTanh (d, hn::Set (d, 0.35f) * (g * h + p)) / hn::Set (d, 0.35f);
        l = g * b + q;
        // Trapezoidal memory updates for the next oversampled sample.
        p = hn::Set (d, 2.0f) * b - p;
        q = l + g * b;
    }
};

// Svf::process12 and process24, lane by lane.
template <class D, bool Slope24>
void svfGroup (D d, const LaneRun& run, vcf::SvfLanes& memories, int first)
{
    using V = hn::Vec<D>;
    Group<D> group (run, first);
    // 24 dB uses four sections of two memories each; 12 dB uses one section.
    constexpr int memoryCount = Slope24 ? 8 : 2;
    V m[memoryCount];
    for (int i = 0; i < memoryCount; ++i)
        m[i] = group.load (memories.state[i]);

    // Both are replaced on sample 0, because moved returns true then.
    auto g = hn::Zero (d), bpLevel = hn::Zero (d);
    SvfSection<D> single {}, front {}, second {};

    for (int j = 0; j < run.hostSamples; ++j)
    {
        V cutoff, resonance;
        if (group.moved (j, cutoff, resonance))
        {
            g = prewarpedGain (d, cutoff, run.oversampledRate);
            // Q = 0.707 x 14.144271^r, from 0.707 at r = 0 up to 10.0 at r = 1.
            const auto q = hn::Set (d, 0.707f) * pow (d, 14.144271f, resonance);
            if (Slope24)
            {
                front.set (d, hn::Set (d, 1.8477458f), g);
                // Damping of the resonant sections; at r = 0 (Q 0.707) this is 0.7071 / 0.9238,
                // about 0.765.
                second.set (d, hn::Set (d, 1.0f) / (q * hn::Set (d, 1.3066f) / hn::Set (d, 0.7071f)), g);
                // The band-pass level follows the damping, so raising Q does not raise band-pass
                // loudness.
                bpLevel = hn::Set (d, 0.81f) * second.damping;
            }
            else
            {
                single.set (d, hn::Set (d, 1.0f) / q, g);
                bpLevel = hn::Set (d, 0.81f) * single.damping;
            }
        }

        const auto gain = hn::Set (d, run.outputGain[j]);
        for (int k = j * run.factor, end = k + run.factor; k < end; ++k)
        {
            const auto x = group.input (j, k);
            V h, b, l;
            if (Slope24)
            {
                V fh, fb, fl, lowpass, bandpass;
                front.run (d, g, x, m[0], m[1], fh, fb, fl);
                // `second` is reused three times on separate memory pairs; h, b and l are
                // overwritten each call, so the low-pass and band-pass are captured between calls.
                second.run (d, g, fl, m[2], m[3], h, b, l);
                lowpass = l;
                // Scales the front band-pass by 2 / 1.0824 before the resonant band-pass section.
                second.run (d, g, hn::Set (d, 2.0f) * fb / hn::Set (d, 1.0824f), m[4], m[5], h, b, l);
                bandpass = b;
                second.run (d, g, fh, m[6], m[7], h, b, l);
                group.write (k, gain, lowpass, bpLevel * bandpass, h);
            }
            else
            {
                single.run (d, g, x, m[0], m[1], h, b, l);
                group.write (k, gain, l, bpLevel * b, h);
            }
        }
    }

    for (int i = 0; i < memoryCount; ++i)
        group.keep (memories.state[i], m[i]);
}
} // namespace

void vcfLadder (const LaneRun& run, vcf::LadderLanes& memories, bool acid, bool slope24, float feedbackLowpassGain)
{
    withVoiceWidth (run.voices, [&] (auto d)
    {
        using D = decltype (d);
        // Steps by the lane count; in the last group, lanes past run.voices are outside the
        // sounding mask.
        for (int first = 0; first < run.voices; first += (int) hn::Lanes (d))
        {
            // Model and slope become template arguments, so the per-sample branches on them are
            // resolved at compile time.
            if (acid)
                slope24 ? ladderGroup<D, true, true> (d, run, memories, first, feedbackLowpassGain)
                        : ladderGroup<D, true, false> (d, run, memories, first, feedbackLowpassGain);
            else
                slope24 ? ladderGroup<D, false, true> (d, run, memories, first, 0.0f)
                        : ladderGroup<D, false, false> (d, run, memories, first, 0.0f);
        }
    });
}

void vcfSvf (const LaneRun& run, vcf::SvfLanes& memories, bool slope24)
{
    withVoiceWidth (run.voices, [&] (auto d)
    {
        using D = decltype (d);
        for (int first = 0; first < run.voices; first += (int) hn::Lanes (d))
            slope24 ? svfGroup<D, true> (d, run, memories, first) : svfGroup<D, false> (d, run, memories, first);
    });
}
} // namespace HWY_NAMESPACE
} // namespace vond
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vond
{
VOND_LANES_EXPORT (vcfLadder);
VOND_LANES_EXPORT (vcfSvf);

// Passes its arguments unchanged to the vcfLadder that VOND_LANES_DISPATCH selects for the running
// target.
void vcf::runLadder (const LaneRun& run, LadderLanes& memories, bool acid, bool slope24, float feedbackLowpassGain)
{
    VOND_LANES_DISPATCH (vcfLadder) (run, memories, acid, slope24, feedbackLowpassGain);
}

// Same dispatch for the state-variable filter.
void vcf::runSvf (const LaneRun& run, SvfLanes& memories, bool slope24)
{
    VOND_LANES_DISPATCH (vcfSvf) (run, memories, slope24);
}
} // namespace vond
#endif
