/*
 * Checks the VCA module by building it through ModuleRun, patching generated tones or DC into its
 * "in" and "cv" jacks, playing blocks and comparing the "out" samples with gains computed here.
 * The helpers amp, expGain and tone build the module, give the expected exponential gain and make
 * distinct test tones. Most tests build a fresh module per case, so no state carries over between
 * cases. The crossfade and glide tests instead reuse one module across successive play calls, and
 * they read from the position ModuleRun::now() gave before each call.
 */
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using namespace test;

// The values are cast to float and written to the "response" parameter, so 0 selects LIN and 1
// selects EXP.
enum Response { lin = 0, expo = 1 };

// Builds a VCA at the given rate with LEVEL and RESPONSE set; both set calls chain on the same run
// before it is returned.
ModuleRun amp (Response response, float level = 1.0f, double sampleRate = 48000.0)
{
    ModuleRun run (ModuleType::vca, sampleRate);
    run.set ("level", level).set ("response", (float) response);
    return run;
}

// The EXP curve: 0 at 0 V, 1 at 10 V, -30 dB at 5 V.
double expGain (double c)
{
    // c is the CV divided by 10 V: c = 0.5 gives (sqrt(1000) - 1) / 999 = 30.62 / 999 ≈ 0.0306534,
    // the 5 V figure used in the tables below.
    return (std::pow (1000.0, c) - 1.0) / 999.0;
}

// A tone of `volts` amplitude, different for every voice so that voices cannot be mixed up.
Signal tone (size_t length, float volts, double hz)
{
    // The sine is computed at a fixed 48 kHz whatever rate the module runs at, and sample 0 is
    // always 0 V.
    Signal x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = volts * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / 48000.0);
    return x;
}

TEST (VcaTest, GainFollowsTheLinAndExpTables)
{
    // Each case holds the CV constant for the whole block, so the output must be the input times
    // one fixed gain.
    struct Case { Response response; float cv; double gain; };
    // LIN is CV / 10 clipped to 0..1 (2.5 V gives 0.25, -3 V gives 0, 12 V gives 1); EXP applies
    // expGain to the same CV / 10, with the same clipping at 0 V and 10 V.
    const Case cases[] = {
        { lin, -3.0f, 0.0 }, { lin, 0.0f, 0.0 }, { lin, 2.5f, 0.25 }, { lin, 5.0f, 0.5 },
        { lin, 10.0f, 1.0 }, { lin, 12.0f, 1.0 },
        { expo, -1.0f, 0.0 }, { expo, 0.0f, 0.0 }, { expo, 2.5f, expGain (0.25) }, { expo, 5.0f, 0.0306534 },
        { expo, 7.5f, expGain (0.75) }, { expo, 10.0f, 1.0 }, { expo, 15.0f, 1.0 },
    };
    for (const auto& c : cases)
    {
        auto m = amp (c.response);
        const auto in = tone (256, 5.0f, 440.0);
        m.patch ("cv", source::dc (c.cv)).patch ("in", { in }).play (256);
        // The tolerance is 1e-6 absolute plus 1e-5 of the input, so a 5 V peak allows about 5e-5 V
        // of error.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (m.out ("out")[i], c.gain * in[i], 1e-6 + 1e-5 * std::abs (in[i]))
                << (c.response == lin ? "LIN " : "EXP ") << c.cv << " V, sample " << i;
    }
}

TEST (VcaTest, MissingCablesOpenOrSilenceTheAmp)
{
    // Without CV the amp is open at LEVEL whatever the response; without audio it is silent.
    struct Case { const char* name; bool cv, audio; Response response; float level; float gain; };
    // With only CV patched, the expected gain is 0 even at 10 V; with no cables at all, the output
    // still has one channel, all zeros.
    const Case cases[] = {
        { "nothing patched", false, false, lin, 1.0f, 0.0f },
        { "CV only", true, false, lin, 1.0f, 0.0f },
        { "CV only, EXP", true, false, expo, 1.0f, 0.0f },
        { "audio only", false, true, lin, 1.0f, 1.0f },
        { "audio only, EXP at half level", false, true, expo, 0.5f, 0.5f },
    };
    for (const auto& c : cases)
    {
        auto m = amp (c.response, c.level);
        const auto in = tone (128, 5.0f, 440.0);
        if (c.cv)
            m.patch ("cv", source::dc (10.0f));
        if (c.audio)
            m.patch ("in", { in });
        m.play (128);
        EXPECT_EQ (m.channels ("out"), 1) << c.name;
        // ASSERT_EQ requires the open amp to multiply by exactly LEVEL, for example 0.5 in EXP
        // mode, not by a curve value.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (m.out ("out")[i], c.gain * in[i]) << c.name << ", sample " << i;
    }
}

