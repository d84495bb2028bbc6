// The VCO's voices-in-lanes path against a slow reference: the oscillator as plain per-voice code
// (2^x and sin as the exact value rounded to float), with every waveform, drift, FM, PWM, hard
// sync, unison and a changing voice mask, at 1, 5 and 16 voices, on every instruction set the
// build carries.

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

// The oscillator as defined, one voice and one sample at a time.
class ReferenceVco
{
public:
    // Knob values in the module's own units, matched by name to the parameters that
    // largestDifference sets on the module.
    struct Settings
    {
        float octave = 0, tune = 0, fine = 0, pw = 0.5f, drift = 0, fm = 0, pwm = 0, unison = 0;
    };
    using Inputs = std::array<std::vector<std::vector<float>>, 4>;   // voct, fm, pwm, sync: per channel
    using Outputs = std::array<std::array<std::array<float, maxBlock>, maxChannels>, 4>;

    // The seed fills every voice's six unison phases in voice order, then the same stream feeds
    // the per-block drift steps, so the order of draws must follow the module's for the outputs to
    // agree.
    explicit ReferenceVco (uint64_t seed) : random ((juce::int64) seed)
    {
        for (auto& voice : voices)
            for (auto& phase : voice.unisonPhases)
                phase = random.nextFloat();
    }

    // Renders one block of n samples into out, indexed as [wave][voice][sample], carrying phases,
    // drift, pitch and held samples over to the next call.
    void process (int n, const Settings& p, const Inputs& in, bool culling, uint32_t activeVoices, Outputs& out)
    {
        // The voice count is the widest patched input, and at least 1 when nothing is patched.
        int m = 0;
        for (const auto& input : in)
            m = std::max (m, (int) input.size());
        const int voiceCount = std::max (m, 1);

        // Pitch in octaves, with tune in semitones and fine in cents: tune 3.5 and fine -20 give
        // (3.5 - 0.2) / 12 = 0.275.
        const float target = p.octave + (p.tune + p.fine / 100.0f) / 12.0f;
        const float start = started ? pitch : target;
        started = true;
        const float pitchStep = (target - start) / (float) std::max (n, 1);
        pitch = start + (float) n * pitchStep;

        const bool unisonOn = p.unison > 0.001f;
        // Keeps the summed level steady: at unison 0.5 the gain is 1 / sqrt(1.5 + 1), which is
        // about 0.632.
        const float gain = unisonOn ? 1.0f / std::sqrt (6.0f * p.unison * p.unison + 1.0f) : 1.0f;
        // An empty row list means the sync jack is unpatched, so no reset can ever happen.
        const bool syncPatched = ! in[3].empty();

        for (int v = 0; v < voiceCount; ++v)
        {
            auto& voice = voices[(size_t) v];
            // Culling applies only with two or more voices. A culled voice outputs zeros and loses
            // its held sample, but its phases and drift stay frozen and no random number is drawn
            // for it.
            if (m >= 2 && culling && ((activeVoices >> v) & 1u) == 0)
            {
                for (auto& output : out)
                    output[(size_t) v].fill (0.0f);
                voice.held.fill (0.0f);
                continue;
            }
            // A leaky random walk, clamped to ±1, takes one step per block for each voice.
            voice.driftWalk = std::clamp (voice.driftWalk * 0.9995f + (random.nextFloat() - 0.5f) * 0.03f, -1.0f, 1.0f);
            // Converts the walk to octaves: a walk of 1 at drift 1 gives 12 cents, which is 0.01
            // octave.
            const float driftTarget = voice.driftWalk * p.drift * 12.0f / 1200.0f;
            const float driftStep = (driftTarget - voice.driftOffset) / (float) std::max (n, 1);

            for (int i = 0; i < n; ++i)
            {
                voice.driftOffset += driftStep;
                const float octaves = start + (float) (i + 1) * pitchStep + voice.driftOffset + read (in[0], v, i)
                                      + read (in[1], v, i) * p.fm;
                // The increment is in cycles per sample and is capped at 0.45. At 0 octaves it is
                // 261.6256 / 48000, about 0.00545.
                const float inc = std::clamp ((float) std::exp2 ((double) octaves) * 261.6256f / 48000.0f, 0.0f, 0.45f);
                // With pw 0.5, pwm 1 and 2 V in, the width is 0.5 + 0.2 = 0.7; the result is
                // clamped to 3% and 97%.
                const float width = std::clamp (p.pw + read (in[2], v, i) * p.pwm * 0.1f, 0.03f, 0.97f);

                bool reset = false;
                float d = 0.0f;
                if (syncPatched)
                {
                    const float s = read (in[3], v, i);
                    // Only a rise from at most 0 to above 0 resets, so a constant positive input
                    // resets at most once.
                    if (voice.lastSync <= 0.0f && s > 0.0f)
                    {
                        reset = true;
                        // The share of the sample that has passed since the crossing, found by
                        // linear interpolation: last -1 and s 3 give d = 0.75. The floor keeps the
                        // division finite.
                        d = s / std::max (s - voice.lastSync, 1e-9f);
                    }
                    voice.lastSync = s;
                }

                Waves step {};
                voice.phase = wrap (voice.phase + inc);
                if (reset)
                {
                    // The restart phase is the part of the increment covered after the crossing,
                    // kept below 1.
                    const float restart = std::min (inc * d, 0.999f);
                    // Step gathers the jump from the wave the oscillator would have produced to
                    // the restarted wave.
                    add (step, 1.0f, shape (restart, inc, width), shape (voice.phase, inc, width));
                    voice.phase = restart;
                }
                Waves main = shape (voice.phase, inc, width);
                if (unisonOn)
                {
                    for (int k = 0; k < 6; ++k)
                    {
                        const float incK = std::min (ratios[k] * inc, 0.45f);
                        float& phaseK = voice.unisonPhases[(size_t) k];
                        phaseK = wrap (phaseK + incK);
                        if (reset)
                        {
                            const float restart = std::min (d * incK, 0.999f);
                            add (step, p.unison, shape (restart, incK, width), shape (phaseK, incK, width));
                            phaseK = restart;
                        }
                        const Waves copy = shape (phaseK, incK, width);
                        for (int w = 0; w < 4; ++w)
                            main[(size_t) w] += p.unison * copy[(size_t) w];
                    }
                }
                // The jump is split over two samples. The share d²/2 goes into the sample now
                // being output, and (1-d)²/2 is taken off the held next sample.
                const float before = reset ? 0.5f * d * d * gain : 0.0f;
                const float after = reset ? 0.5f * (1.0f - d) * (1.0f - d) * gain : 0.0f;
                for (int w = 0; w < 4; ++w)
                {
                    float& held = voice.held[(size_t) w];
                    // Every output is the previous sample's value, so each output is one sample
                    // late, scaled to ±5 V.
                    out[(size_t) w][(size_t) v][(size_t) i] = 5.0f * (held + before * step[(size_t) w]);
                    held = gain * main[(size_t) w] - after * step[(size_t) w];
                }
            }
        }
    }

private:
    using Waves = std::array<float, 4>;
    // Six fixed detune ratios, three below 1 and three above.
    static constexpr float ratios[6] { 0.98566318f, 0.99041915f, 0.99519807f, 1.00482512f, 1.00967348f, 1.01454532f };

