#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using namespace test;

constexpr double fs = 48000.0;
constexpr float slope = 1e-4f;   // V per sample of the ramp that tells which sample is played
constexpr size_t gateAt = 1000;

enum Slice { s32, s16, s8, s4, s2, s8T };

// The repeats alone; a ramp in, so an output y at sample t names the sample t' = y / slope it plays.
ModuleRun stutter (int slice, float pitch = 0.0f, float decay = 0.0f)
{
    ModuleRun run (ModuleType::stutter);
    run.set ("slice", (float) slice).set ("pitch", pitch).set ("decay", decay).set ("mix", 1.0f);
    run.patch ("left", [] (int, size_t i) { return slope * (float) i; });
    run.patch ("gate", source::gate ({ { gateAt, 100000000 } }));
    return run;
}

double played (const ModuleRun& run, size_t t)
{
    return (double) run.out ("left")[t] / slope;
}

TEST (StutterTest, SliceLengthsAreNoteValuesOfTheTempo)
{
    EXPECT_DOUBLE_EQ (sliceBeats[s8T], 1.0 / 3.0);

    // The first pass is the live input; half way through the second, the sample played lies
    // one slice back.
    struct Case { int slice; double bpm, samples; };
    const Case cases[] = {
        { s32, 120.0, 3000.0 },  { s16, 120.0, 6000.0 },  { s8, 120.0, 12000.0 }, { s4, 120.0, 24000.0 },
        { s2, 120.0, 48000.0 },  { s8T, 120.0, 8000.0 },  { s16, 97.0, 6000.0 * 120.0 / 97.0 },
        { s2, 30.0, 0.45 * 216004.0 },   // 4 s asked: 0.45 of the 4.5 s line
        { s32, 3000.0, 120.0 }, { s32, 8000.0, 64.0 },   // 45 samples asked: never below 64
    };
    for (const auto& c : cases)
    {
        auto run = stutter (c.slice);
        run.host.bpm = c.bpm;
        if (c.samples < 500.0)
        {
            // Too short to read past the fades at its ends and the 3 ms fade in: from the
            // second pass on, the output repeats itself every slice.
            const auto length = (size_t) c.samples;
            run.play (gateAt + 8 * length);
            const auto& y = run.out ("left");
            for (size_t t = gateAt + 3 * length; t < gateAt + 6 * length; ++t)
            {
                ASSERT_NEAR (y[t + length], y[t], 1e-6f) << c.bpm << " BPM, sample " << t;
                EXPECT_GT (std::abs (y[t + length - 1] - y[t]) + std::abs (y[t + length + 1] - y[t]), 0.0f);
            }
            continue;
        }
        const auto middle = (size_t) (gateAt + 1.5 * c.samples);
        run.play (middle + 1);
        EXPECT_NEAR (played (run, gateAt + (size_t) (0.5 * c.samples)), gateAt + (size_t) (0.5 * c.samples), 0.05)
            << "first pass, " << c.bpm << " BPM, choice " << c.slice;
        EXPECT_NEAR ((double) middle - played (run, middle), c.samples, 0.05) << c.bpm << " BPM, choice " << c.slice;
    }
}

TEST (StutterTest, PitchUpAnOctavePlaysEachRepeatInHalfASlice)
{
    // 1/16 at 120 BPM: 6000 samples. The first pass is never transposed; every repeat then runs
    // through the slice at twice the speed, in 3000 samples, so the middle of the slice plays
    // 1500 and 4500 samples after the first pass ends.
    auto run = stutter (s16, 12.0f);
    run.play (gateAt + 12000);
    EXPECT_NEAR (played (run, gateAt + 3000), gateAt + 3000, 0.05);
    EXPECT_NEAR (played (run, gateAt + 7000), gateAt + 2000, 0.05);
    EXPECT_NEAR (played (run, gateAt + 7500), gateAt + 3000, 0.05);
    EXPECT_NEAR (played (run, gateAt + 10500), gateAt + 3000, 0.05);
}

TEST (StutterTest, DecayLowersEachRepeatAgainstTheOneBefore)
{
    // A steady 1 V: each pass's middle shows its level.
    struct Case { float decay; double ratio; };
    for (const auto& c : { Case { 1.0f, 0.5 }, Case { 0.5f, 0.75 }, Case { 0.0f, 1.0 } })
    {
        auto run = stutter (s16, 0.0f, c.decay);
        run.patch ("left", source::dc (1.0f));
        run.play (gateAt + 5 * 6000);
        double level = 1.0;
        for (int pass = 0; pass < 5; ++pass)
        {
            EXPECT_NEAR (run.out ("left")[gateAt + 3000 + (size_t) pass * 6000], level, 1e-5) << "decay " << c.decay << ", pass " << pass;
            level *= c.ratio;
        }
    }
}

TEST (StutterTest, GateOpensAtOneVoltAndClosingFadesBackToLive)
{
    struct Case { float volts; bool repeats; };
    for (const auto& c : { Case { 1.0f, true }, Case { 0.99f, false } })
    {
        auto run = stutter (s16);
        run.patch ("gate", source::gate ({ { gateAt, 100000000 } }, c.volts));
        run.play (gateAt + 9000);
        const bool repeating = played (run, gateAt + 8999) < gateAt + 8000;
        EXPECT_EQ (repeating, c.repeats) << c.volts << " V";
    }

    // Closed after 1.5 slices: half way through the 3 ms (144 samples) fade the output is half
    // repeat (the middle of the slice), half live; at the end, live.
    auto run = stutter (s16);
    run.patch ("gate", source::gate ({ { gateAt, gateAt + 9000 } }));
    run.play (gateAt + 10000);
    EXPECT_NEAR (played (run, gateAt + 9000 + 72), (gateAt + 3072 + gateAt + 9072) / 2.0, 50.0) << "half way";
    EXPECT_NEAR (played (run, gateAt + 9000 + 150), gateAt + 9150, 0.05);
}

TEST (StutterTest, HoldRepeatsAgainAfterTheModuleIsPreparedAnew)
{
    // HOLD on, nothing on GATE: the slice starts at the first sample and repeats. Prepared
    // again (a device change), the module starts a new slice at once rather than staying live.
    for (int round = 0; round < 2; ++round)
    {
        auto run = stutter (s16);
        run.unpatch ("gate").set ("hold", 1.0f);
        if (round == 1)
        {
            run.play (20000);
            run.module->prepare (fs);
        }
        const size_t from = run.now();
        run.play (9000);
        EXPECT_NEAR ((double) (from + 7500) - played (run, from + 7500), 6000.0, 0.05) << "round " << round;
    }
}
} // namespace
} // namespace vond