TEST (VcaTest, VoicesPairAudioAndCvByTheChannelRule)
{
    // A one-channel cable feeds every voice; beyond a polyphonic cable's channels a voice reads 0 V.
    struct Case { int audioChannels, cvChannels; };
    // The cases set a mono cable against a polyphonic one on either jack, and two polyphonic
    // cables of unequal and of equal width.
    const Case cases[] = { { 4, 1 }, { 4, 2 }, { 1, 3 }, { 2, 4 }, { 3, 3 } };
    for (const auto& c : cases)
    {
        auto m = amp (lin);
        std::vector<Signal> audio, cv;
        // Voice v gets v + 1 V at 300 (v + 1) Hz and a CV of 2 (v + 1) V, so a swapped voice shows
        // up as a wrong level.
        for (int v = 0; v < c.audioChannels; ++v)
            audio.push_back (tone (96, (float) (v + 1), 300.0 * (v + 1)));
        for (int v = 0; v < c.cvChannels; ++v)
            cv.push_back (constant (96, 2.0f * (float) (v + 1)));
        m.patch ("cv", cv).patch ("in", audio).play (96);

        // The output is as wide as the wider cable; with 2 audio and 4 CV channels, voices 2 and 3
        // get no audio and must be silent.
        const int voices = std::max (c.audioChannels, c.cvChannels);
        EXPECT_EQ (m.channels ("out"), voices);
        for (int v = 0; v < voices; ++v)
        {
            const auto row = [v] (const std::vector<Signal>& cable) -> const Signal*
            {
                if (cable.size() == 1)
                    return &cable[0];
                return v < (int) cable.size() ? &cable[(size_t) v] : nullptr;
            };
            const Signal* a = row (audio);
            const Signal* g = row (cv);
            for (size_t i = 0; i < 96; ++i)
            {
                // LIN gain is CV / 10: in the { 1, 3 } case, voice 2 gets the mono tone times 6 V
                // x 0.1 = 0.6.
                const double expected = a && g ? (*g)[i] * 0.1 * (*a)[i] : 0.0;
                ASSERT_NEAR (m.out ("out", v)[i], expected, 1e-5)
                    << c.audioChannels << " audio x " << c.cvChannels << " CV channels, voice " << v;
            }
        }
    }
}

TEST (VcaTest, CullsInactiveVoicesOnlyWhenRunningSeveral)
{
    // active is the host's voice mask, and sounding holds the bits of the voices expected to pass
    // audio.
    struct Case { int audioChannels, cvChannels; bool culling; uint32_t active; uint32_t sounding; };
    const Case cases[] = {
        { 4, 1, true, 0b0101u, 0b0101u },
        { 4, 1, false, 0u, 0b1111u },
        { 2, 0, true, 0b10u, 0b10u },
        { 1, 3, true, 0b001u, 0b001u },
        { 1, 1, true, 0u, 0b1u },   // a single voice always plays
        { 1, 0, true, 0u, 0b1u },
    };
    for (const auto& c : cases)
    {
        // EXP at 10 V of CV is full gain, so a sounding voice passes the 3 V DC and its RMS is
        // exactly 3.
        auto m = amp (expo);
        m.host.voiceCulling = c.culling;
        m.host.activeVoices = c.active;
        // With cvChannels 0 the CV jack stays unpatched, so the amp is open at LEVEL and the audio
        // cable alone sets the voice count.
        if (c.cvChannels > 0)
            m.patch ("cv", source::dc (10.0f), c.cvChannels);
        m.patch ("in", source::dc (3.0f), c.audioChannels).play (64);
        for (int v = 0; v < m.channels ("out"); ++v)
        {
            const bool sounds = (c.sounding >> v) & 1u;
            EXPECT_EQ (rms (m.out ("out", v)), sounds ? 3.0 : 0.0)
                << c.audioChannels << " audio x " << c.cvChannels << " CV channels, mask " << c.active << ", voice " << v;
        }
    }
}

