#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
using namespace test;

enum Shape { lin = 0, analog = 1 };

ModuleRun envelope (float attackMs, float decayMs, float sustain, float releaseMs, Shape shape,
                    double sampleRate = 48000.0)
{
    ModuleRun run (ModuleType::adsr, sampleRate);
    run.set ("attack", attackMs).set ("decay", decayMs).set ("sustain", sustain).set ("release", releaseMs);
    run.set ("shape", (float) shape);
    return run;
}

// ENV of voice 0 while a mono gate and, when given, a mono retrigger play (RETRIG unpatched
// otherwise), continuing the run.
Signal envFor (ModuleRun& run, const Signal& gate, const Signal& retrig = {})
{
    const size_t from = run.now();
    run.patch ("gate", { gate });
    if (retrig.empty())
        run.unpatch ("retrig");
    else
        run.patch ("retrig", { retrig });
    run.play (gate.size());
    return run.out ("env", 0, from);
}

// Index of the first sample at or after `from` that equals `value`, or -1.
long firstAt (const Signal& x, float value, size_t from = 0)
{
    const auto it = std::find (x.begin() + (long) from, x.end(), value);
    return it == x.end() ? -1 : (long) (it - x.begin());
}

// How often the envelope arrives at the top (10 V) from below.
int arrivalsAtTop (const Signal& env)
{
    int count = 0;
    for (size_t i = 0; i < env.size(); ++i)
        if (env[i] == 10.0f && (i == 0 || env[i - 1] < 10.0f))
            ++count;
    return count;
}

TEST (AdsrTest, GateOpensAtOneVoltAndClosesOnlyAtHalfAVoltOrBelow)
{
    struct Case { float first, then; bool openAfterFirst, openAfterThen; };
    const Case cases[] = {
        { 0.8f, 0.8f, false, false },
        { 0.99f, 10.0f, false, true },
        { 1.0f, 1.0f, true, true },
        { 10.0f, 0.8f, true, true },
        { 10.0f, 0.51f, true, true },
        { 10.0f, 0.5f, true, false },
        { 10.0f, 0.0f, true, false },
        { 10.0f, -5.0f, true, false },
    };
    for (const auto& c : cases)
    {
        // 1 ms LIN segments and full sustain: 10 V while the gate is open, 0 V 48 samples after it closes.
        auto m = envelope (1.0f, 1.0f, 1.0f, 1.0f, lin);
        const auto env = envFor (m, concat ({ constant (200, c.first), constant (200, c.then) }));
        EXPECT_EQ (env[199], c.openAfterFirst ? 10.0f : 0.0f) << c.first << " V";
        EXPECT_EQ (env[399], c.openAfterThen ? 10.0f : 0.0f) << c.first << " V then " << c.then << " V";
    }
}

