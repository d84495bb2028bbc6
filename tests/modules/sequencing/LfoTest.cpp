/*
 * Checks the LFO module's sin, tri, saw, sqr and sh outputs after playing a run. A new cycle is
 * found where the saw falls back, and a held level is found moving where sh changes. The tests
 * cover the free rate and its volts-per-octave input, the two-sample fastest cycle, the 0–10 V
 * range, sample-and-hold draws, host and tempo sync, and the reset input. Levels are bipolar ±5 V
 * unless RANGE is set.
 */
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <set>

namespace vond
{
namespace
{
using namespace test;

// This is the sample rate passed to frequency(), and it matches the run's rate.
constexpr double rate = 48000.0;

// Samples where the rising ramp falls back: the starts of new cycles.
std::vector<size_t> wraps (const Signal& saw)
{
    std::vector<size_t> at;
    // Each sample is compared with the one before it, so index 0 is never reported; a cycle
    // starting on the first sample does not count as a wrap.
    for (size_t i = 1; i < saw.size(); ++i)
        if (saw[i] < saw[i - 1])
            at.push_back (i);
    return at;
}

// Samples where a held level moves.
std::vector<size_t> changes (const Signal& x)
{
    std::vector<size_t> at;
    // The comparison is an exact float one, so any move of a held level counts, however small.
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i] != x[i - 1])
            at.push_back (i);
    return at;
}

TEST (LfoTest, OneHertzCycleStartsWithTheWavesAtTheirStartingLevels)
{
    ModuleRun run (ModuleType::lfo);
    run.play (3 * 48000 + 10);

    const auto w = wraps (run.out ("saw"));
    // At 1 Hz, 144010 samples hold wraps at 48000, 96000 and 144000.
    ASSERT_EQ (w.size(), 3u);
    for (size_t k = 0; k < w.size(); ++k)
        EXPECT_NEAR ((double) w[k], 48000.0 * (double) (k + 1), 1.0) << "wrap " << k;
    EXPECT_EQ (run.channels ("sin"), 1);

    // The first sample is already one step into the cycle.
    EXPECT_NEAR (run.out ("sin")[0], 0.0f, 0.01f);
    EXPECT_GT (run.out ("sin")[1], run.out ("sin")[0]) << "rising";
    // Triangle starts at its top, saw at its bottom and square high.
    EXPECT_NEAR (run.out ("tri")[0], 5.0f, 0.01f);
    EXPECT_NEAR (run.out ("saw")[0], -5.0f, 0.01f);
    EXPECT_EQ (run.out ("sqr")[0], 5.0f);
    EXPECT_EQ (run.out ("sh")[0], 0.0f) << "no level drawn before the first wrap";

    for (const char* id : { "sin", "tri", "saw", "sqr" })
    {
        // All four periodic shapes share the 1 Hz rate, a 5 V peak and no DC offset.
        EXPECT_NEAR (frequency (run.out (id), rate), 1.0, 0.001) << id;
        EXPECT_NEAR (peak (run.out (id)), 5.0, 0.01) << id;
        EXPECT_NEAR (dc (run.out (id), 0), 0.0, 0.01) << id;
    }
}

TEST (LfoTest, RateInputAddsOctavesPerVolt)
{
    struct Case { float knob, volts; double hz; };
    // The expected rate is the knob times 2^volts: 1 × 2 = 2, 1 × 0.5 = 0.5, 3 × 4 = 12, and 0.1 ×
    // 8 = 0.8 Hz.
    const Case cases[] = { { 1.0f, 1.0f, 2.0 }, { 1.0f, -1.0f, 0.5 }, { 3.0f, 2.0f, 12.0 }, { 0.1f, 3.0f, 0.8 } };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::lfo);
        run.set ("rate", c.knob).patch ("rate", source::dc (c.volts));
        // The run is 4.5 cycles long at the expected rate, which is enough for frequency() to
        // measure.
        const auto length = (size_t) (rate * 4.5 / c.hz);
        run.play (length);
        EXPECT_NEAR (frequency (run.out ("sin"), rate), c.hz, c.hz * 0.002) << c.knob << " Hz, " << c.volts << " V";
    }
}

TEST (LfoTest, FastestCycleIsTwoSamples)
{
    // 40 Hz with +10 V asks for 40960 Hz: half a cycle per sample at most.
    ModuleRun run (ModuleType::lfo);
    run.set ("rate", 40.0f).patch ("rate", source::dc (10.0f)).play (64);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ (run.out ("sqr")[i], i % 2 == 0 ? -5.0f : 5.0f) << "sample " << i;

    const auto held = changes (run.out ("sh"));
    EXPECT_GE (held.size(), 28u) << "a new level every other sample";
    // Every change lands on an odd sample, where the saw wraps.
    for (size_t k : held)
        EXPECT_EQ (k % 2, 1u) << "on the wraps only";
}

