#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using test::ModuleRun;
namespace source = test::source;

constexpr double rate = 48000.0;
constexpr double middleC = 261.6256;

// Level in dB of the strongest line within `cents` of hz, relative to the signal's strongest line.
double lineDb (const test::Signal& x, double hz, double cents = 3.0)
{
    const double r = std::pow (2.0, cents / 1200.0);
    return test::bandLevelDb (x, rate, hz / r, hz * r, 16, 4800);
}

// One oscillator alone as a sine (the others silent): what the chain's other knobs do to it.
ModuleRun& sineOnly (ModuleRun& run, int oscillator)
{
    for (int k = 1; k <= 3; ++k)
    {
        const auto n = juce::String (k);
        run.set (("wave" + n).toRawUTF8(), 0.0f).set (("level" + n).toRawUTF8(), k == oscillator ? 1.0f : 0.0f);
    }
    return run;
}

TEST (TripleOscTest, DefaultIsTheBandLimitedSawAtMiddleCOnEveryOutput)
{
    ModuleRun run (ModuleType::tripleOsc);
    run.play (48000);
    const auto& mono = run.out ("mono");
    EXPECT_NEAR (test::frequency (mono, rate, 4800), middleC, 0.02);
    EXPECT_NEAR (test::peak (mono, 4800), 5.0 * 1.179, 0.1);   // +-5 V and the band limit's 9 % overshoot
    EXPECT_NEAR (test::rms (mono, 4800), 5.0 / std::sqrt (3.0), 0.05);   // a sawtooth's RMS
    EXPECT_NEAR (lineDb (mono, 2 * middleC), 20.0 * std::log10 (0.5), 1.5);   // harmonics at 1/k
    EXPECT_NEAR (lineDb (mono, 5 * middleC), 20.0 * std::log10 (0.2), 1.5);
    EXPECT_EQ (run.out ("left"), mono);
    EXPECT_EQ (run.out ("right"), mono);
    EXPECT_EQ (run.channels ("mono"), 1);

    // Far above: held at 0.45 cycles per sample, where only the fundamental is left.
    ModuleRun high (ModuleType::tripleOsc);
    high.patch ("voct", source::dc (8.0f)).play (24000);
    const auto mags = test::spectrum (high.out ("mono"), 14, 4800);
    const auto strongest = (size_t) (std::max_element (mags.begin() + 1, mags.end()) - mags.begin());
    EXPECT_NEAR ((double) strongest * rate / 16384.0, 0.45 * rate, 3.0);
    EXPECT_LT (test::inharmonicDb (high.out ("mono"), rate, 0.45 * rate, 40.0, 14, 4800), -60.0);
}

TEST (TripleOscTest, PitchAddsOctaveAndTunePerOscillator)
{
    struct Case { float voct, oct, tune; double hz; };
    const Case cases[] {
        { 1.0f, 0, 0, 2 * middleC },
        { -2.0f, 0, 0, middleC / 4 },
        { 0.0f, 2, 0, 4 * middleC },
        { 0.0f, -1, 7, middleC * std::pow (2.0, -1.0 + 7.0 / 12.0) },
        { 0.5f, 0, -12, middleC * std::pow (2.0, -0.5) },
    };
    for (int oscillator = 1; oscillator <= 3; ++oscillator)
        for (const auto& c : cases)
        {
            ModuleRun run (ModuleType::tripleOsc);
            const auto n = juce::String (oscillator);
            sineOnly (run, oscillator).set (("oct" + n).toRawUTF8(), c.oct).set (("tune" + n).toRawUTF8(), c.tune);
            run.patch ("voct", source::dc (c.voct)).play (48000);
            EXPECT_NEAR (test::frequency (run.out ("mono"), rate, 4800), c.hz, c.hz * 1e-4) << "oscillator " << oscillator;
        }
}

