#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vond
{
namespace
{
using test::ModuleRun;
namespace source = test::source;

constexpr double rate = 48000.0;
constexpr double middleC = 261.6256;
constexpr double twoPi = 6.283185307179586;
const char* const waves[] { "sin", "tri", "saw", "sqr" };

// A VCO at 48 kHz with every output cabled.
struct Rig : ModuleRun
{
    Rig() : ModuleRun (ModuleType::vco, rate) {}
};

// The frequency of the strongest spectral line (for tones too close to Nyquist to count crossings).
double strongestHz (const test::Signal& x, size_t from)
{
    const auto mags = test::spectrum (x, 16, from);
    const auto k = (size_t) (std::max_element (mags.begin() + 1, mags.end()) - mags.begin());
    return double (k) * rate / 65536.0;
}

// A synced wave carries DC, whose window leakage would count as inharmonic energy.
test::Signal withoutDc (test::Signal x)
{
    const auto mean = (float) test::dc (x);
    for (auto& v : x)
        v -= mean;
    return x;
}

double cents (double f, double reference)
{
    return 1200.0 * std::log2 (f / reference);
}

TEST (VcoTest, DescribesItsKnobsAndJacks)
{
    const auto* spec = findSpec (ModuleType::vco);
    ASSERT_NE (spec, nullptr);
    const char* params[] { "octave", "tune", "fine", "pw", "drift", "fm", "pwm", "unison" };
    ASSERT_EQ (spec->params.size(), std::size (params));
    for (size_t i = 0; i < spec->params.size(); ++i)
        EXPECT_EQ (spec->params[i].id, params[i]);
    EXPECT_EQ (spec->params[(size_t) indexOfId (spec->params, "octave")].range.interval, 1.0f);
    const char* ins[] { "voct", "fm", "pwm", "sync" };
    const char* outs[] { "sin", "tri", "saw", "sqr" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (spec->inputs[i].id, ins[i]);
        EXPECT_EQ (spec->outputs[i].id, outs[i]);
    }
}

TEST (VcoTest, TakesExactlyOneSeed)
{
    const auto before = seedCounter.load();
    auto vco = createModule (ModuleType::vco);
    EXPECT_EQ (seedCounter.load() - before, 7919u);
}

TEST (VcoTest, FrequencyFollowsKnobsAndOneVoltPerOctave)
{
    struct Case { float octave, tune, fine; bool cabled; float volts; double hz; };
    const Case cases[] {
        { 0, 0, 0, false, 0.0f, middleC },
        { 1, 0, 0, false, 0.0f, 2 * middleC },
        { -4, 0, 0, false, 0.0f, middleC / 16 },
        { 0, 7, 0, false, 0.0f, middleC * std::pow (2.0, 7.0 / 12) },
        { 0, 0, -50, false, 0.0f, middleC * std::pow (2.0, -0.5 / 12) },
        { 0, 0, 0, true, 0.0f, middleC },
        { 0, 0, 0, true, 1.0f, 2 * middleC },
        { 0, 0, 0, true, -3.0f, middleC / 8 },
        { 0, 0, 0, true, 2.5f, middleC * std::pow (2.0, 2.5) },
        { -1, 12, 0, true, 1.0f, 2 * middleC },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.set ("octave", c.octave);
        rig.set ("tune", c.tune);
        rig.set ("fine", c.fine);
        if (c.cabled)
            rig.patch ("voct", source::dc (c.volts));
        rig.play ((size_t) rate);
        for (const char* o : waves)
            EXPECT_NEAR (cents (test::frequency (rig.out (o), rate, 64), c.hz), 0.0, 0.5)
                << "output " << o << ", expected " << c.hz << " Hz";
    }
}

TEST (VcoTest, VeryHighPitchIsHeldAtTheTopIncrementAsAPureTone)
{
    Rig rig;
    rig.patch ("voct", source::dc (10.0f));
    rig.play (70000);
    for (const char* o : waves)
    {
        EXPECT_NEAR (strongestHz (rig.out (o), 1000), 0.45 * rate, 1.0) << o;
        // The top level holds the fundamental only.
        EXPECT_LT (test::inharmonicDb (rig.out (o), rate, 0.45 * rate, 40.0, 15, 1000), -50.0) << o;
    }
}

TEST (VcoTest, PolyphonicPitchWithAMonoFmCableForAll)
{
    const float volts[] { 0.0f, 1.0f, 2.0f, -1.0f };
    Rig rig;
    rig.set ("fm", 0.5f);
    rig.patch ("voct", [&] (int v, long) { return volts[v]; }, 4);
    rig.patch ("fm", source::dc (1.0f));
    rig.play ((size_t) rate);
    for (auto& out : rig.module->outputs)
        EXPECT_EQ (out.channels, 4);
    for (int v = 0; v < 4; ++v)
        EXPECT_NEAR (cents (test::frequency (rig.out ("sin", v), rate, 64), middleC * std::pow (2.0, volts[v] + 0.5)), 0.0, 0.5)
            << "voice " << v;
}

TEST (VcoTest, EveryOutputIsOneSampleLate)
{
    // Near-frozen (-20 V) until sample 100, then middle C: each output first moves at 101.
    Rig rig;
    rig.patch ("voct", [] (int, long t) { return t < 100 ? -20.0f : 0.0f; });
    rig.play (200);
    for (const char* o : waves)
    {
        const auto& x = rig.out (o);
        EXPECT_EQ (x[0], 0.0f) << o;
        long firstMove = -1;
        for (long i = 2; i < (long) x.size() && firstMove < 0; ++i)
            if (std::abs (x[(size_t) i] - x[(size_t) i - 1]) > 0.01f)
                firstMove = i;
        EXPECT_EQ (firstMove, 101) << o;
    }
}

TEST (VcoTest, BandLimitedWavesBarelyAliasYetKeepTheirTopHarmonic)
{
    // A naive 5 kHz sawtooth at 48 kHz folds partials back below its fundamental at about
    // -20 dB. Where given, the highest harmonic the chosen level keeps is still there at its
    // own level (dB below the fundamental).
    struct Case { const char* output; double hz; double topHz; double topDb; };
    const Case cases[] { { "saw", 5000, 20000, -12.04 }, { "tri", 5000, 15000, -19.08 }, { "sqr", 5000, 15000, -9.54 },
                         { "saw", 1000, 16000, -24.08 }, { "saw", 3100, 0, 0 }, { "sqr", 9000, 0, 0 }, { "saw", 15000, 0, 0 } };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.patch ("voct", source::dc ((float) std::log2 (c.hz / middleC)));
        rig.play (40000);
        const auto& x = rig.out (c.output);
        EXPECT_LT (test::bandLevelDb (x, rate, 20.0, c.hz - 100.0, 14, 1000), -70.0) << c.output << " at " << c.hz;
        EXPECT_LT (test::inharmonicDb (x, rate, c.hz, 40.0, 15, 1000), -60.0) << c.output << " at " << c.hz;
        if (c.topHz > 0)
            EXPECT_NEAR (test::bandLevelDb (x, rate, c.topHz - 50.0, c.topHz + 50.0, 14, 1000), c.topDb, 1.5)
                << c.output << " at " << c.hz;
    }
}

TEST (VcoTest, PulseWidthIsClampedToThreeAndNinetySevenPercent)
{
    struct Case { float pw, pwm; bool cabled; float volts; double width; };
    const Case cases[] {
        { 0.5f, 0.0f, false, 0.0f, 0.5 },
        { 0.25f, 0.0f, false, 0.0f, 0.25 },
        { 0.5f, 1.0f, true, 2.0f, 0.7 },
        { 0.5f, 0.5f, true, -4.0f, 0.3 },
        { 0.05f, 1.0f, true, -5.0f, 0.03 },
        { 0.95f, 1.0f, true, 5.0f, 0.97 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.set ("pw", c.pw);
        rig.set ("pwm", c.pwm);
        rig.set ("octave", -3.0f);
        if (c.cabled)
            rig.patch ("pwm", source::dc (c.volts));
        const long cycle = 1468;   // samples of 32.7 Hz
        rig.play ((size_t) (cycle * 40 + 1));
        const auto& x = rig.out ("sqr");
        // Mean = 5 (2 width - 1) V over whole cycles; the wave sits at +5 V for `width` of each.
        EXPECT_NEAR ((test::dc (x, 1) / 5.0 + 1.0) / 2.0, c.width, 0.002) << c.pw << " " << c.volts;
        long high = 0;
        for (size_t i = 1; i < x.size(); ++i)
            high += x[i] > 0.0f;
        EXPECT_NEAR (double (high) / double (x.size() - 1), c.width, 0.002) << c.pw << " " << c.volts;
    }
}

TEST (VcoTest, HardSyncLocksToTheMaster)
{
    // A 523 Hz slave under a 210.3 Hz master (a period of 228.24 samples, so the resets fall
    // between samples): the output repeats at the master's rate.
    const double master = 210.3;
    Rig rig;
    rig.set ("octave", 1.0f);
    rig.patch ("sync", [=] (int, long t) { return (float) (5.0 * std::sin (twoPi * master * double (t) / rate)); });
    rig.play (40000);
    for (const char* o : waves)
    {
        const auto x = withoutDc (rig.out (o));
        EXPECT_LT (test::inharmonicDb (x, rate, master, 20.0, 15, 1000), -30.0) << o;
        EXPECT_TRUE (test::allFinite (x));
    }

    // Unsynced, the same slave is nothing like harmonics of the master.
    Rig free;
    free.set ("octave", 1.0f);
    free.play (40000);
    EXPECT_GT (test::inharmonicDb (free.out ("saw"), rate, master, 20.0, 15, 1000), -10.0);
}

TEST (VcoTest, SyncJumpIsSpreadOverTwoSamples)
{
    // A 32.7 Hz slave reset at about a quarter of its cycle: the sine drops from 5 V to 0 at
    // every reset. Spread over two samples, no single sample step exceeds 3/4 of the drop (a
    // plain reset would take all of it in one), and the sine around it barely moves.
    const double master = 4.0 * middleC / 8.0 * 1.0123;
    Rig rig;
    rig.set ("octave", -3.0f);
    rig.patch ("sync", [=] (int, long t) { return (float) (5.0 * std::sin (twoPi * master * double (t) / rate)); });
    rig.play (20000);
    const auto& x = rig.out ("sin");
    int resets = 0;
    for (size_t k = 500; k + 2 < x.size(); ++k)
    {
        if (! (x[k - 1] >= 2.5f && x[k] < 2.5f))
            continue;
        ++resets;
        const float drop = x[k - 2] - x[k + 2];
        EXPECT_GT (drop, 4.5f) << k;
        for (size_t i = k - 1; i <= k + 2; ++i)
            EXPECT_LE (x[i - 1] - x[i], 0.76f * drop) << i;
    }
    EXPECT_GE (resets, 50);
}

TEST (VcoTest, SyncResetsOnlyOnRisesThroughZero)
{
    // A sync input held at +5 V resets once, at its first sample, and then the VCO runs free.
    Rig held;
    held.patch ("sync", source::dc (5.0f));
    held.play ((size_t) rate);
    EXPECT_NEAR (cents (test::frequency (held.out ("sin"), rate, 64), middleC), 0.0, 0.5);

    // A 1 kHz pulse train between 0 and 10 V resets the phase at every rising edge.
    Rig pulses;
    pulses.patch ("sync", [] (int, long t) { return t % 48 < 24 ? 10.0f : 0.0f; });
    pulses.play (20000);
    const auto& x = pulses.out ("sin");
    double worst = 0.0;
    for (size_t i = 1000; i + 48 < x.size(); ++i)
        worst = std::max (worst, (double) std::abs (x[i] - x[i + 48]));
    EXPECT_LT (worst, 1e-3);
}

TEST (VcoTest, UnisonKeepsTheLevelAndTinyAmountsAddNothing)
{
    // Below 0.001 the copies stay out and the gain stays 1: the output is the plain oscillator's.
    Rig plain, tiny;
    tiny.set ("unison", 0.001f);
    plain.play (5000);
    tiny.play (5000);
    for (const char* o : waves)
        EXPECT_EQ (plain.out (o), tiny.out (o)) << o;

    // With the copies, the gain 1/sqrt(6u^2 + 1) keeps the power of seven uncorrelated,
    // detuned sines at that of one (3.54 V RMS), averaged over the slowest beat.
    for (float amount : { 0.25f, 0.5f, 1.0f })
    {
        Rig rig;
        rig.set ("unison", amount);
        rig.play ((size_t) (rate * 12));
        const auto& x = rig.out ("sin");
        EXPECT_NEAR (test::rms (x, 64) / (5.0 / std::sqrt (2.0)), 1.0, 0.08) << amount;
        EXPECT_NE (x, plain.out ("sin"));
    }
}

TEST (VcoTest, CullingSilencesOnlyPolyphonicVoicesNoEnvelopeHolds)
{
    struct Case { int channels; bool culling; uint32_t mask; bool voice0Sounds, voice1Sounds; };
    const Case cases[] {
        { 1, true, 0u, true, false },    // one voice is never culled
        { 2, true, 0b01u, true, false },
        { 2, true, 0b10u, false, true },
        { 2, false, 0u, true, true },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.host.voiceCulling = c.culling;
        rig.host.activeVoices = c.mask;
        rig.patch ("voct", [] (int v, long) { return (float) v * 0.5f; }, c.channels);
        rig.play (4800);
        for (const char* o : waves)
        {
            EXPECT_EQ (test::peak (rig.out (o, 0)) > 1.0, c.voice0Sounds) << c.channels << " " << c.mask;
            if (c.channels > 1)
            {
                EXPECT_EQ (test::peak (rig.out (o, 1)) > 1.0, c.voice1Sounds) << c.channels << " " << c.mask;
                if (! c.voice1Sounds)
                    EXPECT_EQ (test::peak (rig.out (o, 1)), 0.0);
            }
        }
    }
}

TEST (VcoTest, CulledVoiceFreezesAndResumesWhereItStopped)
{
    // Voice 1 is culled for blocks 10 to 19: afterwards it continues as if those blocks never
    // happened, apart from the one held sample that culling cleared.
    auto patched = [] (Rig& rig)
    {
        rig.host.voiceCulling = true;
        rig.host.activeVoices = 0b11u;
        rig.patch ("voct", [] (int v, long) { return (float) v * 0.3f; }, 2);
    };
    Rig culled, reference;
    patched (culled);
    patched (reference);

    culled.play ((size_t) (10 * maxBlock));
    culled.host.activeVoices = 0b01u;
    culled.play ((size_t) (10 * maxBlock));
    culled.host.activeVoices = 0b11u;
    culled.play ((size_t) (20 * maxBlock));
    reference.play ((size_t) (30 * maxBlock));

    for (const char* o : waves)
    {
        const auto& a = culled.out (o, 1);
        const auto& b = reference.out (o, 1);
        for (size_t i = 10 * maxBlock; i < 20 * maxBlock; ++i)
            ASSERT_EQ (a[i], 0.0f) << o << " " << i;
        EXPECT_EQ (a[20 * maxBlock], 0.0f) << o;
        for (size_t i = 1; i < 20 * maxBlock; ++i)
            ASSERT_EQ (a[20 * maxBlock + i], b[10 * maxBlock + i]) << o << " " << i;
    }
}

TEST (VcoTest, DriftWandersWithinTwelveCents)
{
    Rig steady, drifting;
    drifting.set ("drift", 1.0f);
    steady.play ((size_t) rate * 8);
    drifting.play ((size_t) rate * 8);
    EXPECT_NEAR (cents (test::frequency (steady.out ("sin"), rate, 64), middleC), 0.0, 0.05);

    double widest = 0.0;
    const size_t window = (size_t) rate / 4;
    for (size_t from = 0; from + window <= drifting.out ("sin").size(); from += window)
    {
        const test::Signal part (drifting.out ("sin").begin() + (long) from, drifting.out ("sin").begin() + (long) (from + window));
        const double off = cents (test::frequency (part, rate, 1), middleC);
        EXPECT_LE (std::abs (off), 12.5) << from;
        widest = std::max (widest, std::abs (off));
    }
    EXPECT_GT (widest, 1.0);
}

TEST (VcoTest, ExtremeInputsGiveFiniteBoundedOutput)
{
    Rig rig;
    rig.set ("unison", 1.0f);
    rig.set ("fm", 1.0f);
    rig.set ("pwm", 1.0f);
    rig.set ("drift", 1.0f);
    const float extremes[] { 1000.0f, -1000.0f, 0.0f, 1e-30f, -37.0f };
    const char* const inputs[] { "voct", "fm", "pwm", "sync" };
    for (int in = 0; in < 4; ++in)
        rig.patch (inputs[in], [&, in] (int v, size_t t) { return extremes[((int) (t / 7) + v + in) % 5]; }, 3);
    rig.subBlock = 13;
    rig.play (20000);
    for (const char* o : waves)
        for (int v = 0; v < 3; ++v)
        {
            EXPECT_TRUE (test::allFinite (rig.out (o, v)));
            EXPECT_LT (test::peak (rig.out (o, v)), 40.0);
        }
}
} // namespace
} // namespace vond
