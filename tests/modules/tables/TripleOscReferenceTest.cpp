// The 3 OSC's voices-in-lanes path against a slow reference: the three-oscillator chain as plain
// per-voice code (2^x and sin as the exact value rounded to float), with every wave, FM and
// feedback, the FM and unison CVs per voice (so lanes of one vector differ in which oscillators
// and copies run), drift and a changing voice mask, at 1, 5 and 16 voices, with unison off, on
// by the knob and on by CV, on every instruction set the build carries.

#include "engine/Registry.h"
#include "modules/tables/Bandlimited.h"
#include "support/LaneTargets.h"
#include "support/ModuleRun.h"
#include "support/ReferenceRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace vond
{
namespace
{
using test::ModuleRun;
using test::Source;

// The chain as defined, one voice, one copy and one sample at a time.
class ReferenceTripleOsc
{
public:
    // The knob values of one block; largestDifference sets the module's parameters of the same
    // names from them, so both sides run on one set. The defaults leave oscillator 1 alone at full
    // level.
    struct Settings
    {
        int wave[3] { 2, 2, 0 };
        float oct[3] {}, tune[3] {}, level[3] { 1.0f, 0.0f, 0.0f };
        float fm21 = 0, fm32 = 0, feedback = 0, unison = 0, detune = 20, spread = 1, drift = 0;
    };
    using Inputs = std::array<std::vector<std::vector<float>>, 3>;   // voct, fm, unison: per channel
    using Outputs = std::array<std::array<std::array<float, maxBlock>, maxChannels>, 3>;   // left, right, mono

    // Every copy's phases start at draws from the seeded generator, in voice, copy, oscillator
    // order; the drift walk draws from the same generator later, once per active voice per call,
    // so the order of draws is part of the result.
    explicit ReferenceTripleOsc (uint64_t seed) : random ((juce::int64) seed)
    {
        for (auto& voice : voices)
            for (auto& copy : voice.copies)
                for (auto& phase : copy.phase)
                    phase = random.nextFloat();
    }

    void process (int n, const Settings& p, const Inputs& in, uint32_t activeVoices, Outputs& out)
    {
        // The voice count is the widest of the three inputs' channel counts, at least 1, so a
        // chain with nothing patched still runs one voice.
        int m = 0;
        for (const auto& input : in)
            m = std::max (m, (int) input.size());
        const int voiceCount = std::max (m, 1);

        float octaveScale[3], level[3];
        for (int k = 0; k < 3; ++k)
        {
            octaveScale[k] = std::exp2 (p.oct[k] + p.tune[k] / 12.0f);
            level[k] = p.level[k];
        }
        const float sum = level[0] + level[1] + level[2];
        // Levels summing above 1 are scaled to sum to 1: 0.7 on all three sums to 2.1, and each
        // becomes 1/3.
        for (auto& l : level)
            l *= sum > 1.0f ? 1.0f / sum : 1.0f;
        const float c = std::clamp (p.feedback, 0.0f, 1.0f);
        // Feedback follows a square law in cycles of phase: FEEDBK 0.4 gives 0.75 * 0.16 = 0.12.
        const float feedback = 0.75f * c * c;
        // The knob alone, used for the output gain when no unison CV is patched.
        const float knobUnison = std::clamp (p.unison, 0.0f, 1.0f);

        float ratio[7], left[7], right[7], fastest = 0.0f;
        for (int k = 0; k < 7; ++k)
        {
            // Copy k is detuned by offsets[k] times DETUNE cents: at 35 cents copy 2 runs at
            // 2^(35/1200), about 1.0204, which is also the fastest ratio.
            ratio[k] = std::exp2 (offsets[k] * p.detune / 1200.0f);
            fastest = std::max (fastest, ratio[k]);
            const float pan = std::clamp (offsets[k] * p.spread, -1.0f, 1.0f);
            // The side a copy pans toward stays at 1 and the other falls linearly: offset -1 at
            // SPREAD 0.7 gives left 1 and right 0.3.
            left[k] = std::min (1.0f - pan, 1.0f);
            right[k] = std::min (1.0f + pan, 1.0f);
        }

        for (int v = 0; v < voiceCount; ++v)
        {
            auto& voice = voices[(size_t) v];
            // The mask culls only when there are two or more channels: a culled voice outputs
            // zeros and keeps its phases and drift untouched, so it resumes where it stopped,
            // while a lone voice runs whatever the mask.
            if (m >= 2 && ((activeVoices >> v) & 1u) == 0)
            {
                for (auto& output : out)
                    output[(size_t) v].fill (0.0f);
                continue;
            }
            // The drift walk takes one leaky random step per call and is clamped to +-1, so DRIFT
            // 1 at the limit means 12 cents.
            voice.driftWalk = std::clamp (voice.driftWalk * 0.9995f + (random.nextFloat() - 0.5f) * 0.03f, -1.0f, 1.0f);
            // The drift pitch ramps linearly to its new target across the block: walk 1 at DRIFT
            // 0.6 aims at 7.2 cents, 0.006 octaves, reached on the block's last sample.
            const float driftStep = (voice.driftWalk * p.drift * 12.0f / 1200.0f - voice.driftPitch) / (float) n;

            for (int i = 0; i < n; ++i)
            {
                voice.driftPitch += driftStep;
                // Pitch in octaves from middle C: the drift plus the V/OCT volts.
                const float pitch = voice.driftPitch + read (in[0], v, i);
                // The FM CV adds 0.1 per volt to both FM amounts before clamping, so a bipolar CV
                // opens FM in some voices and closes it in others; the amounts then follow 1.5 x^2
                // cycles, 0.2 giving 0.06.
                const float e = 0.1f * read (in[1], v, i);
                const float a = std::clamp (p.fm21 + e, 0.0f, 1.0f), b = std::clamp (p.fm32 + e, 0.0f, 1.0f);
                const float fmA = 1.5f * a * a, fmB = 1.5f * b * b;
                // Unison is decided per sample from the knob plus 0.1 per CV volt, so copies
                // switch on and off mid-block.
                const float u = std::clamp (p.unison + 0.1f * read (in[2], v, i), 0.0f, 1.0f);
                // The base increment in cycles per sample: 0 V gives 261.6256/48000, about
                // 0.00545. The exponent is taken in double and rounded to float.
                const float base = (float) std::exp2 ((double) pitch) * (261.6256f / 48000.0f);
                float inc[3];
                int shared[3];
                for (int k = 0; k < 3; ++k)
                {
                    // Each oscillator's increment is held at 0.45 cycles per sample at most.
                    inc[k] = std::clamp (base * octaveScale[k], 0.0f, 0.45f);
                    // Unmodulated reads of an oscillator share one table level, chosen for its
                    // fastest detuned copy's increment, again capped at 0.45.
                    shared[k] = Wavetable::levelFor (std::min (fastest * inc[k], 0.45f));
                }

                float l = 0.0f, r = 0.0f, mono = 0.0f;
                // Seven copies run once u passes 0.001, otherwise only the centre copy 0.
                for (int k = 0; k < (u > 0.001f ? 7 : 1); ++k)
                {
                    auto& cp = voice.copies[(size_t) k];
                    // Oscillators nobody hears and nothing reads are left out and read 0.
                    float o3 = 0.0f;
                    // Oscillator 3 goes first because it feeds FM into 2 and feedback into itself.
                    // Its feedback shifts the phase by the previous sample's output, and it always
                    // reads the shared level.
                    if (level[2] != 0.0f || fmB > 0.0f || feedback > 0.0f)
                        o3 = wave (p.wave[2], wrap (cp.phase[2] + feedback * cp.feedbackSample), shared[2]);
                    // This is stored even when 3 was skipped, so feedback turned on later starts
                    // from 0.
                    cp.feedbackSample = o3;
                    // Per-copy increments are the detuned ones, each capped again at 0.45 after
                    // the ratio.
                    const float i3 = std::min (ratio[k] * inc[2], 0.45f), i2 = std::min (ratio[k] * inc[1], 0.45f);
                    const float i1 = std::min (ratio[k] * inc[0], 0.45f);

                    // The position stays unwrapped, and only the table read wraps it; modulated
                    // compares the unwrapped positions.
                    const float m2 = cp.phase[1] + fmB * o3;
                    float o2 = 0.0f;
                    // With FM 3>2 open, the read's level follows how far the modulated phase moved
                    // since the last sample, not the plain increment.
                    if (level[1] != 0.0f || fmA > 0.0f)
                        o2 = wave (p.wave[1], wrap (m2), fmB > 0.0f ? modulated (m2, cp.modulatedPhase[1], i2) : shared[1]);
                    // This is recorded every sample, even when 2 is skipped, so the next modulated
                    // read measures from the right place.
                    cp.modulatedPhase[1] = m2;

                    const float m1 = cp.phase[0] + fmA * o2;
                    float o1 = 0.0f;
                    // Oscillator 1 is read only when heard, since nothing takes FM from it.
                    if (level[0] != 0.0f)
                        o1 = wave (p.wave[0], wrap (m1), fmA > 0.0f ? modulated (m1, cp.modulatedPhase[0], i1) : shared[0]);
                    cp.modulatedPhase[0] = m1;

                    float mix = o1 * level[0] + o2 * level[1] + o3 * level[2];
                    // Every copy but the centre one is scaled by u, so unison fades the outer
                    // copies in.
                    if (k > 0)
                        mix *= u;
                    l += left[k] * mix;
                    r += right[k] * mix;
                    mono += mix;
                    // Phases advance only after all three reads, each by its copy's own capped
                    // increment.
                    cp.phase[0] = wrap (cp.phase[0] + i1);
                    cp.phase[1] = wrap (cp.phase[1] + i2);
                    cp.phase[2] = wrap (cp.phase[2] + i3);
                }
                // Seven copies of random phase add in power to about 1 + 6u^2 times one, so the
                // gain divides that out of the 5 V scale: u 0.5 gives 5/sqrt(2.5), about 3.16.
                // Without a unison CV the knob value sets it.
                const float gain = in[2].empty() ? 5.0f / std::sqrt (1.0f + 6.0f * knobUnison * knobUnison)
                                                 : 5.0f / std::sqrt (1.0f + 6.0f * u * u);
                out[0][(size_t) v][(size_t) i] = l * gain;
                out[1][(size_t) v][(size_t) i] = r * gain;
                out[2][(size_t) v][(size_t) i] = mono * gain;
            }
        }
    }

private:
    // Copy 0 is the undetuned centre; copies 1 and 2 are the outermost at -1 and +1, and the rest
    // sit in pairs between.
    static constexpr float offsets[7] { 0.0f, -1.0f, 1.0f, -0.6666667f, 0.6666667f, -0.33333334f, 0.33333334f };

    // Keeps the fraction in [0,1): 1.25 becomes 0.25 and -0.25 becomes 0.75.
    static float wrap (float phase) { return phase - std::floor (phase); }

    static float read (const test::Rows& input, int v, int i) { return test::readRow (input, v, i); }

    static float wave (int w, float phase, int level)
    {
        // The sine is computed exactly in double; every other wave number goes to waveAt with the
        // chosen level.
        if (w == 0)
            return (float) std::sin ((double) (6.2831855f * phase));
        return waveAt (w, phase, level);
    }

    // The level a phase-modulated read needs: it moves by the wrapped distance since the last one.
    static int modulated (float position, float last, float increment)
    {
        const float moved = position - last;
        // moved - floor(moved + 0.5) wraps the distance to half a cycle either way: last 0.98 and
        // now 0.03 give -0.95, which wraps to 0.05. The level then serves the larger of that and
        // the increment, capped at 0.45.
        return Wavetable::levelFor (std::min (std::max (std::abs (moved - std::floor (moved + 0.5f)), increment), 0.45f));
    }

    struct Copy
    {
        // Per copy: the three phases, the last modulated positions of oscillators 1 and 2, and
        // oscillator 3's last output for feedback.
        float phase[3] {}, modulatedPhase[2] {}, feedbackSample = 0;
    };
    struct Voice
    {
        std::array<Copy, 7> copies {};
        float driftPitch = 0, driftWalk = 0;
    };
    // One voice per channel, kept across calls.
    std::array<Voice, maxChannels> voices {};
    juce::Random random;
};

// off is knob 0 with no CV; knob is UNISON 0.5; cv is knob 0 with the unison CV patched.
enum class Unison { off, knob, cv };

struct Case
{
    int voices;
    Unison unison;
};

// Settings that change every 16 sub-blocks: every wave on every oscillator, oscillators left out
// (silent and unmodulating) or needed only where the FM CV opens their FM, levels summing above 1,
// feedback off (a lone voice then runs its samples side by side) and turned on again.
ReferenceTripleOsc::Settings settingsFor (int block, Unison unison)
{
    ReferenceTripleOsc::Settings p;
    p.oct[1] = 1.0f;
    p.tune[2] = -5.0f;
    // OCT 1 steps through -1, 0 and 1 every 40 blocks, out of step with the wave cases.
    p.oct[0] = (float) ((block / 40) % 3 - 1);
    p.detune = 35.0f;
    p.spread = 0.7f;
    p.drift = 0.6f;
    p.unison = unison == Unison::knob ? 0.5f : 0.0f;
    // The five cases change every 16 blocks, so 128 blocks run cases 0 to 2 twice and cases 3 and
    // 4 once.
    switch ((block / 16) % 5)
    {
        case 0:
            p.wave[0] = 2, p.wave[1] = 2, p.wave[2] = 0;
            p.level[0] = 1.0f, p.level[1] = 0.5f, p.level[2] = 0.3f;
            p.fm21 = 0.2f, p.fm32 = 0.3f, p.feedback = 0.1f;
            break;
        case 1:
            p.wave[0] = 1, p.wave[1] = 3, p.wave[2] = 0;
            // Oscillators 2 and 3 are silent with no knob FM, so they run only where the FM CV
            // lifts an amount above 0.
            p.level[0] = 1.0f, p.level[1] = 0.0f, p.level[2] = 0.0f;
            break;
        case 2:
            p.wave[0] = 3, p.wave[1] = 0, p.wave[2] = 1;
            // These levels sum to 2.1, so each is heard at 1/3.
            p.level[0] = 0.7f, p.level[1] = 0.7f, p.level[2] = 0.7f;
            p.fm21 = 0.5f, p.feedback = 0.4f;
            break;
        case 3:
            p.wave[0] = 2, p.wave[1] = 2, p.wave[2] = 1;
            p.level[0] = 0.6f, p.level[1] = 0.0f, p.level[2] = 0.4f;
            p.fm32 = 0.5f;
            break;
        default:
            // Oscillator 1 is silent, so it is never read.
            p.wave[0] = 0, p.wave[1] = 1, p.wave[2] = 3;
            p.level[0] = 0.0f, p.level[1] = 1.0f, p.level[2] = 0.5f;
            p.fm32 = 0.6f, p.feedback = 0.8f;
            break;
    }
    return p;
}

// Runs the module and the reference side by side for 4096 samples; returns the largest
// difference in volts and the module's outputs.
double largestDifference (const Case& c, std::vector<std::vector<float>>& moduleOut)
{
    const int voices = c.voices;
    // Voices sit 0.37 V apart around voice 5 and all jump 1.5 V after sample 2000: voice 0 goes
    // from -1.85 V to -0.35 V.
    const Source voct = [] (int v, size_t i) { return (float) (v - 5) * 0.37f + (i > 2000 ? 1.5f : 0.0f); };
    // Bipolar and different per voice: FM 2>1 and 3>2 at 0 open in some lanes only.
    const Source fmCv = [] (int v, size_t i) { return 3.0f * std::sin ((float) i * 0.003f * (float) (v + 1)); };
    // Crosses the unison's 0.001 threshold at different times in different voices.
    const Source unisonCv = [] (int v, size_t i) { return 4.0f * std::sin ((float) i * 0.002f + (float) v); };

    constexpr uint64_t seed = 515151;
    seedCounter = seed;
    ModuleRun run (ModuleType::tripleOsc);
    ReferenceTripleOsc reference (seed);

    run.patch ("voct", voct, voices).patch ("fm", fmCv, voices);
    if (c.unison == Unison::cv)
        run.patch ("unison", unisonCv, voices);
    run.hostBlock = maxBlock;
    run.host.voiceCulling = true;

    const char* ids[3] = { "left", "right", "mono" };
    ReferenceTripleOsc::Outputs out {};
    double worst = 0.0;
    moduleOut.assign ((size_t) (3 * voices), {});
    for (int block = 0; block < 128; ++block)
    {
        const auto p = settingsFor (block, c.unison);
        for (int k = 0; k < 3; ++k)
        {
            const auto digit = juce::String (k + 1);
            run.set (("wave" + digit).toRawUTF8(), (float) p.wave[k]).set (("oct" + digit).toRawUTF8(), p.oct[k]);
            run.set (("tune" + digit).toRawUTF8(), p.tune[k]).set (("level" + digit).toRawUTF8(), p.level[k]);
        }
        run.set ("fm21", p.fm21).set ("fm32", p.fm32).set ("feedback", p.feedback).set ("unison", p.unison);
        run.set ("detune", p.detune).set ("spread", p.spread).set ("drift", p.drift);
        // The culling mask shifts by 0 to 5 bits every 12 blocks, so voices drop out and return
        // mid-run. A lone voice gets 0, which the reference ignores for one channel.
        const uint32_t mask = voices > 1 ? (0x6d5bu >> ((block / 12) % 6)) : 0u;
        run.host.activeVoices = mask;

        // The start is taken before playing, so the reference's inputs are built for the same
        // samples the module has just run.
        const size_t start = run.now();
        run.play (maxBlock);

        ReferenceTripleOsc::Inputs in;
        const Source* sources[3] = { &voct, &fmCv, &unisonCv };
        // There are no unison rows unless the case patches the CV, so the reference then takes its
        // gain from the knob.
        const int channels[3] = { voices, voices, c.unison == Unison::cv ? voices : 0 };
        test::fillRows (in, channels, sources, start);
        // One reference call covers the same maxBlock samples the module has just played, and the
        // reference's drift steps once per such call.
        reference.process (maxBlock, p, in, mask, out);
        worst = test::compareBlock (run, ids, voices, start, out, moduleOut, worst);
    }
    return worst;
}

// Nine cases, each run on every instruction set: each must stay within 1e-5 V of the reference and
// match the first set's outputs bit for bit.
TEST (TripleOscReferenceTest, LanesMatchThePlainPerVoiceChain)
{
    const char* unisonNames[] = { "off", "by the knob", "by CV" };
    for (const int voices : { 1, 5, 16 })
        for (const auto unison : { Unison::off, Unison::knob, Unison::cv })
        {
            const Case c { voices, unison };
            const char* what = unisonNames[(int) unison];
            std::vector<std::vector<float>> first;
            test::onEveryLaneTarget ([&] (const char* target)
            {
                std::vector<std::vector<float>> out;
                const double worst = largestDifference (c, out);
                EXPECT_LE (worst, 1e-5) << voices << " voices, unison " << what << ", on " << target;
                // The first instruction set run becomes the baseline that the others must match
                // exactly.
                if (first.empty())
                    first = out;
                else
                    EXPECT_TRUE (out == first) << voices << " voices, unison " << what << ": " << target
                                               << " differs from the first instruction set";
            });
        }
}
} // namespace
} // namespace vond
