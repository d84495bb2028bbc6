/*
 * Exercises the slew module through the ModuleRun harness: each test sets parameters, patches a
 * source, plays a number of samples and reads the output per voice, where each play appends to the
 * same output, so indices count from the first sample of the first play. The cases cover zero
 * times passing the input through, linear and exponential shapes against their set times, separate
 * rise and fall times, and an unpatched input gliding one voice toward 0 V.
 */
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

// Samples per second at the rate the expectations assume; the exponential test likewise turns
// milliseconds into samples by multiplying by 48.
constexpr size_t second = 48000;

// A step from `from` to `to` volts at sample `at`.
Source step (float from, float to, size_t at)
{
    // The voice argument is ignored, so every patched voice gets the same step.
    return [=] (int, size_t i) { return i < at ? from : to; };
}

TEST (SlewTest, ZeroTimesPassTheInputStraightThrough)
{
    // l + (x - l) in float: x, but for the last bit.
    for (const float shape : { 0.0f, 1.0f })
    {
        const Source noise = source::noise (5.0f);
        ModuleRun run (ModuleType::slew);
        // Three voices of noise, so the pass-through is checked per voice, not only on voice 0.
        run.set ("rise", 0.0f).set ("fall", 0.0f).set ("shape", shape).patch ("in", noise, 3).play (4800);
        ASSERT_EQ (run.channels ("out"), 3);
        for (int v = 0; v < 3; ++v)
            for (size_t i = 0; i < 4800; ++i)
                ASSERT_NEAR (run.out ("out", v)[i], noise (v, i), 1e-6f) << "shape " << shape << ", voice " << v << ", sample " << i;
    }
}

TEST (SlewTest, LinearSlewCoversTenVoltsInTheSetTime)
{
    struct Case { const char* what; float rise, fall, from, to; size_t samples; };
    const Case cases[] = {
        { "0 to 10 V rising over 1 s", 1000.0f, 0.0f, 0.0f, 10.0f, second },
        { "0 to 5 V in half the time", 1000.0f, 0.0f, 0.0f, 5.0f, second / 2 },
        { "10 to -10 V falling over 250 ms, twice", 0.0f, 250.0f, 10.0f, -10.0f, second / 2 },
        { "3 to 2 V falling over 100 ms, a tenth", 5000.0f, 100.0f, 3.0f, 2.0f, 480 },
    };
    for (const auto& c : cases)
    {
        // At `from` at once, then the step with the times set.
        ModuleRun run (ModuleType::slew);
        // With both times at 0 the first 480 samples sit at `from`, and the step lands exactly on
        // the first sample of the second play, out[480].
        run.set ("rise", 0.0f).set ("fall", 0.0f).patch ("in", step (c.from, c.to, 480)).play (480);
        run.set ("rise", c.rise).set ("fall", c.fall).play (c.samples + 1000);
        const auto& out = run.out ("out");
        // A linear slew moves 10 V in the set time. For example, RISE 1000 ms gives 10 / 48000 V a
        // sample; FALL 250 ms gives 10 / 12000, so the 20 V fall takes 24000 samples; FALL 100 ms
        // gives 10 / 4800, so 1 V takes 480.
        const double perSample = 10.0 / ((c.to > c.from ? c.rise : c.fall) * 0.001 * (double) second);
        EXPECT_EQ (out[479], c.from) << c.what;
        EXPECT_NEAR (std::abs (out[480] - c.from), perSample, perSample * 1e-3) << c.what;
        const size_t middle = 480 + c.samples / 2;
        EXPECT_NEAR (std::abs (out[middle] - out[middle - 1]), perSample, perSample * 1e-2) << c.what;

        // Float steps add up to the time within a few samples in a thousand.
        const auto arrived = (size_t) (std::find (out.begin() + 480, out.end(), c.to) - out.begin());
        // The +1 counts out[480], which has already moved one step; the tolerance is 0.2 % of the
        // expected length plus one sample.
        EXPECT_NEAR ((double) (arrived - 480 + 1), (double) c.samples, (double) c.samples * 0.002 + 1.0) << c.what;
        EXPECT_EQ (out.back(), c.to) << c.what;
    }
}

TEST (SlewTest, ExponentialSlewCoversNinetyNinePercentInTheSetTime)
{
    struct Case { float rise, fall, from, to; };
    const Case cases[] = { { 0.0f, 100.0f, 10.0f, 0.0f }, { 0.0f, 100.0f, 4.0f, 2.0f }, { 250.0f, 0.0f, -5.0f, 5.0f }, { 20.0f, 3000.0f, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        const bool rising = c.to > c.from;
        // Only the time of the direction being taken matters, e.g. FALL 100 ms gives 4800 samples
        // for a falling step.
        const auto time = (size_t) ((rising ? c.rise : c.fall) * 48.0f);   // samples
        ModuleRun run (ModuleType::slew);
        // SHAPE 1 selects the exponential slew; settling on a steady `from` first makes the step
        // start from rest.
        run.set ("rise", 0.0f).set ("fall", 0.0f).set ("shape", 1.0f).patch ("in", source::dc (c.from)).play (480);
        run.set ("rise", c.rise).set ("fall", c.fall).patch ("in", step (c.from, c.to, 480)).play (time);
        const double left = (run.out ("out").back() - c.to) / (c.from - c.to);
        // exp (-4.6) is about 0.01, so about 1 % of the distance is left after the set time.
        EXPECT_NEAR (left, std::exp (-4.6), 0.0005) << c.from << " to " << c.to << " V";
    }
}

TEST (SlewTest, DifferentRiseAndFallFollowPeaks)
{
    // RISE 0 and FALL 500 ms: each burst's peak is taken at once and lets go slowly.
    ModuleRun run (ModuleType::slew);
    run.set ("rise", 0.0f).set ("fall", 500.0f).patch ("in", source::pulses (4800, 10, 8.0f)).play (19200);
    const auto& out = run.out ("out");
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (out[k * 4800], 8.0f) << "burst " << k;
        // The expectation assumes the output holds 8 V through the burst's first 10 samples, then
        // falls 10 V per 24000 samples (500 ms) for the remaining 4790 samples of the period.
        EXPECT_NEAR (out[k * 4800 + 4799], 8.0 - 10.0 / 24000.0 * 4790, 1e-3) << "burst " << k;
    }
}

TEST (SlewTest, UnpatchedInputGlidesOneVoiceToZeroFromWhereItWas)
{
    ModuleRun run (ModuleType::slew);
    run.set ("rise", 0.0f).set ("fall", 1000.0f).patch ("in", source::dc (6.0f), 2).play (480);
    // Unpatching leaves one output channel, which falls from 6 V at 10 / 48000 V a sample: 480
    // samples later it should be at 5.9 V.
    run.unpatch ("in").play (480);
    EXPECT_EQ (run.channels ("out"), 1);
    EXPECT_NEAR (run.out ("out").back(), 6.0 - 480.0 * 10.0 / 48000.0, 1e-3);

    // Each voice keeps its own level: voice 1 comes back from where it stood.
    run.patch ("in", source::dc (6.0f), 2).play (1);
    EXPECT_NEAR (run.out ("out", 1).back(), 6.0f, 1e-6f);
}
} // namespace
} // namespace vond