    // Wraps into [0, 1), including negative phases.
    static float wrap (float phase) { return phase - std::floor (phase); }

    static float read (const test::Rows& input, int v, int i) { return test::readRow (input, v, i); }

    // The sine is computed exactly in double. The other waves read band-limited tables at the
    // level chosen from the increment.
    static Waves shape (float phase, float inc, float width)
    {
        const int level = Wavetable::levelFor (inc);
        return { (float) std::sin ((double) (phase * 6.2831855f)), bandlimited::triangle().read (0, level, phase),
                 bandlimited::ramp().read (0, level, phase), bandlimited::pulse (phase, width, level) };
    }

    static void add (Waves& step, float weight, const Waves& to, const Waves& from)
    {
        for (size_t w = 0; w < 4; ++w)
            step[w] += weight * (to[w] - from[w]);
    }

    // Per-voice state that survives across blocks, including the sample held back for the
    // one-sample delay.
    struct Voice
    {
        float phase = 0, driftOffset = 0, driftWalk = 0, lastSync = 0;
        std::array<float, 6> unisonPhases {};
        Waves held {};
    };
    std::array<Voice, maxChannels> voices {};
    float pitch = 0.0f;
    bool started = false;
    juce::Random random;
};

// One test configuration: the voice count, and whether unison and sync are on.
struct Case
{
    int voices;
    bool unison, sync;
};