TEST (TripleOscTest, LevelsAboveOneInSumAreScaledDown)
{
    // Three sines an octave apart, each heard at its level times 1/(sum of levels) when the sum
    // exceeds 1: its line's peak in the spectrum, measured against the same sine alone at level 1.
    struct Case { float levels[3]; float heard[3]; };
    const Case cases[] {
        { { 1.0f, 1.0f, 1.0f }, { 1 / 3.0f, 1 / 3.0f, 1 / 3.0f } },
        { { 0.5f, 0.3f, 0.0f }, { 0.5f, 0.3f, 0.0f } },
        { { 1.0f, 0.5f, 0.5f }, { 0.5f, 0.25f, 0.25f } },
    };
    const auto lineAmplitude = [] (const test::Signal& x, double hz)
    {
        const auto mags = test::spectrum (x, 16, 4800);
        const auto bin = (size_t) std::lround (hz * 65536.0 / rate);
        return *std::max_element (mags.begin() + (long) bin - 3, mags.begin() + (long) bin + 4);
    };

    ModuleRun alone (ModuleType::tripleOsc);
    sineOnly (alone, 1).play (4800 + 65536);
    const double full = lineAmplitude (alone.out ("mono"), middleC);

    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::tripleOsc);
        for (int k = 0; k < 3; ++k)
        {
            const auto n = juce::String (k + 1);
            run.set (("wave" + n).toRawUTF8(), 0.0f).set (("oct" + n).toRawUTF8(), (float) k).set (("level" + n).toRawUTF8(), c.levels[k]);
        }
        run.play (4800 + 65536);
        for (int k = 0; k < 3; ++k)
        {
            // The same line an octave up lands on another bin: compare the octave's own line
            // to one measured at that pitch.
            ModuleRun reference (ModuleType::tripleOsc);
            sineOnly (reference, 1).set ("oct1", (float) k).play (4800 + 65536);
            const double hz = middleC * std::pow (2.0, k);
            const double unit = k == 0 ? full : lineAmplitude (reference.out ("mono"), hz);
            EXPECT_NEAR (lineAmplitude (run.out ("mono"), hz) / unit, c.heard[k], 0.01) << "oscillator " << k + 1;
        }
    }
}

TEST (TripleOscTest, FmAndFeedbackAmountsFollowTheirSquareLaws)
{
    // Small phase-modulation indices: a sine modulated by beta cycles of another sine grows
    // sidebands of about pi * beta relative to the carrier (J1 of 2 pi beta).
    struct Case
    {
        const char* what;
        float fm21, fm32, feedback, fmCv;
        int carrier;        // the oscillator heard
        double sideband;    // Hz of the line to measure
        double expectedDb;  // against the carrier
    };
    const double f = middleC;
    const auto db = [] (double amplitude) { return 20.0 * std::log10 (amplitude); };
    const double pi = 3.141592653589793;
    const Case cases[] {
        // Oscillator 2 two octaves up modulates 1: lines at f +- 4f, that is 5f (and 3f).
        { "FM 2>1 at 0.1: 1.5 * 0.01 cycles", 0.1f, 0.0f, 0.0f, 0.0f, 1, 5 * f, db (pi * 1.5 * 0.01) },
        { "FM 2>1 at 0.2", 0.2f, 0.0f, 0.0f, 0.0f, 1, 5 * f, db (pi * 1.5 * 0.04) },
        { "FM CV +1 V adds 0.1", 0.1f, 0.0f, 0.0f, 1.0f, 1, 5 * f, db (pi * 1.5 * 0.04) },
        { "FM CV -10 V takes FM to 0", 1.0f, 0.0f, 0.0f, -10.0f, 1, 5 * f, -100.0 },
        // Oscillator 3 two octaves up modulates 2.
        { "FM 3>2 at 0.1", 0.0f, 0.1f, 0.0f, 0.0f, 2, 5 * f, db (pi * 1.5 * 0.01) },
        // Feedback on 3: y = sin(theta + 2 pi F y) grows a second harmonic of about pi * F.
        { "FEEDBK at 0.1: 0.75 * 0.01 cycles", 0.0f, 0.0f, 0.1f, 0.0f, 3, 2 * f, db (pi * 0.75 * 0.01) },
        { "FEEDBK at 0.2", 0.0f, 0.0f, 0.2f, 0.0f, 3, 2 * f, db (pi * 0.75 * 0.04) },
    };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::tripleOsc);
        sineOnly (run, c.carrier);
        // The modulator sits two octaves above its carrier, silent itself.
        if (c.carrier < 3)
            run.set (c.carrier == 1 ? "oct2" : "oct3", 2.0f);
        run.set ("fm21", c.fm21).set ("fm32", c.fm32).set ("feedback", c.feedback).patch ("fm", source::dc (c.fmCv));
        run.play (4800 + 65536);
        const double measured = lineDb (run.out ("mono"), c.sideband);
        if (c.expectedDb < -90.0)
            EXPECT_LT (measured, -90.0) << c.what;
        else
            EXPECT_NEAR (measured, c.expectedDb, 1.5) << c.what;
    }
}