TEST (VcaTest, ResponseSwitchCrossfadesOverTenMilliseconds)
{
    const double linGain = 0.5, expoGain = 0.0306534;   // at 5 V of CV
    for (double sampleRate : { 48000.0, 44100.0, 96000.0 })
    {
        // 10 ms is 480 samples at 48 kHz, 441 at 44.1 kHz and 960 at 96 kHz.
        const double fadeSamples = sampleRate * 0.01;
        auto m = amp (lin, 1.0f, sampleRate);
        m.patch ("cv", source::dc (5.0f)).patch ("in", source::dc (1.0f)).play (64);
        EXPECT_NEAR (m.out ("out").back(), linGain, 1e-6);

        // Switches to EXP and then back to LIN on the same module, so the second fade starts from
        // the EXP gain.
        for (const auto to : { expo, lin })
        {
            m.set ("response", (float) to);
            const size_t from = m.now();
            // With a 1 V DC input, the output samples are the gain itself; from marks where this
            // block starts in the module's recorded output.
            const auto gain = m.play (2048).out ("out", 0, from);
            const double start = to == expo ? linGain : expoGain, target = to == expo ? expoGain : linGain;

            size_t arrived = 0;
            // arrived is the index of the first sample within 1e-6 of the target, so arrived + 1
            // samples make up the fade.
            while (arrived < gain.size() && std::abs (gain[arrived] - target) > 1e-6)
                ++arrived;
            EXPECT_NEAR ((double) arrived + 1.0, fadeSamples, 1.0) << sampleRate << " Hz, to " << to;
            // Multiplying each step by the direction of travel lets this one check cover fades
            // both up and down.
            for (size_t i = 1; i <= arrived; ++i)
                ASSERT_TRUE ((gain[i] - gain[i - 1]) * (target - start) > 0.0) << "the fade moves one way, sample " << i;

            // Halfway through, the gains are mixed half and half.
            const auto half = (size_t) std::lround (fadeSamples / 2.0) - 1;
            // At 48 kHz, half is 240 - 1 = 239, and the expected value is (0.5 + 0.0306534) / 2 ≈
            // 0.2653.
            EXPECT_NEAR (gain[half], (start + target) / 2.0, 0.002) << sampleRate << " Hz";
            EXPECT_NEAR (gain.back(), target, 1e-6);
        }
    }
}

TEST (VcaTest, NewAmpStartsAtItsResponseAndLevelWithoutFading)
{
    auto m = amp (expo, 0.5f);
    m.patch ("cv", source::dc (5.0f)).patch ("in", source::dc (2.0f)).play (32);
    // Every sample of the very first block must already read 0.0306534 x 0.5 x 2 V, so no fade
    // from a default response or level may come first.
    for (size_t i = 0; i < 32; ++i)
        ASSERT_NEAR (m.out ("out")[i], 0.0306534 * 0.5 * 2.0, 1e-7) << "sample " << i;
}

TEST (VcaTest, LevelGlidesStraightAcrossOneSubBlock)
{
    auto m = amp (lin, 0.25f);
    // The first block holds the initial LEVEL: 0.25 x 2 V = 0.5 V, exactly, from sample 0.
    m.patch ("in", source::dc (2.0f)).play (32);
    EXPECT_EQ (m.out ("out").front(), 0.5f);

    for (const int block : { 32, 10, 1 })
    {
        // Reads the current knob value and toggles it between 0.25 and 1, so the three blocks
        // glide up, down and up.
        const float from = m.module->param (m.param ("level")), to = from == 1.0f ? 0.25f : 1.0f;
        m.set ("level", to);
        // Setting subBlock to the played length makes the glide span exactly that block.
        m.subBlock = block;
        size_t at = m.now();
        const auto y = m.play ((size_t) block).out ("out", 0, at);
        // This is the per-sample rise in volts: going from 0.25 to 1 over 32 samples gives 2 x
        // 0.75 / 32 = 0.046875, so sample 0 already reads 0.546875, and a 1-sample block jumps
        // straight to the target.
        const double step = 2.0 * (to - from) / block;
        for (int i = 0; i < block; ++i)
            EXPECT_NEAR (y[(size_t) i], 2.0 * from + step * (i + 1), 1e-6) << block << "-sample block, sample " << i;
        EXPECT_EQ (y.back(), 2.0f * to) << "the last sample reaches the knob";

        // Back at full sub-block size, the next block must stay flat at the new level with no
        // leftover ramp.
        m.subBlock = maxBlock;
        at = m.now();
        const auto after = m.play (32).out ("out", 0, at);
        EXPECT_EQ (after.front(), 2.0f * to);
        EXPECT_EQ (after.back(), 2.0f * to);
    }
}
} // namespace
} // namespace vond