// Runs the module and the reference side by side for 4096 samples; returns the largest
// difference in volts and the module's outputs.
double largestDifference (const Case& c, std::vector<std::vector<float>>& moduleOut)
{
    const int voices = c.voices;
    // Voices sit 0.37 V apart, and all of them jump by 1.5 V after sample 2000.
    const Source voct = [] (int v, size_t i) { return (float) (v - 5) * 0.37f + (i > 2000 ? 1.5f : 0.0f); };
    const Source fmCv = [] (int v, size_t i) { return std::sin ((float) i * 0.003f * (float) (v + 1)); };
    const Source pwmCv = [] (int, size_t i) { return 4.0f * std::sin ((float) i * 0.0011f); };
    const Source sync = [] (int v, size_t i) { return std::sin ((float) i * (0.05f + 0.007f * (float) v)); };

    constexpr uint64_t seed = 424242;
    // Set before the module is created, so that it starts from the same seed as the reference.
    seedCounter = seed;
    ModuleRun run (ModuleType::vco);
    ReferenceVco reference (seed);

    ReferenceVco::Settings p;
    p.tune = 3.5f;
    p.fine = -20.0f;
    p.pw = 0.3f;
    p.drift = 0.6f;
    p.fm = 0.4f;
    p.pwm = 0.7f;
    p.unison = c.unison ? 0.5f : 0.0f;
    run.set ("tune", p.tune).set ("fine", p.fine).set ("pw", p.pw).set ("drift", p.drift).set ("fm", p.fm);
    run.set ("pwm", p.pwm).set ("unison", p.unison);
    run.patch ("voct", voct, voices).patch ("fm", fmCv, 1).patch ("pwm", pwmCv, 1);
    if (c.sync)
        run.patch ("sync", sync, voices);
    // Full blocks and culling match the reference's block size and its culling flag.
    run.hostBlock = maxBlock;
    run.host.voiceCulling = true;

    const char* ids[4] = { "sin", "tri", "saw", "sqr" };
    ReferenceVco::Outputs out {};
    double worst = 0.0;
    moduleOut.assign ((size_t) (4 * voices), {});
    for (int block = 0; block < 128; ++block)
    {
        // The octave follows blocks 0–39 at -1, 40–79 at 0, 80–119 at +1 and 120–127 at -1, which
        // exercises the pitch ramp.
        p.octave = (float) ((block / 40) % 3 - 1);
        run.set ("octave", p.octave);
        // A fixed bit pattern shifts every 12 blocks to change the active voices. A single voice
        // gets 0, which culling ignores.
        const uint32_t mask = voices > 1 ? (0x6d5bu >> ((block / 12) % 6)) : 0u;
        run.host.activeVoices = mask;

        // Taken before play so the reference reads the same input samples the module just used.
        const size_t start = run.now();
        run.play (maxBlock);

        ReferenceVco::Inputs in;
        const Source* sources[4] = { &voct, &fmCv, &pwmCv, &sync };
        // FM and PWM are mono. An unpatched sync gets 0 channels, which gives empty rows.
        const int channels[4] = { voices, 1, 1, c.sync ? voices : 0 };
        test::fillRows (in, channels, sources, start);
        reference.process (maxBlock, p, in, true, mask, out);
        worst = test::compareBlock (run, ids, voices, start, out, moduleOut, worst);
    }
    return worst;
}

TEST (VcoReferenceTest, LanesMatchThePlainPerVoiceOscillator)
{
    for (const int voices : { 1, 5, 16 })
        for (const bool unison : { false, true })
            for (const bool sync : { false, true })
            {
                const Case c { voices, unison, sync };
                std::vector<std::vector<float>> first;
                // Each instruction set must stay within 1e-5 V of the reference and match the
                // first set's output bit for bit.
                test::onEveryLaneTarget ([&] (const char* target)
                {
                    std::vector<std::vector<float>> out;
                    const double worst = largestDifference (c, out);
                    EXPECT_LE (worst, 1e-5) << voices << " voices, unison " << unison << ", sync " << sync << ", on " << target;
                    if (first.empty())
                        first = out;
                    else
                        EXPECT_TRUE (out == first) << voices << " voices, unison " << unison << ", sync " << sync << ": "
                                                   << target << " differs from the first instruction set";
                });
            }
}
} // namespace
} // namespace vond