TEST (TripleOscTest, UnisonSpreadsItsOuterCopiesToOneSideEach)
{
    // DETUNE 30 cents at 1046.5 Hz: copy 1 at -30 cents, copy 2 at +30, the inner copies between.
    // With SPREAD 1 copy 1 is heard only on the left and copy 2 only on the right; MONO has both.
    ModuleRun run (ModuleType::tripleOsc);
    sineOnly (run, 1).set ("unison", 1.0f).set ("detune", 30.0f).set ("spread", 1.0f).patch ("voct", source::dc (2.0f));
    run.play (4800 + 65536);
    const double f = 4 * middleC;
    const double below = f * std::pow (2.0, -30.0 / 1200.0), above = f * std::pow (2.0, 30.0 / 1200.0);

    EXPECT_GT (lineDb (run.out ("left"), below, 2.0), -10.0);
    EXPECT_LT (lineDb (run.out ("left"), above, 2.0), -60.0);
    EXPECT_GT (lineDb (run.out ("right"), above, 2.0), -10.0);
    EXPECT_LT (lineDb (run.out ("right"), below, 2.0), -60.0);
    EXPECT_GT (lineDb (run.out ("mono"), below, 2.0), -10.0);
    EXPECT_GT (lineDb (run.out ("mono"), above, 2.0), -10.0);

    // SPREAD 0: both sides alike.
    ModuleRun centred (ModuleType::tripleOsc);
    sineOnly (centred, 1).set ("unison", 1.0f).set ("detune", 30.0f).set ("spread", 0.0f).patch ("voct", source::dc (2.0f));
    centred.play (4800);
    EXPECT_EQ (centred.out ("left"), centred.out ("right"));

    // The gain 1/sqrt(1 + 6u^2) keeps seven copies of random phase about as loud as one.
    ModuleRun one (ModuleType::tripleOsc);
    sineOnly (one, 1).patch ("voct", source::dc (2.0f)).play (3 * 48000);
    ModuleRun seven (ModuleType::tripleOsc);
    sineOnly (seven, 1).set ("unison", 1.0f).patch ("voct", source::dc (2.0f)).play (3 * 48000);
    EXPECT_NEAR (20.0 * std::log10 (test::rms (seven.out ("mono"), 4800) / test::rms (one.out ("mono"), 4800)), 0.0, 1.0);

    // UNI CV: 10 V at UNISON 0 is full unison.
    ModuleRun byCv (ModuleType::tripleOsc);
    sineOnly (byCv, 1).set ("detune", 30.0f).patch ("voct", source::dc (2.0f)).patch ("unison", source::dc (10.0f));
    byCv.play (4800 + 65536);
    EXPECT_GT (lineDb (byCv.out ("left"), below, 2.0), -10.0);
}

