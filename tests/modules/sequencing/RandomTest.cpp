#include "engine/Registry.h"
#include "support/GateTiming.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vond
{
namespace
{
using namespace test;

constexpr size_t tickSamples = 20;   // an external clock's period in the statistics runs
constexpr int ticks = 3000;

// A RANDOM whose seed is always the same, clocked by TRIG, over `ticks` ticks: the loop value
// at each tick and how many ticks opened the gate.
struct ClockedRandom
{
    ClockedRandom (float lock, float prob, int length)
    {
        seedCounter.store (20240611);
        run = std::make_unique<ModuleRun> (ModuleType::random);
        run->set ("lock", lock).set ("prob", prob).set ("length", (float) length);
        run->patch ("trig", source::pulses (tickSamples, 2, 10.0f, tickSamples));
        run->play (tickSamples * (ticks + 1));
        for (size_t k = 1; k <= (size_t) ticks; ++k)
            loop.push_back (run->out ("step")[k * tickSamples]);
        gates = risingEdges (run->out ("gate")).size();
    }

    std::unique_ptr<ModuleRun> run;
    std::vector<float> loop;
    size_t gates = 0;
};

TEST (RandomTest, OwnClockTicksOncePerPeriodWithTheGateOpenForItsFirstHalf)
{
    struct Case { float hz; size_t period; };
    for (const Case c : { Case { 4.0f, 12000 }, Case { 40.0f, 1200 }, Case { 1.5f, 32000 } })
    {
        ModuleRun run (ModuleType::random);
        run.set ("rate", c.hz).set ("prob", 1.0f);
        run.play (c.period * 5 + c.period * 3 / 4);

        // Float phase steps drift by a few samples a period.
        const size_t drift = c.period / 2000 + 1;
        const auto gates = highSpans (run.out ("gate"));
        ASSERT_EQ (gates.size(), 5u) << c.hz << " Hz";
        EXPECT_NEAR ((double) gates[0].start, (double) c.period, (double) drift) << "the first tick ends the first period";
        expectNear (intervals (risingEdges (run.out ("gate"))), std::vector<size_t> (4, c.period), drift, "ticks");
        expectNear (lengths (gates), std::vector<size_t> (5, c.period / 2), drift, "gate for half the period");

        // Every tick draws a new S&H level; nothing moves in between.
        std::set<float> levels (run.out ("sh").begin(), run.out ("sh").end());
        EXPECT_EQ (levels.size(), 6u) << "0 V and five draws";
    }
}

TEST (RandomTest, LockIsTheChanceALoopValueStaysAndProbTheChanceOfAGate)
{
    struct Case { float lock, prob; int length; };
    const Case cases[] = { { 1.0f, 0.0f, 5 }, { 0.0f, 1.0f, 3 }, { 0.3f, 0.25f, 8 }, { 0.8f, 0.5f, 16 }, { 0.5f, 0.9f, 2 } };
    for (const auto& c : cases)
    {
        const ClockedRandom r (c.lock, c.prob, c.length);
        const auto L = (size_t) c.length;
        int changed = 0;
        for (size_t k = L; k < r.loop.size(); ++k)
            changed += r.loop[k] != r.loop[k - L] ? 1 : 0;
        const double changeShare = changed / (double) (r.loop.size() - L);
        const double gateShare = (double) r.gates / ticks;
        EXPECT_NEAR (changeShare, 1.0 - c.lock, 0.04) << "lock " << c.lock;
        EXPECT_NEAR (gateShare, c.prob, 0.04) << "prob " << c.prob;

        // The loop's values differ from each other and stay within +-5 V.
        const std::set<float> loopValues (r.loop.begin(), r.loop.begin() + (std::ptrdiff_t) L);
        EXPECT_EQ (loopValues.size(), L) << "lock " << c.lock;
        for (float v : r.loop)
            ASSERT_TRUE (v >= -5.0f && v < 5.0f) << v;
    }
}

TEST (RandomTest, FullLockRepeatsTheLoopExactly)
{
    const ClockedRandom r (1.0f, 0.5f, 6);
    for (size_t k = 6; k < r.loop.size(); ++k)
        ASSERT_EQ (r.loop[k], r.loop[k - 6]) << "tick " << k;
    EXPECT_FLOAT_EQ (r.run->display (LampDisplay::value), r.loop.back() / 5.0f) << "the lamp shows the loop value";
}

TEST (RandomTest, SmoothGlidesAlongACosineAcrossEachTickAndRestsWhenTheClockStops)
{
    constexpr size_t period = 1000;
    std::vector<std::pair<size_t, size_t>> pulses;
    for (size_t k = 1; k <= 10; ++k)
        pulses.push_back ({ k * period, k * period + 10 });
    ModuleRun run (ModuleType::random);
    run.set ("prob", 1.0f).patch ("trig", source::gate (pulses)).play (16 * period);

    // Two random values in a row can land close together, so most ticks, not every one, must move.
    const auto& smooth = run.out ("smooth");
    int moving = 0;
    for (size_t k = 2; k < 10; ++k)
    {
        const size_t t0 = k * period;
        const double from = smooth[t0], to = smooth[t0 + period];
        moving += std::abs (to - from) > 0.01 ? 1 : 0;
        double worst = 0.0;
        for (size_t i = 0; i < period; ++i)
        {
            const double curve = from + (to - from) * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / (double) period));
            worst = std::max (worst, std::abs (smooth[t0 + i] - curve));
        }
        EXPECT_LT (worst, 1e-4) << "tick " << k;
    }
    EXPECT_GE (moving, 6) << "ticks that move";

    // After the last tick the glide ends on its target and stays; the gate stays shut.
    const size_t end = 11 * period;
    for (size_t i = end; i < smooth.size(); ++i)
        ASSERT_EQ (smooth[i], smooth[end]) << i;
    EXPECT_EQ (peak (run.out ("gate"), end), 0.0);
    auto gates = lengths (highSpans (run.out ("gate")));
    ASSERT_EQ (gates.size(), 10u);
    gates.erase (gates.begin());   // the first tick's period ran from the module's start
    expectNear (gates, std::vector<size_t> (9, period / 2), 0, "half of each tick");
}

