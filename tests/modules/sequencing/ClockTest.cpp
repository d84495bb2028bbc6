/*
 * Drives the clock module through ModuleRun and checks its gate outputs by measuring high spans,
 * rising edges and the gaps between starts, within one sample. With no host position the module
 * runs its own counter at 120 BPM; with a valid host position it waits for the host to play, sends
 * one reset pulse for each start, and places its steps on the host's ppq grid. Each test builds a
 * fresh run, sets knobs, plays a number of samples and then compares the measured timings with the
 * expected ones.
 */
#include "engine/Registry.h"
#include "support/GateTiming.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
using namespace test;

// 120 BPM gives 0.5 s a beat, and 0.5 × 48000 = 24000; the cases below divide or multiply this for
// other note values.
constexpr size_t beat = 24000;   // samples of a quarter note at 120 BPM and 48 kHz
// These outputs must stay at 0 V while a host with PLAY stands still; reset is checked on its own
// because it pulses only when the host starts.
const char* const rateOutputs[] = { "clock", "double", "half", "quarter", "bar" };

// Every high span but a last one the run cut short, and the gaps between their starts.
void expectGates (const Signal& gate, size_t period, size_t high, const char* what)
{
    const auto spans = highSpans (gate);
    // At least three spans are needed so that at least two complete ones remain after the
    // cut-short last one is dropped.
    ASSERT_GE (spans.size(), 3u) << what;
    EXPECT_EQ (spans[0].start, 0u) << what << ": the first step starts at the first sample";
    // There is one gap for each pair of neighbouring starts, so there are spans.size() - 1 gaps,
    // each expected to equal the period.
    expectNear (intervals (risingEdges (gate)), std::vector<size_t> (spans.size() - 1, period), 1, what);
    auto full = lengths (spans);
    full.pop_back();
    expectNear (full, std::vector<size_t> (full.size(), high), 1, what);
}

TEST (ClockTest, EachOutputTicksAtItsShareOfTheRateForWidthOfItsStep)
{
    // high is the width times the period of that output, not of the rate. For example, rate 4 at
    // width 0.5 gives CLK a 6000-sample step high for 3000 samples, while x2 has a 3000-sample
    // step high for 1500. With 1/4T, the step is 16000, so /4 spans 64000 and is high for 32000.
    struct Case { int rate; float width; const char* output; size_t period, high; };
    const Case cases[] = {
        { 4, 0.5f, "clock", beat / 4, 3000 },          // 1/16: 62.5 ms of every 125 ms
        { 4, 0.5f, "double", beat / 8, 1500 },
        { 4, 0.5f, "half", beat / 2, 6000 },
        { 4, 0.5f, "quarter", beat, 12000 },
        { 2, 0.25f, "clock", beat, 6000 },             // 1/4
        { 0, 0.05f, "clock", 4 * beat, 4800 },         // 1/1
        { 5, 0.95f, "clock", beat / 8, 2850 },         // 1/32
        { 7, 0.5f, "clock", beat / 3, 4000 },          // 1/8T
        { 8, 0.5f, "double", beat / 12, 1000 },        // 1/16T
        { 6, 0.5f, "quarter", 4 * beat * 2 / 3, 32000 },   // 1/4T
    };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::clock);   // no host position: its own counter at 120 BPM
        run.set ("rate", (float) c.rate).set ("width", c.width);
        // Three periods plus half a high span give starts at 0, p, 2p and 3p. The fourth span is
        // cut short, and expectGates drops it.
        run.play (c.period * 3 + c.high / 2);
        expectGates (run.out (c.output), c.period, c.high,
                     (juce::String ("rate ") + juce::String (c.rate) + " " + c.output).toRawUTF8());
        EXPECT_EQ (run.channels (c.output), 1);
    }
}

TEST (ClockTest, BarIsSixtyMillisecondsEveryTwoSecondsWhateverTheRate)
{
    for (int rate : { 0, 4, 8 })
    {
        ModuleRun run (ModuleType::clock);
        run.set ("rate", (float) rate).set ("width", 0.9f);
        // Five seconds at 48 kHz holds bar starts at 0, 96000 and 192000, which is every 2 s. Each
        // one should be high for 60 ms, or 2880 samples, whatever RATE and WIDTH are set to.
        run.play (5 * 48000);
        const auto spans = highSpans (run.out ("bar"));
        expectNear (risingEdges (run.out ("bar")), { 0, 96000, 192000 }, 1, "bar starts");
        expectNear (lengths (spans), { 2880, 2880, 2880 }, 1, "60 ms");
    }
}