TEST (AdsrTest, AttackTakesItsSetTimeInSamples)
{
    struct Case { Shape shape; float attackMs; double sampleRate; long fewest, most; };
    const Case cases[] = {
        { lin, 5.0f, 48000.0, 240, 241 },   // 1/240 per sample; rounding may need one more
        { analog, 5.0f, 48000.0, 240, 242 },
        { lin, 1.0f, 44100.0, 45, 45 },     // 44.1 samples
        { analog, 100.0f, 48000.0, 4790, 4815 },
        { lin, 1000.0f, 48000.0, 47952, 48048 },   // 48000 single-precision sums: within 0.1 %
        { lin, 1.0f, 500.0, 1, 1 },         // shorter than a sample: at the top at once
        { analog, 1.0f, 500.0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        auto m = envelope (c.attackMs, 300.0f, 0.7f, 400.0f, c.shape, c.sampleRate);
        const auto length = (size_t) c.most + 100;
        m.patch ("gate", source::dc (10.0f)).play (length);
        const auto& env = m.out ("env");
        const long steps = firstAt (env, 10.0f) + 1;
        EXPECT_GE (steps, c.fewest) << "shape " << c.shape << ", " << c.attackMs << " ms at " << c.sampleRate << " Hz";
        EXPECT_LE (steps, c.most) << "shape " << c.shape << ", " << c.attackMs << " ms at " << c.sampleRate << " Hz";
        EXPECT_GT (env[0], 0.0f);
        for (long i = 1; i < steps; ++i)
            ASSERT_GT (env[(size_t) i], env[(size_t) i - 1]) << "attack stalls at sample " << i;
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ (m.out ("inv")[i], -env[i]) << "INV mirrors ENV";
    }
}

TEST (AdsrTest, DecayAndReleaseFollowTheirCurveOverTheSetTime)
{
    // Share of the segment's way still to go after half and after all of its set time:
    // LIN goes straight, ANALOG falls as e^(-4.6 t / T).
    struct Case { Shape shape; bool release; float ms; double sampleRate; double atHalf, atEnd; };
    const double analogHalf = std::exp (-2.3), analogEnd = std::exp (-4.6);
    const Case cases[] = {
        { lin, false, 100.0f, 48000.0, 0.5, 0.0 },
        { lin, true, 100.0f, 48000.0, 0.5, 0.0 },
        { lin, true, 500.0f, 44100.0, 0.5, 0.0 },
        { analog, false, 100.0f, 48000.0, analogHalf, analogEnd },
        { analog, true, 100.0f, 48000.0, analogHalf, analogEnd },
        { analog, true, 2000.0f, 96000.0, analogHalf, analogEnd },
    };
    for (const auto& c : cases)
    {
        const float sustain = 0.4f;
        auto m = envelope (1.0f, c.release ? 1.0f : c.ms, sustain, c.release ? c.ms : 1.0f, c.shape, c.sampleRate);
        const auto segment = (size_t) std::lround (c.ms * 0.001 * c.sampleRate);
        const size_t hold = c.release ? 2000 : segment + 100;
        const auto env = envFor (m, concat ({ constant (hold, 10.0f), constant (segment + 100, 0.0f) }));

        // A decay's first step follows the sample that reached the top; a release steps at once.
        const size_t start = c.release ? hold - 1 : (size_t) firstAt (env, 10.0f);
        const double from = c.release ? sustain : 1.0, to = c.release ? 0.0 : sustain;
        const auto share = [&] (size_t steps) { return (env[start + steps] / 10.0 - to) / (from - to); };
        ASSERT_EQ (env[start], c.release ? sustain * 10.0f : 10.0f);

        const auto what = ::testing::Message() << (c.shape == lin ? "LIN " : "ANALOG ") << (c.release ? "release " : "decay ")
                                               << c.ms << " ms at " << c.sampleRate << " Hz";
        EXPECT_NEAR (share (segment / 2), c.atHalf, 0.002) << what;
        EXPECT_NEAR (share (segment), c.atEnd, 0.002) << what;
        if (c.shape == lin)
            EXPECT_EQ (env[start + segment + 2], c.release ? 0.0f : sustain * 10.0f) << what << ": a LIN segment ends in its set time";
    }
}

TEST (AdsrTest, AnalogDecayToZeroSustainEndsAtExactlyZero)
{
    auto m = envelope (1.0f, 10.0f, 0.0f, 400.0f, analog);
    const auto env = envFor (m, constant (9600, 10.0f));
    EXPECT_EQ (env.back(), 0.0f);
    EXPECT_EQ (m.display (EnvelopeDisplay::stage), 3.0f) << "the held note rests in its sustain stage";
    EXPECT_EQ (m.module->activeVoices(), 1u);
}

TEST (AdsrTest, OneSampleGateMakesOneAttackStepThenReleasesFromThere)
{
    for (auto shape : { lin, analog })
    {
        auto m = envelope (5.0f, 300.0f, 0.7f, 10.0f, shape);
        Signal gate (1000, 0.0f);
        gate[0] = 10.0f;
        const auto env = envFor (m, gate);

        EXPECT_GT (env[0], 0.0f) << shape;
        EXPECT_LT (env[0], 0.1f) << shape << ": one step of a 240-sample attack";
        for (size_t i = 1; i < env.size() && env[i - 1] > 0.0f; ++i)
            ASSERT_LT (env[i], env[i - 1]) << "shape " << shape << ", sample " << i;
        EXPECT_EQ (env.back(), 0.0f) << shape;
        EXPECT_EQ (m.module->activeVoices(), 0u) << shape;

        if (shape == lin)
        {
            // 1/240 up, then a 10 ms (480-sample) straight fall from there.
            EXPECT_NEAR (env[0], 10.0 / 240.0, 1e-6);
            EXPECT_NEAR (env[1], env[0] * (1.0 - 1.0 / 480.0), 1e-6);
            EXPECT_NEAR (env[240], env[0] * 0.5, 1e-5);
        }
    }
}

TEST (AdsrTest, RetriggerRestartsTheAttackOnlyWhileTheGateIsHeld)
{
    // LIN 5 ms attack, 10 ms decay to 5 V; a 10-sample RETRIG pulse at sample 2000, after the
    // gate changed to `gateLater` at sample 1990.
    struct Case { const char* name; float gate, gateLater, pulse; bool retriggers; };
    const Case cases[] = {
        { "pulse while the gate is held", 10.0f, 10.0f, 10.0f, true },
        { "pulse at exactly 1 V", 10.0f, 10.0f, 1.0f, true },
        { "pulse just below 1 V", 10.0f, 10.0f, 0.99f, false },
        { "gate held open at 0.8 V", 10.0f, 0.8f, 10.0f, true },
        { "pulse without a gate", 0.0f, 0.0f, 10.0f, false },
        { "gate too weak to open", 0.8f, 0.8f, 10.0f, false },
    };
    for (const auto& c : cases)
    {
        auto m = envelope (5.0f, 10.0f, 0.5f, 100.0f, lin);
        const auto gate = concat ({ constant (1990, c.gate), constant (1010, c.gateLater) });
        const auto retrig = concat ({ constant (2000, 0.0f), constant (10, c.pulse), constant (990, 0.0f) });
        const auto env = envFor (m, gate, retrig);

        const float before = env[1999];
        const float highest = *std::max_element (env.begin() + 2000, env.end());
        const float lowest = *std::min_element (env.begin() + 2000, env.end());
        EXPECT_EQ (highest, c.retriggers ? 10.0f : before) << c.name;
        EXPECT_EQ (lowest, before) << c.name << ": a retrigger never drops the level";
        if (c.retriggers)
        {
            EXPECT_GT (env[2000], before) << c.name << ": the attack starts on the pulse's first sample";
            // From 5 V the rest of the way takes half the attack: 120 steps of 1/240.
            EXPECT_NEAR ((double) firstAt (env, 10.0f, 2000), 2000.0 + 119.0, 1.0) << c.name;
        }
    }
}

TEST (AdsrTest, HeldRetriggerActsOnlyOnItsRisingEdge)
{
    auto m = envelope (5.0f, 10.0f, 0.5f, 100.0f, lin);
    const auto gate = constant (6000, 10.0f);
    const auto retrig = concat ({ constant (3000, 0.0f), constant (3000, 10.0f) });
    const auto env = envFor (m, gate, retrig);
    EXPECT_EQ (arrivalsAtTop (env), 2);
    EXPECT_EQ (env.back(), 5.0f);

    // RETRIG high from the start together with the gate: one attack only.
    auto n = envelope (5.0f, 10.0f, 0.5f, 100.0f, lin);
    const auto both = envFor (n, gate, constant (6000, 10.0f));
    EXPECT_EQ (arrivalsAtTop (both), 1);
    EXPECT_EQ (both.back(), 5.0f);
}

TEST (AdsrTest, MonoRetriggerRestartsEveryVoiceOfAPolyGate)
{
    auto m = envelope (5.0f, 10.0f, 0.5f, 100.0f, lin);
    std::vector<Signal> gates;
    for (size_t v = 0; v < 4; ++v)
        gates.push_back (concat ({ constant (100 * v + 1, 0.0f), constant (4000 - 100 * v - 1, 10.0f) }));
    const auto retrig = concat ({ constant (3000, 0.0f), constant (10, 10.0f), constant (990, 0.0f) });
    m.patch ("gate", gates).patch ("retrig", { retrig }).play (4000);

    EXPECT_EQ (m.channels ("env"), 4);
    EXPECT_EQ (m.channels ("inv"), 4);
    for (int v = 0; v < 4; ++v)
    {
        const auto& env = m.out ("env", v);
        EXPECT_EQ (env[(size_t) (100 * v)], 0.0f) << "voice " << v << " waits for its own gate";
        EXPECT_EQ (arrivalsAtTop (env), 2) << "voice " << v;
        EXPECT_EQ (env.back(), 5.0f) << "voice " << v;
    }
}

TEST (AdsrTest, ActiveVoicesMaskFollowsGatesAndUnfinishedReleases)
{
    // 1 ms (48-sample) LIN segments. The context asks for culling with an empty mask: the
    // envelope must run every voice anyway, since its mask is what the engine culls by.
    auto m = envelope (1.0f, 1.0f, 0.5f, 1.0f, lin);
    m.host.voiceCulling = true;
    m.host.activeVoices = 0;

    m.play (32);
    EXPECT_EQ (m.module->activeVoices(), 0u) << "no cable: one idle voice";
    EXPECT_EQ (m.channels ("env"), 1);
    EXPECT_EQ (m.out ("env"), Signal (32, 0.0f));

    const auto block = [&] (std::vector<float> gates)
    {
        const int channels = (int) gates.size();
        m.patch ("gate", [gates] (int v, size_t) { return gates[(size_t) v]; }, channels).play (32);
        return m.module->activeVoices();
    };

    EXPECT_EQ (block ({ 10, 0, 10, 0 }), 0b0101u);
    EXPECT_EQ (m.channels ("env"), 4);
    EXPECT_GT (m.out ("env", 2).back(), 0.0f);
    EXPECT_EQ (block ({ 0, 0, 10, 0 }), 0b0101u) << "voice 0 is still releasing";
    EXPECT_EQ (block ({ 0, 0, 10, 0 }), 0b0100u) << "voice 0's release has ended";
    EXPECT_EQ (block ({ 10, 10 }), 0b0011u) << "voice 2 is beyond the cable's channels";

    m.module->releaseNotes();
    const size_t released = m.now();
    EXPECT_EQ (block ({ 0, 0, 0, 0 }), 0u);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (m.out ("env", v)[released], 0.0f) << "voice " << v << " is silent at once";
}

TEST (AdsrTest, RetriggerCableWidensTheEnvelope)
{
    auto m = envelope (5.0f, 300.0f, 0.7f, 400.0f, analog);
    m.patch ("gate", source::dc (10.0f), 3).patch ("retrig", source::dc (0.0f), 5).play (64);
    EXPECT_EQ (m.channels ("env"), 5);
    EXPECT_EQ (m.module->activeVoices(), 0b00111u) << "voices 3 and 4 read no gate";
    EXPECT_GT (m.out ("env", 2).back(), 0.0f);
    EXPECT_EQ (m.out ("env", 4).back(), 0.0f);
}

TEST (AdsrTest, DisplayFollowsTheLastTriggeredVoiceThatStillExists)
{
    auto m = envelope (5.0f, 300.0f, 0.7f, 400.0f, analog);
    std::vector<Signal> gates (3, constant (64, 10.0f));
    gates.push_back (concat ({ constant (32, 0.0f), constant (32, 10.0f) }));
    m.patch ("gate", gates).play (64);
    EXPECT_FLOAT_EQ (m.display (EnvelopeDisplay::level), m.out ("env", 3).back() / 10.0f);
    EXPECT_EQ (m.display (EnvelopeDisplay::stage), 1.0f) << "attack";
    EXPECT_FLOAT_EQ (m.display (EnvelopeDisplay::progress), m.display (EnvelopeDisplay::level)) << "attack progress is the level";

    // The cable shrinks to two voices: the display turns to the last one left.
    const float voice3 = m.out ("env", 3).back() / 10.0f;
    m.patch ("gate", source::dc (10.0f), 2).play (32);
    EXPECT_FLOAT_EQ (m.display (EnvelopeDisplay::level), m.out ("env", 1).back() / 10.0f);
    EXPECT_NE (m.display (EnvelopeDisplay::level), voice3);
}

TEST (AdsrTest, SustainActsAtOnceWhileShapeWaitsForTheNextTrigger)
{
    auto m = envelope (1.0f, 1.0f, 0.5f, 100.0f, lin);
    auto env = envFor (m, constant (480, 10.0f));
    EXPECT_EQ (env.back(), 5.0f);

    m.set ("sustain", 0.8f);
    env = envFor (m, constant (32, 10.0f));
    EXPECT_EQ (env.front(), 8.0f) << "a held note follows the sustain knob from the next sample";

    // Switched to ANALOG while held: this note still releases in a straight line over 100 ms.
    m.set ("shape", (float) analog);
    env = envFor (m, constant (4800, 0.0f));
    EXPECT_NEAR (env[2399], 4.0, 0.01);
    EXPECT_EQ (env.back(), 0.0f);

    // The next note takes the new curve: after half its release only e^-2.3 of it is left.
    envFor (m, constant (480, 10.0f));
    env = envFor (m, constant (4800, 0.0f));
    EXPECT_NEAR (env[2399], 8.0 * std::exp (-2.3), 0.02);
}
} // namespace
} // namespace vond
