#include "engine/Registry.h"
#include "engine/dsp/RandomBits.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>

namespace vond
{
namespace
{
using test::ModuleRun;
using test::Signal;

enum { ladder, acid, svf };   // the "type" choices

constexpr double pi = 3.14159265358979323846;

Signal sine (double hz, double volts, size_t length, double fs)
{
    Signal s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = float (volts * std::sin (2.0 * pi * hz * double (i) / fs));
    return s;
}

Signal constant (float volts, size_t length)
{
    return Signal (length, volts);
}

Signal noise (float volts, size_t length, int64_t seed = 1)
{
    Signal s (length);
    for (auto& x : s)
        x = volts * (float (nextRandomBits (seed)) / 2147483648.0f - 1.0f);
    return s;
}

// One patch around a VCF: what each input carries by id (one signal per channel; an input not
// named is unpatched), which outputs are cabled, the engine's culling flags, and parameter
// moves made before the sub-block that starts at a sample.
struct Patch
{
    std::map<std::string, std::vector<Signal>> inputs;
    std::array<bool, 3> connected { true, true, true };   // lp, bp, hp
    bool voiceCulling = false;
    uint32_t activeVoices = 0xffff;
    std::function<void (ModuleRun&, size_t)> beforeBlock;
};

const char* const outputIds[] = { "lp", "bp", "hp" };
using Outputs = std::map<std::string, std::vector<Signal>>;   // per output id, one signal per channel

// Plays the patch through the module kit (to the end of the longest input, or `length`), and
// returns what this play wrote.
Outputs run (ModuleRun& m, const Patch& p, size_t length = 0)
{
    for (const char* id : { "in", "cv", "key", "res" })
        m.unpatch (id);
    for (const auto& [id, channels] : p.inputs)
    {
        m.patch (id.c_str(), channels);
        for (const auto& channel : channels)
            length = std::max (length, channel.size());
    }
    for (size_t o = 0; o < 3; ++o)
        m.module->outputs[o].connected = p.connected[o];
    m.host.voiceCulling = p.voiceCulling;
    m.host.activeVoices = p.activeVoices;
    const size_t from = m.now();
    m.beforeSubBlock = nullptr;
    if (p.beforeBlock)
        m.beforeSubBlock = [&p, from] (ModuleRun& r, const ProcessContext&) { p.beforeBlock (r, r.now() - from); };
    m.play (length);
    m.beforeSubBlock = nullptr;

    Outputs result;
    for (const char* id : outputIds)
        for (int c = 0; c < m.channels (id); ++c)
            result[id].push_back (m.out (id, c, from));
    return result;
}

ModuleRun makeVcf (double sampleRate, int type, bool slope24, float cutoff, float res)
{
    ModuleRun m (ModuleType::vcf, sampleRate);
    m.set ("type", (float) type).set ("slope", slope24 ? 1.0f : 0.0f).set ("cutoff", cutoff).set ("res", res);
    return m;
}

double levelDb (const Signal& out, const Signal& in, size_t from)
{
    return 20.0 * std::log10 (test::rms (out, from) / test::rms (in, from));
}

// Size of the difference between two signals relative to the first one's level.
double relativeDifference (const Signal& a, const Signal& b, size_t from = 0)
{
    Signal d (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return test::rms (d, from) / test::rms (a, from);
}

// The largest relative difference among the three outputs (voice 0).
double worstDifference (const Outputs& a, const Outputs& b, size_t from = 0)
{
    double worst = 0.0;
    for (const char* id : outputIds)
        worst = std::max (worst, relativeDifference (a.at (id)[0], b.at (id)[0], from));
    return worst;
}

TEST (VcfTest, DescriptionMatchesThePanelAndPatchIds)
{
    auto m = createModule (ModuleType::vcf);
    ASSERT_NE (m, nullptr);
    const auto& s = m->spec;
    EXPECT_EQ (&s, findSpec (ModuleType::vcf));

    struct Param { const char* id; const char* label; float lo, hi, def; Unit unit; ControlKind kind; };
    const Param params[] = {
        { "type", "", 0, 2, 0, Unit::choice, ControlKind::selector },
        { "cutoff", "FREQ", 20, 20000, 2000, Unit::hertz, ControlKind::knob },
        { "res", "RES", 0, 1, 0.1f, Unit::percent, ControlKind::knob },
        { "drive", "DRIVE", 0, 1, 0, Unit::percent, ControlKind::knob },
        { "cv", "CV", -1, 1, 0, Unit::bipolarPercent, ControlKind::knob },
        { "slope", "SLOPE", 0, 1, 1, Unit::choice, ControlKind::toggle },
        { "keytrack", "KEY", 0, 1, 1, Unit::percent, ControlKind::knob },
    };
    ASSERT_EQ (s.params.size(), std::size (params));
    for (size_t i = 0; i < s.params.size(); ++i)
    {
        const auto& p = s.params[i];
        EXPECT_EQ (p.id, params[i].id);
        EXPECT_EQ (p.label, params[i].label);
        EXPECT_FLOAT_EQ (p.range.start, params[i].lo) << p.id;
        EXPECT_FLOAT_EQ (p.range.end, params[i].hi) << p.id;
        EXPECT_FLOAT_EQ (p.defaultValue, params[i].def) << p.id;
        EXPECT_EQ (p.unit, params[i].unit) << p.id;
        EXPECT_EQ (p.kind, params[i].kind) << p.id;
    }
    EXPECT_EQ (s.params[0].choices, juce::StringArray ({ "LADDER", "ACID", "SVF" }));
    EXPECT_EQ (s.params[5].choices, juce::StringArray ({ "12", "24" }));
    EXPECT_NEAR (s.params[1].range.convertFrom0to1 (0.5f), 632.46f, 0.01f);

    const char* inputIds[] = { "in", "cv", "key", "res" };
    const char* outputIds[] = { "lp", "bp", "hp" };
    ASSERT_EQ (s.inputs.size(), 4u);
    ASSERT_EQ (s.outputs.size(), 3u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (s.inputs[i].id, inputIds[i]);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (s.outputs[i].id, outputIds[i]);
    EXPECT_TRUE (s.actions.empty());
    EXPECT_TRUE (s.displays.empty());
}

// SVF 12 dB at resonance 0 is a Butterworth pair: -3 dB at the cutoff, 24 dB down two octaves
// away; at full resonance (Q 10) the low-pass is 20 dB up at the cutoff. The band-pass
// integrator saturates, so the levels hold for small signals (tens of mV).
TEST (VcfTest, SvfTwelveIsThreeDbDownAtItsCutoff)
{
    struct Case { const char* output; float res; double hz; double volts; double expectedDb; double toleranceDb; };
    const Case cases[] = {
        { "lp", 0.0f, 1000.0, 0.05, -3.01, 0.05 },
        { "hp", 0.0f, 1000.0, 0.05, -3.01, 0.05 },
        { "lp", 0.0f, 250.0, 0.05, -0.02, 0.05 },
        { "lp", 0.0f, 4000.0, 0.05, -24.1, 0.3 },
        { "hp", 0.0f, 4000.0, 0.05, -0.02, 0.05 },
        { "hp", 0.0f, 250.0, 0.05, -24.1, 0.3 },
        { "lp", 1.0f, 1000.0, 0.005, 20.0, 0.1 },
    };
    for (const auto& c : cases)
    {
        const double fs = 48000.0;
        auto m = makeVcf (fs, svf, false, 1000.0f, c.res);
        Patch p;
        p.inputs["in"] = { sine (c.hz, c.volts, 9600, fs) };
        const auto out = run (m, p);
        EXPECT_NEAR (levelDb (out.at (c.output)[0], p.inputs["in"][0], 4800), c.expectedDb, c.toleranceDb)
            << "output " << c.output << " at " << c.hz << " Hz, res " << c.res;
    }
}

// The ladder as its analog prototype: one-pole stages (ACID's input stage an octave higher) in a
// loop of gain k = 4.15 sqrt (r) (ACID: 4.8 sqrt (r), fed back through a one-pole high-pass
// whose gain is set by tan (2 pi 30 Hz / 2 fs), a corner near 60 Hz), the low-pass taken after
// two or four stages. The filter runs at twice the host rate through the bilinear transform
// prewarped at its cutoff, so a frequency f acts as tan (pi f / 2 fs) / tan (pi fc / 2 fs)
// times the cutoff.
double ladderPrototypeDb (int type, bool slope24, float r, double hz, double cutoff, double fs)
{
    const double warp = std::tan (pi * cutoff / (2.0 * fs));
    const std::complex<double> s (0.0, std::tan (pi * hz / (2.0 * fs)) / warp), one (1.0, 0.0);
    const std::complex<double> stage = one / (one + s);
    const std::complex<double> first = type == acid ? one / (one + s / 2.0) : stage;
    const std::complex<double> highPass = type == acid ? s / (s + std::tan (2.0 * pi * 30.0 / (2.0 * fs)) / warp) : one;
    const double k = (type == acid ? 4.8 : 4.15) * std::sqrt ((double) r);
    const auto loop = first * stage * stage * stage;
    const auto tap = slope24 ? loop : first * stage;
    return 20.0 * std::log10 (std::abs (tap / (one + k * highPass * loop)));
}

// LADDER and ACID: the low-pass level at a few frequencies around a 2 kHz cutoff, relative to
// its level at 500 Hz, follows the prototype per resonance (small signals, where the input
// stage is linear).
TEST (VcfTest, LadderAndAcidLowPassFollowTheirPrototypeAcrossResonance)
{
    const double fs = 48000.0, cutoff = 2000.0, reference = 500.0;
    struct Case { int type; bool slope24; float res; double tolerance; };
    const Case cases[] = {
        { ladder, true, 0.0f, 0.05 }, { ladder, true, 0.25f, 0.05 }, { ladder, true, 0.5f, 0.1 },
        { ladder, false, 0.0f, 0.05 }, { ladder, false, 0.5f, 0.1 },
        { acid, true, 0.0f, 0.05 }, { acid, true, 0.25f, 0.05 }, { acid, true, 0.5f, 0.1 },
        { acid, false, 0.0f, 0.05 }, { acid, false, 0.5f, 0.1 },
    };
    const auto levelAt = [&] (const Case& c, double hz)
    {
        auto m = makeVcf (fs, c.type, c.slope24, (float) cutoff, c.res);
        Patch p;
        p.connected = { true, false, false };
        p.inputs["in"] = { sine (hz, 0.05, 9600, fs) };
        return levelDb (run (m, p)["lp"][0], p.inputs["in"][0], 4800);
    };
    for (const auto& c : cases)
    {
        const double at500 = levelAt (c, reference);
        for (double hz : { 1000.0, 2000.0, 4000.0, 8000.0 })
        {
            const double expected = ladderPrototypeDb (c.type, c.slope24, c.res, hz, cutoff, fs)
                                    - ladderPrototypeDb (c.type, c.slope24, c.res, reference, cutoff, fs);
            EXPECT_NEAR (levelAt (c, hz) - at500, expected, c.tolerance)
                << (c.type == acid ? "ACID " : "LADDER ") << (c.slope24 ? 24 : 12) << " dB, res " << c.res << ", " << hz << " Hz";
        }
    }
}

// The -3 dB point of SVF 12 dB moves one octave per volt of KEY (times KEY) and of CV (times the
// attenuverter).
TEST (VcfTest, CutoffFollowsKeyAndCvAtOneVoltPerOctave)
{
    struct Case { float cvAmount, cvVolts, keyAmount, keyVolts; double expectedCutoff; };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 1.0f, 2000.0 },
        { 0.0f, 0.0f, 1.0f, -2.0f, 250.0 },
        { -1.0f, 1.0f, 1.0f, 0.0f, 500.0 },
        { 0.5f, 2.0f, 0.0f, 3.0f, 2000.0 },
        { 1.0f, -2.0f, 0.5f, 2.0f, 500.0 },
        { 0.25f, 4.0f, 0.5f, 2.0f, 4000.0 },
    };
    for (const auto& c : cases)
    {
        const double fs = 48000.0;
        auto m = makeVcf (fs, svf, false, 1000.0f, 0.0f);
        m.set ("cv", c.cvAmount);
        m.set ("keytrack", c.keyAmount);
        Patch p;
        p.inputs["in"] = { sine (c.expectedCutoff, 0.05, 9600, fs) };
        p.inputs["cv"] = { constant (c.cvVolts, 9600) };
        p.inputs["key"] = { constant (c.keyVolts, 9600) };
        const auto out = run (m, p);
        EXPECT_NEAR (levelDb (out.at ("lp")[0], p.inputs["in"][0], 4800), -3.01, 0.05)
            << "cv " << c.cvAmount << " x " << c.cvVolts << " V, key " << c.keyAmount << " x " << c.keyVolts << " V";
    }
}

// A filter set to `cutoff` with `cvVolts` on CV (at +100 %) sounds exactly like one set to the
// expected cutoff: the modulated cutoff is clamped to 10 Hz .. min(0.45 fs, 24 kHz).
TEST (VcfTest, CutoffStaysWithinLimitsOfTheSampleRate)
{
    struct Case { double fs; float cutoff; float cvVolts; double expectedCutoff; };
    const Case cases[] = {
        { 44100.0, 20000.0f, 0.0f, 19845.0 },
        { 44100.0, 20000.0f, 5.0f, 19845.0 },
        { 48000.0, 20000.0f, 0.0f, 20000.0 },
        { 48000.0, 20000.0f, 5.0f, 21600.0 },
        { 96000.0, 20000.0f, 5.0f, 24000.0 },
        { 48000.0, 20.0f, -10.0f, 10.0 },
        { 96000.0, 40.0f, -3.0f, 10.0 },
    };
    const auto filtered = [] (double fs, float cutoff, float cvVolts, float keyVolts)
    {
        auto m = makeVcf (fs, svf, false, cutoff, 0.9f);
        m.set ("cv", 1.0f);
        Patch p;
                p.inputs["in"] = { noise (2.0f, 8192) };
        p.inputs["cv"] = { constant (cvVolts, 8192) };
        p.inputs["key"] = { constant (keyVolts, 8192) };
        return run (m, p);
    };
    // The reference reaches its cutoff through KEY from a setting inside the knob's range.
    const auto reference = [&] (double fs, double hz)
    {
        const float from = (float) juce::jlimit (20.0, 20000.0, hz / 2.0);
        return filtered (fs, from, 0.0f, (float) std::log2 (hz / from));
    };
    for (const auto& c : cases)
    {
        const auto out = filtered (c.fs, c.cutoff, c.cvVolts, 0.0f);
        EXPECT_LT (worstDifference (reference (c.fs, c.expectedCutoff), out), 1e-3)
            << c.cutoff << " Hz with " << c.cvVolts << " V at " << c.fs << " Hz";
        // A cutoff 2 % further inside is told apart: the comparison above is sharp enough.
        const double inside = c.expectedCutoff < 1000.0 ? 1.02 : 0.98;
        EXPECT_GT (worstDifference (reference (c.fs, c.expectedCutoff * inside), out), 1e-2);
    }
}

// 10 V on RES adds full resonance, and the sum is clamped to 1.
TEST (VcfTest, ResonanceInputAddsAndIsClamped)
{
    struct Case { int type; float knob; float volts; float expected; };
    const Case cases[] = {
        { svf, 0.0f, 10.0f, 1.0f },
        { svf, 0.5f, 10.0f, 1.0f },
        { ladder, 0.2f, 3.0f, 0.5f },
        { acid, 0.8f, -10.0f, 0.0f },
    };
    const auto filtered = [] (int type, float knob, float volts)
    {
        auto m = makeVcf (48000.0, type, true, 800.0f, knob);
        Patch p;
        p.inputs["in"] = { noise (2.0f, 8192) };
        p.inputs["res"] = { constant (volts, 8192) };
        return run (m, p);
    };
    for (const auto& c : cases)
    {
        const auto out = filtered (c.type, c.knob, c.volts);
        EXPECT_LT (worstDifference (filtered (c.type, c.expected, 0.0f), out), 1e-4)
            << "type " << c.type << ", RES " << c.knob << " + " << c.volts << " V";
    }
}

TEST (VcfTest, FreshModuleIsExactlySilent)
{
    for (int type : { ladder, acid, svf })
        for (bool slope24 : { false, true })
            for (float drive : { 0.0f, 1.0f })
                for (bool patched : { false, true })
                {
                    auto m = makeVcf (48000.0, type, slope24, 2000.0f, 1.0f);
                    m.set ("drive", drive);
                    for (auto& out : m.module->outputs)
                        for (auto& row : out.data)
                            std::fill (std::begin (row), std::end (row), 99.0f);
                    Patch p;
                    if (patched)
                        p.inputs["in"] = { constant (0.0f, 4096), constant (0.0f, 4096) };
                    p.inputs["key"] = { constant (2.0f, 4096) };
                    const auto out = run (m, p, 4096);
                    for (const auto& [id, o] : out)
                        for (const auto& channel : o)
                            EXPECT_EQ (test::peak (channel), 0.0)
                                << "type " << type << (slope24 ? " 24" : " 12") << " dB, drive " << drive;
                }
}

// The oversamplers are sized in prepare; a module processed before that writes silence rather
// than whatever its output buffers held.
TEST (VcfTest, ProcessBeforePrepareIsSilent)
{
    for (float drive : { 0.0f, 0.5f })
    {
        ModuleRun m (createModule (ModuleType::vcf), 48000.0, false);
        m.set ("drive", drive);
        for (auto& out : m.module->outputs)
            for (auto& row : out.data)
                std::fill (std::begin (row), std::end (row), std::numeric_limits<float>::quiet_NaN());
        Patch p;
        p.inputs["in"] = { sine (440.0, 5.0, 1024, 48000.0), sine (220.0, 5.0, 1024, 48000.0) };
        const auto out = run (m, p);
        for (const auto& [id, o] : out)
        {
            ASSERT_EQ (o.size(), 2u);
            for (const auto& channel : o)
            {
                EXPECT_TRUE (test::allFinite (channel));
                EXPECT_EQ (test::peak (channel), 0.0);
            }
        }
    }
}

// Inputs of 1, 3, 0 and 5 channels: five voices; the mono audio feeds every voice, and beyond
// its three channels the CV input reads silence.
TEST (VcfTest, OutputsCarryTheWidestInputsVoices)
{
    auto m = makeVcf (48000.0, svf, false, 2000.0f, 0.0f);
    m.set ("cv", 1.0f);
    Patch p;
    p.inputs["in"] = { sine (1000.0, 0.05, 4800, 48000.0) };
    p.inputs["cv"] = { constant (-5.0f, 4800), constant (-5.0f, 4800), constant (-5.0f, 4800) };
    p.inputs["res"] = std::vector<Signal> (5, constant (0.0f, 4800));
    const auto out = run (m, p);
    for (const auto& [id, o] : out)
        ASSERT_EQ (o.size(), 5u);
    for (size_t v = 0; v < 5; ++v)
    {
        const double db = levelDb (out.at ("lp")[v], p.inputs["in"][0], 2400);
        if (v < 3)
            EXPECT_LT (db, -40.0) << "voice " << v << " has its cutoff 5 octaves down";
        else
            EXPECT_NEAR (db, -0.26, 0.05) << "voice " << v << " reads no CV";   // 1 kHz, an octave below 2 kHz
    }
}

// With no output cabled the module only reports its voices: a later first connection behaves
// exactly like a fresh module, although type, input and knobs moved meanwhile.
TEST (VcfTest, NothingCabledMovesNothing)
{
    const auto input = sine (300.0, 5.0, 4096, 48000.0);
    auto idle = makeVcf (48000.0, ladder, true, 500.0f, 0.7f);
    Patch unplugged;
    unplugged.connected = { false, false, false };
    unplugged.inputs["in"] = { input, input, input };
    const auto before = run (idle, unplugged);
    for (const char* o : outputIds)
    {
        EXPECT_EQ (idle.channels (o), 3);
        EXPECT_EQ (test::peak (before.at (o)[0]), 0.0);
    }

    idle.set ("type", (float) svf);
    idle.set ("cutoff", 3000.0f);
    auto fresh = makeVcf (48000.0, svf, true, 3000.0f, 0.7f);
    Patch plugged;
    plugged.inputs["in"] = { input };
    const auto a = run (idle, plugged);
    const auto b = run (fresh, plugged);
    for (const char* o : outputIds)
        EXPECT_EQ (a.at (o)[0], b.at (o)[0]) << "output " << o;
}

// A steady 1 V into the low-pass, then a change of configuration at 20 ms: the output fades to
// silence within 5 ms, never rising while it fades out, never above the louder of the two
// settings, and settles where a module that always had the new setting is.
TEST (VcfTest, SwitchFadesThroughSilenceWithoutOvershoot)
{
    struct Case { const char* change; const char* param; float from, to; };
    const Case cases[] = {
        { "LADDER to SVF", "type", (float) ladder, (float) svf },
        { "SVF to ACID", "type", (float) svf, (float) acid },
        { "24 to 12 dB", "slope", 1.0f, 0.0f },
        { "drive on", "drive", 0.0f, 0.5f },
        { "drive off", "drive", 0.5f, 0.0f },
    };
    const double fs = 48000.0;
    const size_t changeAt = 960, fade = 240, length = 9600;
    for (const auto& c : cases)
    {
        Patch p;
        p.connected = { true, false, false };
        p.inputs["in"] = { constant (1.0f, length) };
        p.beforeBlock = [&] (ModuleRun& m, size_t start) { m.set (c.param, start < changeAt ? c.from : c.to); };
        auto m = makeVcf (fs, ladder, true, 2000.0f, 0.1f);
        const auto out = run (m, p)["lp"][0];

        auto settled = makeVcf (fs, ladder, true, 2000.0f, 0.1f);
        settled.set (c.param, c.to);
        Patch steady = p;
        steady.beforeBlock = nullptr;
        const auto after = run (settled, steady)["lp"][0];

        const double before = out[changeAt - 1];
        const double louder = std::max (before, (double) after.back());
        EXPECT_LE (test::peak (out, changeAt / 2), louder * 1.001) << c.change;
        for (size_t i = changeAt; i < changeAt + fade; ++i)
            ASSERT_LE (out[i], out[i - 1] + 1e-4 * before) << c.change << " rises while fading out at " << i;
        double quietest = louder;
        for (size_t i = changeAt + fade - 32; i < changeAt + fade + 32; ++i)
            quietest = std::min (quietest, (double) std::abs (out[i]));
        EXPECT_LT (quietest, 0.01 * louder) << c.change;
        EXPECT_LT (relativeDifference (after, out, length / 2), 1e-4) << c.change;
    }
}

// A switch clears the filter memories: a ladder charged by 1 V, switched to SVF as its input
// ends and switched back later, starts again from rest instead of from its old charge.
TEST (VcfTest, SwitchStartsFromClearedMemories)
{
    const double fs = 48000.0;
    const size_t charged = 1216, back = 2400, length = 6000;   // the first switch ends at 1216
    Signal input (length, 0.0f);
    std::fill (input.begin(), input.begin() + (long) charged, 1.0f);
    Patch p;
    p.connected = { true, false, false };
    p.inputs["in"] = { input };
    p.beforeBlock = [&] (ModuleRun& m, size_t start) { m.set ("type", start >= 960 && start < back ? svf : ladder); };
    auto m = makeVcf (fs, ladder, true, 100.0f, 0.0f);
    const auto out = run (m, p)["lp"][0];
    EXPECT_GT (std::abs (out[charged - 300]), 0.3);
    EXPECT_LT (test::peak (out, back + 256), 1e-5);
}

// Turning the type back before the fade reached silence fades in again without switching: the
// output returns to that of a module that was never touched.
TEST (VcfTest, ChangeReversedBeforeSilenceKeepsTheModel)
{
    const double fs = 48000.0;
    const auto input = sine (200.0, 2.0, 4800, fs);
    Patch p;
    p.inputs["in"] = { input };
    p.beforeBlock = [] (ModuleRun& m, size_t start) { m.set ("type", start >= 960 && start < 1056 ? svf : ladder); };
    auto touched = makeVcf (fs, ladder, true, 1000.0f, 0.3f);
    const auto out = run (touched, p)["lp"][0];

    auto untouched = makeVcf (fs, ladder, true, 1000.0f, 0.3f);
    Patch plain = p;
    plain.beforeBlock = nullptr;
    const auto reference = run (untouched, plain)["lp"][0];

    // Over one period of the tone the level dips to about 65 %; a switch would go through silence.
    double quietest = 1e9;
    for (size_t i = 960; i < 1680; i += 8)
        quietest = std::min (quietest, test::rms (Signal (out.begin() + (long) i, out.begin() + (long) i + 240)));
    EXPECT_GT (quietest, 0.5 * test::rms (reference, 2400));
    EXPECT_LT (relativeDifference (reference, out, 2400), 1e-4);
}

// Drive at or below 0.1 % leaves the input stage out; above it the input saturates (a 100 Hz
// tone through an open SVF gains odd harmonics).
TEST (VcfTest, DriveSaturatesOnlyAboveItsThreshold)
{
    const double fs = 48000.0;
    const auto filtered = [&] (float drive)
    {
        auto m = makeVcf (fs, svf, false, 20000.0f, 0.0f);
        m.set ("drive", drive);
        Patch p;
        p.connected = { true, false, false };
        p.inputs["in"] = { sine (100.0, 5.0, 24000, fs) };
        return run (m, p)["lp"][0];
    };
    const auto clean = filtered (0.0f);
    EXPECT_EQ (filtered (0.001f), clean);
    EXPECT_LT (test::bandLevelDb (clean, fs, 290.0, 310.0, 14, 4800), -60.0);
    EXPECT_GT (test::bandLevelDb (filtered (0.5f), fs, 290.0, 310.0, 14, 4800), -30.0);
}

// The saturated input runs at four times the host rate: a 4.1 kHz tone driven hard through an
// open filter keeps its folded-back partials far down (saturating at 48 kHz itself leaves them
// at about -22 dB).
TEST (VcfTest, DriveSaturationIsOversampled)
{
    const double fs = 48000.0;
    auto m = makeVcf (fs, svf, false, 20000.0f, 0.0f);
    m.set ("drive", 0.5f);
    Patch p;
    p.connected = { true, false, false };
    p.inputs["in"] = { sine (4100.0, 5.0, 48000, fs) };
    const auto out = run (m, p)["lp"][0];
    EXPECT_GT (test::bandLevelDb (out, fs, 12200.0, 12400.0, 15, 8000), -30.0);
    EXPECT_LT (test::inharmonicDb (out, fs, 4100.0, 40.0, 15, 8000), -60.0);
}

// Full resonance with a hot input, in every model, slope and drive: no NaN, no runaway.
TEST (VcfTest, FullResonanceWithHotInputStaysFiniteAndBounded)
{
    const double fs = 48000.0;
    const size_t length = 48000;
    Signal hot (length);
    for (size_t i = 0; i < length; ++i)
        hot[i] = (i / 109) % 2 == 0 ? 20.0f : -20.0f;   // 20 V square, 220 Hz
    const Signal burst = noise (1000.0f, length, 7);   // the engine's input limit

    for (int type : { ladder, acid, svf })
        for (bool slope24 : { false, true })
            for (float drive : { 0.0f, 1.0f })
                for (const Signal* input : std::array<const Signal*, 2> { &hot, &burst })
                {
                    auto m = makeVcf (fs, type, slope24, 800.0f, 1.0f);
                    m.set ("drive", drive);
                    Patch p;
                    p.inputs["in"] = { *input };
                    p.inputs["res"] = { constant (10.0f, length) };
                    const auto out = run (m, p);
                    const double limit = 4.0 * test::peak (*input);
                    for (const char* o : outputIds)
                    {
                        const auto& y = out.at (o)[0];
                        const auto what = "type " + std::to_string (type) + (slope24 ? " 24" : " 12") + " dB, drive "
                                          + std::to_string (drive) + ", output " + o
                                          + (input == &hot ? ", square" : ", noise");
                        ASSERT_TRUE (test::allFinite (y)) << what;
                        EXPECT_LT (test::peak (y), limit) << what;
                        EXPECT_LT (test::peak (y, length * 3 / 4), limit) << what;
                    }
                }
}

// Culling with four voices of which only voice 2 sounds: voice 3 above it is cleared, voices 0
// and 1 below it are silent, voice 2 is filtered. A single voice is never culled.
TEST (VcfTest, CullingRunsOnlyTheSoundingVoices)
{
    const double fs = 48000.0;
    const auto tone = sine (2000.0, 2.0, 2048, fs);
    {
        auto m = makeVcf (fs, ladder, true, 2000.0f, 0.2f);
        Patch p;
        p.inputs["in"] = { tone, tone, tone, tone };
        p.voiceCulling = true;
        p.activeVoices = 1u << 2;
        for (auto& out : m.module->outputs)
            for (auto& row : out.data)
                std::fill (std::begin (row), std::end (row), 99.0f);
        const auto out = run (m, p);
        for (const char* o : outputIds)
        {
            ASSERT_EQ (out.at (o).size(), 4u);
            for (size_t v : { 0u, 1u, 3u })
                EXPECT_EQ (test::peak (out.at (o)[v]), 0.0) << "output " << o << " voice " << v;
            EXPECT_GT (test::rms (out.at (o)[2], 1024), 0.05) << "output " << o;
        }
    }
    {
        auto m = makeVcf (fs, ladder, true, 2000.0f, 0.2f);
        Patch p;
        p.inputs["in"] = { tone, tone, tone, tone };
        p.voiceCulling = true;
        p.activeVoices = 0;
        const auto out = run (m, p);
        for (const auto& [id, o] : out)
            for (const auto& channel : o)
                EXPECT_EQ (test::peak (channel), 0.0);
    }
    {
        auto m = makeVcf (fs, ladder, true, 2000.0f, 0.2f);
        Patch p;
        p.inputs["in"] = { tone };
        p.voiceCulling = true;
        p.activeVoices = 0;
        EXPECT_GT (test::rms (run (m, p)["lp"][0], 1024), 0.5);
    }
}
} // namespace
} // namespace vond
