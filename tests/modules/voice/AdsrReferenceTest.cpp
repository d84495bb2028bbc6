// The ADSR's voices-in-lanes path against a slow reference: the envelope as plain per-voice code,
// with gates of every length, retriggers, both curves switched while voices sound, and voices
// resting beside sounding ones, at 1, 5 and 16 voices, on every instruction set the build
// carries. The envelopes, the voice mask and the display match sample for sample.

#include "engine/DisplayKinds.h"
#include "engine/Registry.h"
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

// The envelope as defined, one voice and one sample at a time.
class ReferenceAdsr
{
public:
    struct Settings
    {
        float attack = 5, decay = 300, sustain = 0.7f, release = 400;
        bool analog = true;
    };

    void process (int n, const Settings& p, const std::vector<std::vector<float>>& gate,
                  const std::vector<std::vector<float>>& retrig, float (*env)[maxBlock])
    {
        // The voice count is the wider of the gate and retrig rows and is never below 1, so an
        // empty input still runs one idle voice.
        const int voices = std::max ({ (int) gate.size(), (int) retrig.size(), 1 });
        const float fs = 48000.0f;
        // The analog attack aims at 1.3 with time constant attack/1.466, because 1.3·(1 −
        // e^(−t/τ)) reaches 1.0 exactly when t = τ·ln(1.3/0.3) ≈ 1.466τ. The floor keeps a zero
        // attack from dividing by zero.
        const float a = 1.0f - std::exp (-1.0f / (std::max (p.attack * 0.001f / 1.466f, 0.00001f) * fs));
        // Decay and release use T/4.6 as the time constant, so after the set time only e^−4.6
        // (about 1 %) of the way is left.
        const float d = std::exp (-1.0f / (std::max (p.decay * 0.001f / 4.6f, 0.00001f) * fs));
        const float r = std::exp (-1.0f / (std::max (p.release * 0.001f / 4.6f, 0.00001f) * fs));
        // For example, 5 ms at 48 kHz gives 240 samples, so the linear step is 1/240. An attack
        // shorter than one sample steps straight to the top.
        const float attackSamples = p.attack * 0.001f * fs;
        const float linAttack = attackSamples > 1.0f ? 1.0f / attackSamples : 1.0f;
        // With sustain 0.4 and 8 ms decay, the fall is 0.6 over 384 samples. The sample count is
        // floored at 1.
        const float linDecay = (1.0f - p.sustain) / std::max (p.decay * 0.001f * fs, 1.0f);
        // This is a sample count, not a step. The step is fixed when release begins, so a straight
        // fall from any level ends in the set time.
        const float linRelease = std::max (p.release * 0.001f * fs, 1.0f);
        const float S = p.sustain;

        for (int v = 0; v < voices; ++v)
        {
            auto& voice = state[(size_t) v];
            for (int i = 0; i < n; ++i)
            {
                const float g = read (gate, v, i), t = read (retrig, v, i);
                const bool wasOpen = voice.gate;
                // The gate has hysteresis: it opens at 1 V or more and stays open until the input
                // drops below the threshold, so exactly 0.5 V closes it and 0.51 V holds it.
                voice.gate = wasOpen ? ! (g < 0.50000006f) : g >= 1.0f;
                // Only a rising edge through 1 V retriggers, so a held-high retrig acts once.
                const bool retriggered = ! voice.retrigHigh && t >= 1.0f;
                voice.retrigHigh = t >= 1.0f;
                // A trigger restarts the attack from the current level rather than from zero.
                if (voice.gate && (! wasOpen || retriggered))
                {
                    voice.stage = 1;
                    // The curve is latched per note, so a shape change takes effect at the next
                    // trigger.
                    voice.analog = p.analog;
                    lastTriggered = v;
                }
                else if (wasOpen && ! voice.gate && voice.stage != 0)
                {
                    // A release starts only on a gate close while the voice is not idle. The step
                    // is derived from the level at that moment.
                    voice.stage = 4;
                    voice.releaseFrom = voice.level;
                    voice.releaseStep = voice.level / linRelease;
                }
                switch (voice.stage)
                {
                    case 1:
                        // Aiming past 1.0 lets the analog curve cross the top in finite time. It
                        // is then clamped to exactly 1.
                        voice.level = voice.analog ? voice.level + (1.3f - voice.level) * a : voice.level + linAttack;
                        if (voice.level >= 1.0f)
                        {
                            voice.level = 1.0f;
                            voice.stage = 2;
                        }
                        break;
                    case 2:
                        voice.level = voice.analog ? S + (voice.level - S) * d : voice.level - linDecay;
                        // The decay ends within 0.0001 above S and snaps to S, so a zero sustain
                        // settles at exactly 0.
                        if (voice.level - S < 0.0001f)
                        {
                            voice.level = S;
                            voice.stage = 3;
                        }
                        break;
                    // Sustain reads the current setting every sample, so a knob change reaches a
                    // held note at once.
                    case 3: voice.level = S; break;
                    case 4:
                        voice.level = voice.analog ? voice.level * r : voice.level - voice.releaseStep;
                        if (voice.level < 0.0001f)
                        {
                            voice.level = 0.0f;
                            voice.stage = 0;
                        }
                        break;
                    default: break;
                }
                // Levels are 0..1 internally and are output as 0..10 V.
                env[v][i] = voice.level * 10.0f;
            }
        }
        // A voice counts as active while its gate is open or it has not yet returned to idle.
        mask = 0;
        for (int v = 0; v < voices; ++v)
            if (state[(size_t) v].stage != 0 || state[(size_t) v].gate)
                mask |= 1u << v;
        // The display voice falls back to the highest remaining voice when the cable narrows.
        shown = std::min (voices - 1, lastTriggered);
    }