TEST (TripleOscTest, DriftWandersAtMostTwelveCents)
{
    // 20 s at full DRIFT, the pitch measured every 50 ms.
    ModuleRun run (ModuleType::tripleOsc);
    sineOnly (run, 1).set ("drift", 1.0f).patch ("voct", source::dc (2.0f));
    run.play (20 * 48000);
    const auto& out = run.out ("mono");
    const double f = 4 * middleC;
    double widest = 0.0;
    for (size_t from = 4800; from + 2400 <= out.size(); from += 2400)
    {
        const test::Signal window (out.begin() + (long) from, out.begin() + (long) from + 2400);
        widest = std::max (widest, std::abs (1200.0 * std::log2 (test::frequency (window, rate) / f)));
    }
    EXPECT_LE (widest, 12.2);
    EXPECT_GT (widest, 0.5) << "the pitch should wander";

    ModuleRun still (ModuleType::tripleOsc);
    sineOnly (still, 1).patch ("voct", source::dc (2.0f)).play (2 * 48000);
    EXPECT_NEAR (test::frequency (still.out ("mono"), rate, 4800), f, f * 1e-5);
}

TEST (TripleOscTest, VoicesFollowTheInputsAndCulledVoicesStandStill)
{
    // Four voices on V/OCT, one FM CV for all.
    ModuleRun poly (ModuleType::tripleOsc);
    sineOnly (poly, 1).set ("oct2", 2.0f);
    poly.patch ("voct", [] (int channel, size_t) { return (float) channel * 0.5f; }, 4).patch ("fm", source::dc (1.0f));
    poly.play (4800 + 65536);
    EXPECT_EQ (poly.channels ("mono"), 4);
    for (int v = 0; v < 4; ++v)
    {
        const double f = middleC * std::pow (2.0, 0.5 * v);
        EXPECT_NEAR (test::frequency (poly.out ("mono", v), rate, 4800), f, f * 1e-3) << v;
        EXPECT_NEAR (lineDb (poly.out ("mono", v), 5 * f), 20.0 * std::log10 (3.141592653589793 * 1.5 * 0.01), 1.5) << v;
    }

    // Two voices, voice 1 culled for a while: silent meanwhile, then on from where it stopped.
    ModuleRun run (ModuleType::tripleOsc);
    sineOnly (run, 1).patch ("voct", source::dc (0.0f), 2);
    run.host.voiceCulling = true;
    run.host.activeVoices = 0b11;
    run.play (4800);
    run.host.activeVoices = 0b01;
    run.play (960);
    run.host.activeVoices = 0b11;
    run.play (4800);

    const auto& voice1 = run.out ("mono", 1);
    for (size_t i = 4800; i < 5760; ++i)
        ASSERT_EQ (voice1[i], 0.0f) << i;
    // The sample after the gap continues the sine as if no time had passed.
    const float extrapolated = 3.0f * voice1[4799] - 3.0f * voice1[4798] + voice1[4797];
    EXPECT_NEAR (voice1[5760], extrapolated, 0.002f);
    EXPECT_NE (run.out ("mono", 0)[5000], 0.0f);
}

TEST (TripleOscTest, ProcessNeitherAllocatesNorLocksAndSkipsUnheardOutputs)
{
    ModuleRun run (ModuleType::tripleOsc);
    run.set ("unison", 0.6f).set ("fm21", 0.7f).set ("fm32", 0.4f).set ("feedback", 0.5f).set ("drift", 1.0f)
        .set ("level2", 0.5f).set ("level3", 0.5f).set ("wave3", 3.0f);
    run.patch ("voct", source::sine (2.0, 1.0f), 16).patch ("fm", source::noise (3.0f)).patch ("unison", source::sine (0.3, 5.0f));
    run.play (64);

    EXPECT_EQ (test::heapCallsProcessing (*run.module, 200), 0);
    EXPECT_TRUE (test::allFinite (test::Signal (run.module->outputs[2].data[15], run.module->outputs[2].data[15] + maxBlock)));

    // Only the mono sum cabled: the stereo pair is left as it was.
    ModuleRun monoOnly (ModuleType::tripleOsc);
    monoOnly.cable ({ "mono" }).play (480);
    EXPECT_GT (test::peak (monoOnly.out ("mono")), 4.0);
    EXPECT_EQ (test::peak (monoOnly.out ("left")), 0.0);
}
} // namespace
} // namespace vond