TEST (RandomTest, ExternalClockTicksOnRisingEdgesOnlyAndSamplesTheInput)
{
    // Long gates: a level that stays high ticks once. RATE would tick every 1200 samples.
    const std::vector<std::pair<size_t, size_t>> gates = { { 500, 4000 }, { 7000, 7001 }, { 9000, 15000 }, { 20000, 30000 } };
    auto ramp = [] (int, size_t i) { return -5.0f + 10.0f * (float) i / 40000.0f; };
    ModuleRun run (ModuleType::random);
    run.set ("rate", 40.0f).patch ("trig", source::gate (gates, 5.0f)).patch ("in", ramp).play (40000);

    const auto& sh = run.out ("sh");
    std::vector<size_t> moves;
    for (size_t i = 1; i < sh.size(); ++i)
        if (sh[i] != sh[i - 1])
            moves.push_back (i);
    expectNear (moves, { 500, 7000, 9000, 20000 }, 0, "S&H moves at the edges");
    for (size_t at : moves)
        EXPECT_NEAR (sh[at], ramp (0, at), 1e-5f) << "the input's volts at " << at;

    // Below 1 V nothing ticks.
    ModuleRun low (ModuleType::random);
    low.patch ("trig", source::pulses (100, 50, 0.99f)).play (10000);
    EXPECT_EQ (peak (low.out ("sh")), 0.0);
}

TEST (RandomTest, ModulesMadeOneAfterTheOtherPlayDifferentLoops)
{
    ModuleRun a (ModuleType::random), b (ModuleType::random);
    for (auto* run : { &a, &b })
        run->set ("rate", 40.0f).play (24000);
    EXPECT_NE (a.out ("step"), b.out ("step"));
    EXPECT_NE (a.out ("smooth"), b.out ("smooth"));
}
} // namespace
} // namespace vond