    struct Voice
    {
        float level = 0, releaseStep = 0, releaseFrom = 0;
        int stage = 0;
        bool gate = false, retrigHigh = false, analog = true;
    };
    // Voice state persists across process calls, so it must see consecutive blocks.
    std::array<Voice, maxChannels> state {};
    uint32_t mask = 0;
    int lastTriggered = 0, shown = 0;

private:
    static float read (const test::Rows& input, int v, int i) { return test::readRow (input, v, i); }
};

TEST (AdsrReferenceTest, LanesMatchThePlainPerVoiceEnvelope)
{
    // Per voice its own rhythm: gates from one sample to a few hundred ms, some voices resting
    // for long stretches; a gate level of 0.8 V between notes on voice 3 (no edge either way).
    const Source gate = [] (int v, size_t i)
    {
        // Voice 2 gets one-sample gates. Periods and lengths grow with the voice index so the
        // voices drift apart.
        const size_t period = 900 + 613 * (size_t) v, length = v == 2 ? 1 : 150 + 97 * (size_t) v;
        // Voices 6 and up rest for the first 3000 samples while the others sound.
        if (v >= 6 && i < 3000)
            return 0.0f;
        const size_t phase = (i + 41 * (size_t) v) % period;
        return phase < length ? 10.0f : (v == 3 ? 0.8f : 0.0f);
    };
    // Only row 0 of this is used, since retrig is patched mono.
    const Source retrig = [] (int v, size_t i) { return (i + 7 * (size_t) v) % 1400 < 3 ? 10.0f : 0.0f; };

    for (const int voices : { 1, 5, 16 })
    {
        // This holds the first target's samples for comparing against every later target.
        std::vector<float> first;
        test::onEveryLaneTarget ([&] (const char* target)
        {
            ModuleRun run (ModuleType::adsr);
            ReferenceAdsr reference;
            ReferenceAdsr::Settings p;
            p.attack = 3.0f;
            p.decay = 8.0f;   // the longer notes reach their sustain level
            p.sustain = 0.4f;
            p.release = 25.0f;
            run.set ("attack", p.attack).set ("decay", p.decay).set ("sustain", p.sustain).set ("release", p.release);
            run.patch ("gate", gate, voices).patch ("retrig", retrig, 1);
            run.hostBlock = maxBlock;

            std::vector<float> all;
            float env[maxChannels][maxBlock] {};
            for (int block = 0; block < 300; ++block)
            {
                // The curve flips every 37 blocks, so notes straddle shape changes.
                p.analog = (block / 37) % 2 == 0;
                run.set ("shape", p.analog ? 1.0f : 0.0f);
                // Taking the start before playing lets the reference read the same absolute
                // samples.
                const size_t start = run.now();
                run.play (maxBlock);

                std::vector<std::vector<float>> gates ((size_t) voices, std::vector<float> (maxBlock)), retrigs (1, std::vector<float> (maxBlock));
                for (int i = 0; i < maxBlock; ++i)
                {
                    for (int v = 0; v < voices; ++v)
                        gates[(size_t) v][(size_t) i] = gate (v, start + (size_t) i);
                    retrigs[0][(size_t) i] = retrig (0, start + (size_t) i);
                }
                reference.process (maxBlock, p, gates, retrigs, env);

                for (int v = 0; v < voices; ++v)
                    for (int i = 0; i < maxBlock; ++i)
                    {
                        const float got = run.out ("env", v)[start + (size_t) i];
                        // The comparison is exact equality, so the lanes must match the reference
                        // bit for bit.
                        ASSERT_EQ (got, env[v][i]) << voices << " voices on " << target << ", voice " << v << ", sample " << start + (size_t) i;
                        ASSERT_EQ (run.out ("inv", v)[start + (size_t) i], -got);
                        all.push_back (got);
                    }
                // Mask and display are checked after each whole block, against the reference state
                // at that block's end.
                ASSERT_EQ (run.module->activeVoices(), reference.mask) << "block " << block;
                const auto& shown = reference.state[(size_t) reference.shown];
                ASSERT_EQ (run.display (EnvelopeDisplay::level), shown.level) << "block " << block;
                ASSERT_EQ (run.display (EnvelopeDisplay::stage), (float) shown.stage) << "block " << block;
            }
            if (first.empty())
                first = all;
            else
                EXPECT_TRUE (all == first) << target << " differs from the first instruction set";
        });
    }
}
} // namespace
} // namespace vond