TEST (ClockTest, SwingLengthensTheFirstStepOfEachPairOnClkOnly)
{
    ModuleRun run (ModuleType::clock);
    run.set ("rate", 3.0f).set ("swing", 1.0f);   // 1/8: 250 ms steps become 375 + 125 ms
    // The run is 95000 samples long, so CLK starts 8 times (7 gaps), x2 starts 16 times (15 gaps
    // of 6000), and /2 starts 4 times (3 gaps of 24000).
    run.play (4 * beat - 1000);

    expectNear (intervals (risingEdges (run.out ("clock"))), { 18000, 6000, 18000, 6000, 18000, 6000, 18000 }, 1, "CLK starts");
    expectNear (lengths (highSpans (run.out ("clock"))), { 9000, 3000, 9000, 3000, 9000, 3000, 9000, 3000 }, 1,
                "CLK high for half of each step");
    expectNear (intervals (risingEdges (run.out ("double"))), std::vector<size_t> (15, 6000), 1, "x2 unswung");
    expectNear (intervals (risingEdges (run.out ("half"))), std::vector<size_t> (3, 24000), 1, "/2 unswung");
}

TEST (ClockTest, HostStartGivesOneResetPulseAndTheOutputsFollowItsPosition)
{
    struct Case { double sampleRate; size_t pulse; };
    for (const Case c : { Case { 48000.0, 96 }, Case { 44100.0, 88 } })
    {
        ModuleRun run (ModuleType::clock, c.sampleRate);
        run.host.hostPositionValid = true;
        // With a valid position but not playing, these 4800 samples must stay silent on every rate
        // output.
        run.play (4800);
        for (const char* id : rateOutputs)
            EXPECT_EQ (peak (run.out (id)), 0.0) << id << " waits for the host with PLAY";

        // Half a 1/16 step past beat 2: CLK is low until the next step, 62.5 ms later.
        run.host.playing = true;
        // At 120 BPM a 1/16 step is 0.25 beat. The next step after 2.625 is at 2.75, which is
        // 0.125 beat, or 62.5 ms, later.
        run.host.ppq = 2.625;
        run.play ((size_t) c.sampleRate);
        const auto resets = highSpans (run.out ("reset"));
        ASSERT_EQ (resets.size(), 1u) << c.sampleRate;
        EXPECT_EQ (resets[0].start, 4800u);
        // The reset pulse is about 2 ms long: 96 samples at 48 kHz and 88 at 44.1 kHz.
        EXPECT_EQ (resets[0].length, c.pulse);

        std::vector<size_t> grid;
        for (int k = 0; k < 8; ++k)
            grid.push_back (4800 + (size_t) std::lround ((k + 0.5) * c.sampleRate / 8.0));
        expectNear (risingEdges (run.out ("clock")), grid, 1, "CLK on the host's grid");

        // Stopping and starting again arms a new pulse.
        run.host.playing = false;
        run.play (1000);
        run.host.playing = true;
        run.play (1000);
        // The first pulse plus one for the restart makes two.
        EXPECT_EQ (highSpans (run.out ("reset")).size(), 2u);
    }
}

TEST (ClockTest, StoppedHostHoldsPlayButNotAlways)
{
    for (const bool always : { false, true })
    {
        ModuleRun run (ModuleType::clock);
        // RUN at 1 is ALWAYS, which keeps the module on its own counter even when the host reports
        // a position but is stopped.
        run.set ("run", always ? 1.0f : 0.0f);
        run.host.hostPositionValid = true;
        run.play (2 * beat);
        for (const char* id : rateOutputs)
            EXPECT_EQ (peak (run.out (id)) > 0.0, always) << id << (always ? " runs with ALWAYS" : " stays low with PLAY");
        // The host never starts, so no reset pulse fires in either mode.
        EXPECT_EQ (peak (run.out ("reset")), 0.0);
        if (always)
            expectGates (run.out ("clock"), beat / 4, 3000, "own counter while the host stands");
    }
}

TEST (ClockTest, LampLightsForEverySubBlockWithClkHigh)
{
    ModuleRun run (ModuleType::clock);
    run.set ("rate", 5.0f).set ("width", 0.1f);   // 1/32: high for 300 of every 3000 samples
    int lit = 0, dark = 0;
    run.afterSubBlock = [&] (ModuleRun& r, const ProcessContext& ctx)
    {
        const auto& clk = r.out ("clock");
        // The samples of the sub-block that just ran are the last ctx.numSamples of the output so
        // far.
        const auto from = clk.end() - ctx.numSamples;
        const bool high = std::any_of (from, clk.end(), [] (float v) { return v > 0.0f; });
        EXPECT_EQ (r.display (LampDisplay::value), high ? 1.0f : 0.0f) << "at " << r.now();
        ++(high ? lit : dark);
    };
    run.play (4 * 3000);
    // CLK is high for a tenth of each step. These loose counts only make sure that both the lit
    // case and the dark case were checked many times.
    EXPECT_GT (lit, 30);
    EXPECT_GT (dark, 300);
}
} // namespace
} // namespace vond