TEST (LfoTest, UnipolarRangeRunsFromZeroToTenVolts)
{
    ModuleRun run (ModuleType::lfo);
    // RANGE 1 is the unipolar range. At 5 Hz for one second the run covers five full cycles.
    run.set ("range", 1.0f).set ("rate", 5.0f).play (48000);
    // In 0–10 V, the sine's starting point moves from 0 V to the middle, 5 V.
    EXPECT_NEAR (run.out ("sin")[0], 5.0f, 0.01f);
    EXPECT_EQ (run.out ("sqr")[0], 10.0f);
    for (const char* id : { "sin", "tri", "saw", "sqr", "sh" })
    {
        const auto [low, high] = std::minmax_element (run.out (id).begin(), run.out (id).end());
        EXPECT_GE (*low, 0.0f) << id;
        EXPECT_LE (*high, 10.0f) << id;
        // sh is left out of the full-span check, because random draws need not reach both ends.
        if (std::string (id) != "sh")
            EXPECT_NEAR (*high - *low, 10.0f, 0.05f) << id;
    }
    EXPECT_EQ (std::set<float> (run.out ("sqr").begin(), run.out ("sqr").end()), std::set<float> ({ 0.0f, 10.0f }));

    // The lamp shows the plain sine in either range.
    const float lamp = run.display (LampDisplay::value);
    // Dividing by 5 and subtracting 1 maps the unipolar sine from 0..10 back to −1..1.
    EXPECT_NEAR (lamp, run.out ("sin").back() / 5.0f - 1.0f, 1e-5f);
}

TEST (LfoTest, SampleAndHoldMovesOnlyOnWrapsAndDiffersBetweenModules)
{
    ModuleRun a (ModuleType::lfo), b (ModuleType::lfo);
    for (auto* run : { &a, &b })
        run->set ("rate", 10.0f).play (47000);

    EXPECT_EQ (changes (a.out ("sh")), wraps (a.out ("saw")));
    // At 10 Hz, cycles are 4800 samples long, and 47000 samples hold wraps at 4800, 9600, … 43200,
    // which makes 9.
    EXPECT_EQ (wraps (a.out ("saw")).size(), 9u);
    EXPECT_NE (a.out ("sh"), b.out ("sh"));

    std::set<float> levels (a.out ("sh").begin(), a.out ("sh").end());
    // The 0 V before the first wrap plus 9 draws give 10 distinct levels, as long as no draw
    // repeats another.
    EXPECT_EQ (levels.size(), 10u) << "0 V, then a fresh level per cycle";
    for (float v : levels)
        EXPECT_TRUE (v >= -5.0f && v < 5.0f) << v;
}

TEST (LfoTest, SyncedCycleFollowsTheHostsPosition)
{
    // "1 BAR" at 120 BPM: at beat 2 the cycle is half done.
    ModuleRun run (ModuleType::lfo);
    run.set ("sync", 3.0f);
    run.host.hostPositionValid = true;
    run.host.playing = true;
    run.host.ppq = 2.0;
    // The host position arrives in blocks of 480 samples.
    run.hostBlock = 480;
    run.play (48000 * 4);

    // ppq 2 is half of a 4-beat bar, where the square switches to low and the saw crosses 0 V.
    EXPECT_EQ (run.out ("sqr")[0], -5.0f) << "the square has just switched";
    EXPECT_NEAR (run.out ("saw")[0], 0.0f, 0.001f);
    const auto w = wraps (run.out ("saw"));
    ASSERT_EQ (w.size(), 2u);
    // At 120 BPM, the two beats up to the bar line at beat 4 take 48000 samples.
    EXPECT_NEAR ((double) w[0], 48000.0, 1.0) << "the bar line at beat 4";
    EXPECT_NEAR ((double) w[1], 48000.0 * 3, 1.0);

    // A host loop back to beat 0 jumps the phase back and draws a new level.
    const float held = run.out ("sh").back();
    run.host.ppq = 0.0;
    run.play (100);
    // Jumping ppq back to 0 sets the phase to the cycle's start, −5 V on the saw.
    EXPECT_NEAR (run.out ("saw")[48000 * 4], -5.0f, 0.001f);
    EXPECT_NE (run.out ("sh")[48000 * 4], held);
}

TEST (LfoTest, SyncedRatesRunOnTheTempoWithoutAHost)
{
    struct Case { int sync; double beats; };
    // beats is the length of one cycle in beats. At 90 BPM the frequency is 1.5 / beats: 1.5, 6,
    // 2.25 and 9 Hz.
    const Case cases[] = { { 5, 1.0 }, { 7, 0.25 }, { 8, 2.0 / 3.0 }, { 10, 1.0 / 6.0 } };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::lfo);
        run.set ("sync", (float) c.sync).set ("rate", 7.0f);   // RATE plays no part
        run.host.bpm = 90.0;
        // Two seconds with no valid host position, so the tempo comes from host.bpm alone.
        run.play (96000);
        EXPECT_NEAR (frequency (run.out ("sin"), rate), 90.0 / 60.0 / c.beats, 0.002) << "sync " << c.sync;
    }
}

TEST (LfoTest, ResetRestartsOnlyAFreeCycle)
{
    const size_t at = 10000;
    for (int sync : { 0, 5 })
    {
        ModuleRun plain (ModuleType::lfo), reset (ModuleType::lfo);
        for (auto* run : { &plain, &reset })
            run->set ("sync", (float) sync).set ("rate", 3.0f);
        reset.patch ("reset", source::gate ({ { at, at + 200 } }));
        plain.play (48000);
        reset.play (48000);

        if (sync == 0)
        {
            // The cycle starts over at the edge, without a new held level.
            EXPECT_NEAR (reset.out ("saw")[at], -5.0f, 0.001f);
            EXPECT_EQ (reset.out ("sh")[at], reset.out ("sh")[at - 1]);
            // Measured from the reset on, the restarted cycle keeps its 3 Hz rate.
            EXPECT_NEAR (frequency (reset.out ("sin"), rate, at), 3.0, 0.01);
            EXPECT_NE (reset.out ("saw"), plain.out ("saw"));
        }
        else
        {
            EXPECT_EQ (reset.out ("saw"), plain.out ("saw")) << "a synced cycle ignores RESET";
        }
    }
}
} // namespace
} // namespace vond
