/*
 * Checks the quantizer module, which moves each input voice (1 V per octave) to the nearest note
 * of the chosen scale and root, adds TRANSP in whole semitones, and puts a 48-sample trigger on
 * trig whenever a voice's note changes. The cases trace ties, notes below zero and far up, an
 * unpatched input, transposition without triggers, and separate triggers for each voice.
 */
#include "engine/Registry.h"
#include "support/GateTiming.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
using namespace test;

// These values are the SCALE knob's positions, which is why majorPentatonic jumps to 6. Root
// values are semitones above C.
enum Scale { chromatic, major, minor, majorPentatonic = 6, minorPentatonic, blues };
enum Root { c = 0, d = 2, a = 9 };

constexpr float semitone = 1.0f / 12.0f;   // V

TEST (QuantizerTest, EachInputGoesToTheNearestScaleNoteAndTiesGoDown)
{
    // Inputs at ties are multiples of 1/8 V, so that x 12 lands exactly on the tie.
    struct Case { const char* what; int scale, root; float semitones, expected; };
    // For example, "E and F tie": 4.5 semitones is 0.375 V, which lies halfway between E (4) and F
    // (5), and the tie goes down to 4. In D major, C lies halfway between B (−1) and C# (1), so
    // the result is −1.
    const Case cases[] = {
        { "a quarter above C", major, c, 0.25f, 0.0f },
        { "just past halfway from C to D", major, c, 1.01f, 2.0f },
        { "E and F tie", major, c, 4.5f, 4.0f },
        { "C, not in D major: B and C# tie", major, d, 0.0f, -1.0f },
        { "F# below: F and G tie", major, c, -6.0f, -7.0f },
        { "between E and F below", major, c, -7.5f, -8.0f },
        { "D# in C major pentatonic: D and E tie", majorPentatonic, c, 3.0f, 2.0f },
        { "C and D# tie in the blues", blues, c, 1.5f, 0.0f },
        { "F# is in the blues", blues, c, 6.2f, 6.0f },
        { "chromatic rounds to the semitone", chromatic, c, 0.49f, 0.0f },
        { "chromatic, just above half", chromatic, c, 0.51f, 1.0f },
        { "B below C", major, c, -1.0f, -1.0f },
        { "A# below: B is nearer than A", major, c, -1.6f, -1.0f },
        { "two octaves down, on A", minorPentatonic, a, -27.2f, -27.0f },
        { "C is in A minor pentatonic", minorPentatonic, a, -0.4f, 0.0f },
        { "far up: 5 V", minor, c, 60.3f, 60.0f },
        { "D# in C minor", minor, c, 3.4f, 3.0f },
    };
    for (const auto& k : cases)
    {
        ModuleRun run (ModuleType::quantizer);
        run.set ("scale", (float) k.scale).set ("root", (float) k.root);
        // The input is given in volts, one twelfth of a volt per semitone.
        run.patch ("in", source::dc ((float) (k.semitones / 12.0))).play (64);
        EXPECT_FLOAT_EQ (run.out ("out")[63], k.expected / 12.0f) << k.what;
        // The first sample already matches the last, so the output needs no settling.
        EXPECT_EQ (run.out ("out")[0], run.out ("out")[63]) << k.what;
    }
}

TEST (QuantizerTest, UnpatchedInputIsOneVoiceAtZeroVoltsWithOneTrigger)
{
    ModuleRun run (ModuleType::quantizer);
    // A TRANSP of 3 semitones lifts the 0 V voice to 3/12 = 0.25 V.
    run.set ("transpose", 3.0f).play (480);
    EXPECT_EQ (run.channels ("out"), 1);
    EXPECT_FLOAT_EQ (run.out ("out")[100], 0.25f);
    const auto trigs = highSpans (run.out ("trig"));
    ASSERT_EQ (trigs.size(), 1u);
    EXPECT_EQ (trigs[0].start, 0u);
    // At 48 kHz, 1 ms is 48 samples.
    EXPECT_EQ (trigs[0].length, 48u) << "1 ms";
}

TEST (QuantizerTest, TransposeAddsWholeSemitonesWithoutTriggering)
{
    // A slow sweep over two octaves through C minor.
    auto sweep = [] (int, size_t i) { return -1.0f + 2.0f * (float) i / 48000.0f; };
    ModuleRun plain (ModuleType::quantizer), up (ModuleType::quantizer), down (ModuleType::quantizer);
    plain.patch ("in", sweep);
    up.patch ("in", sweep).set ("transpose", 12.0f);
    down.patch ("in", sweep).set ("transpose", -5.0f);
    for (auto* run : { &plain, &up, &down })
        run->play (48000);

    for (size_t i = 0; i < 48000; i += 97)
    {
        // +12 semitones adds exactly 1 V.
        ASSERT_FLOAT_EQ (up.out ("out")[i] - plain.out ("out")[i], 1.0f) << "sample " << i;
        ASSERT_NEAR (down.out ("out")[i] - plain.out ("out")[i], -5.0f / 12.0f, 1e-6f) << "sample " << i;
    }
    EXPECT_EQ (up.out ("trig"), plain.out ("trig"));
    // The two octaves cross 14 scale notes after the first one, and the first note fires once at
    // the start.
    EXPECT_EQ (risingEdges (plain.out ("trig")).size(), 15u) << "C minor has 7 notes an octave; plus the first";

    // Turning TRANSP while the input stands still moves the output but fires nothing.
    ModuleRun turned (ModuleType::quantizer);
    turned.patch ("in", source::dc (0.0f)).play (4800);
    turned.set ("transpose", 7.0f).play (4800);
    EXPECT_FLOAT_EQ (turned.out ("out").back(), 7.0f / 12.0f);
    // The only trigger is the one for the first note at the start.
    EXPECT_EQ (risingEdges (turned.out ("trig")).size(), 1u);
}

TEST (QuantizerTest, EveryVoiceTriggersOnItsOwnNoteChanges)
{
    // Voice v steps up a whole tone every (v + 1) x 2000 samples; a small wobble inside a note
    // changes nothing.
    auto steps = [] (int voice, size_t i)
    {
        const auto every = (size_t) (voice + 1) * 2000;
        // The wobble of +0.3 or −0.2 semitone stays under half a semitone, so it never moves the
        // nearest note.
        const float wobble = (i % 7 == 0 ? 0.3f : -0.2f) * semitone;
        return (float) (2 * (i / every)) * semitone + wobble;
    };
    ModuleRun run (ModuleType::quantizer);
    run.set ("scale", (float) chromatic).patch ("in", steps, 4).play (12000);
    ASSERT_EQ (run.channels ("out"), 4);
    ASSERT_EQ (run.channels ("trig"), 4);
    for (int v = 0; v < 4; ++v)
    {
        const auto every = (size_t) (v + 1) * 2000;
        std::vector<size_t> expected;
        // Voice v fires at 0, every, 2·every and so on; voice 1, for example, fires at 0, 4000 and
        // 8000.
        for (size_t at = 0; at < 12000; at += every)
            expected.push_back (at);
        expectNear (risingEdges (run.out ("trig", v)), expected, 0, "one trigger per note");
        for (const auto& span : highSpans (run.out ("trig", v)))
            EXPECT_EQ (span.length, 48u) << "voice " << v;
        // Just past the first step, each voice is on its second note, 2 semitones up.
        EXPECT_FLOAT_EQ (run.out ("out", v)[every + 5], 2.0f * semitone) << "voice " << v;
    }
}
} // namespace
} // namespace vond
