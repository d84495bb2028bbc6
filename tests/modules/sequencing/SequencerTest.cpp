/*
 * Checks seq16 timing and pitch by playing it through ModuleRun and reading its trig, gate and
 * voct outputs with the GateTiming helpers. With no host position it counts sixteenths on its own
 * counter. With a valid, playing host it follows the host's ppq. A patched clock, reset or run
 * input changes when steps start. NumberedSequencer tunes step s to s - 1 semitones, so the V/OCT
 * volts at a trigger tell which step played.
 */
#include "engine/Registry.h"
#include "support/GateTiming.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace vond
{
namespace
{
using namespace test;

// At 120 BPM a beat is 0.5 s, that is 24000 samples, so a sixteenth is 6000.
constexpr size_t stepSamples = 6000;   // a 1/16 step at 120 BPM and 48 kHz

juce::String twoDigits (int step)
{
    // E.g. 7 becomes "07", which matches the step and gate parameter ids.
    return juce::String (step).paddedLeft ('0', 2);
}

// A sequencer whose step s (1..16) sits at s - 1 semitones, so V/OCT tells which step plays.
struct NumberedSequencer
{
    NumberedSequencer()
    {
        for (int s = 1; s <= 16; ++s)
            run.set (("step" + twoDigits (s)).toRawUTF8(), (float) (s - 1));
    }

    // The steps (1..16) that start a trigger, in order.
    std::vector<int> stepsPlayed() const
    {
        std::vector<int> steps;
        for (size_t edge : risingEdges (run.out ("trig")))
            steps.push_back (stepAt (edge));
        return steps;
    }

    // voct * 12 gives semitones and adds 1 for the step number, e.g. 0.25 V is 3 semitones, so
    // step 4; lround absorbs float error.
    int stepAt (size_t sample) const { return (int) std::lround (run.out ("voct")[sample] * 12.0f) + 1; }

    ModuleRun run { ModuleType::seq16 };
};

TEST (SequencerTest, OwnCounterStepsEverySixteenthAtTheHostTempo)
{
    // The host position is not valid here.
    ModuleRun run (ModuleType::seq16);   // no host position: the module's own counter
    run.play (8 * stepSamples);

    const auto trigs = highSpans (run.out ("trig"));
    ASSERT_EQ (trigs.size(), 8u);
    EXPECT_EQ (trigs[0].start, 0u) << "step 1 starts at the first sample";
    for (const auto& t : trigs)
        EXPECT_EQ (t.length, 96u) << "2 ms";
    expectNear (intervals (risingEdges (run.out ("trig"))), std::vector<size_t> (7, stepSamples), 1, "step starts");

    const auto gates = highSpans (run.out ("gate"));
    expectNear (lengths (gates), std::vector<size_t> (8, stepSamples / 2), 1, "gate lengths");
    EXPECT_EQ (gates[0].start, 0u);
    // Every step knob defaults to 0, so V/OCT never leaves 0 V.
    EXPECT_EQ (peak (run.out ("voct")), 0.0);
    EXPECT_EQ (run.channels ("voct"), 1);

    // After eight steps the display reads 7, so it counts steps from 0.
    EXPECT_EQ (run.display (StepDisplay::currentStep), 7.0f);
    EXPECT_EQ (run.display (StepDisplay::playing), 1.0f);
}

TEST (SequencerTest, FullSwingMakesStepsOfThreeQuartersAndOneQuarterOfAPair)
{
    ModuleRun run (ModuleType::seq16);
    run.set ("swing", 1.0f).play (4 * 2 * stepSamples);

    const auto starts = risingEdges (run.out ("trig"));
    // With full swing, each 12000-sample pair of steps splits 9000 to 3000, and each gate lasts
    // half of its step.
    expectNear (intervals (starts), { 9000, 3000, 9000, 3000, 9000, 3000, 9000 }, 1, "step starts");
    expectNear (lengths (highSpans (run.out ("gate"))), { 4500, 1500, 4500, 1500, 4500, 1500, 4500, 1500 }, 1, "gate lengths");
}

TEST (SequencerTest, FollowsThePositionOfAPlayingHost)
{
    // At beat 1.1 the host is inside the fifth sixteenth, 0.15 beats (3600 samples) from the sixth.
    NumberedSequencer seq;
    auto& run = seq.run;
    run.host.hostPositionValid = true;
    run.host.playing = true;
    run.host.ppq = 1.1;
    // The host position is given per 480-sample block; the module has to work out where each step
    // falls within that block.
    run.hostBlock = 480;   // the position moves on per host block, `start` within it
    run.play (3 * stepSamples);

    // 1.1 beats / 0.25 = 4.4 sixteenths, so the host is in the fifth sixteenth (index 4), and 0.15
    // beats * 24000 = 3600 samples remain before the sixth.
    expectNear (risingEdges (run.out ("trig")), { 0, 3600, 3600 + stepSamples, 3600 + 2 * stepSamples }, 1, "step starts");
    EXPECT_EQ (seq.stepsPlayed(), std::vector<int> ({ 5, 6, 7, 8 }));
}

TEST (SequencerTest, HostStartedFromZeroPlaysStepOneWithItsTriggerAndPitch)
{
    NumberedSequencer seq;
    auto& run = seq.run;
    run.set ("step01", 7.0f).set ("step02", 3.0f);
    run.host.hostPositionValid = true;
    run.host.ppq = 0.0;

    // Stopped: held at the start, silent.
    run.play (4800);
    EXPECT_EQ (peak (run.out ("trig")), 0.0);
    EXPECT_EQ (peak (run.out ("gate")), 0.0);
    EXPECT_EQ (run.display (StepDisplay::playing), 0.0f);

    run.host.playing = true;
    run.play (2 * stepSamples);
    expectNear (risingEdges (run.out ("trig")), { 4800, 4800 + stepSamples }, 1, "the start is a step");
    // Step 1's knob of 7 semitones is 7/12 V on the first playing sample.
    EXPECT_FLOAT_EQ (run.out ("voct")[4800], 7.0f / 12.0f) << "step 1's own pitch at once";
    const auto gates = highSpans (run.out ("gate"));
    ASSERT_FALSE (gates.empty());
    EXPECT_EQ (gates[0].start, 4800u);
    EXPECT_EQ (run.display (StepDisplay::playing), 1.0f);
}

TEST (SequencerTest, HostLoopReplaysTheSameRandomSteps)
{
    NumberedSequencer seq;
    auto& run = seq.run;
    run.set ("direction", 3.0f);   // RAND
    run.host.hostPositionValid = true;
    run.host.playing = true;

    const size_t bar = 16 * stepSamples;
    run.play (bar);
    const auto firstPass = seq.stepsPlayed();
    // Setting ppq back to 0 acts as a host loop; the second bar's steps must then repeat the first
    // bar's exactly.
    run.host.ppq = 0.0;   // the host loops back to the bar's start
    run.play (bar);
    const auto both = seq.stepsPlayed();

    ASSERT_EQ (firstPass.size(), 16u);
    ASSERT_EQ (both.size(), 32u);
    EXPECT_EQ (std::vector<int> (both.begin() + 16, both.end()), firstPass);

    std::vector<int> forward;
    for (int s = 1; s <= 16; ++s)
        forward.push_back (s);
    EXPECT_NE (firstPass, forward) << "a random walk, not the forward order";
    EXPECT_GE (std::set<int> (firstPass.begin(), firstPass.end()).size(), 6u);
}

TEST (SequencerTest, StepPitchIsQuantisedToScaleAndRootThenTransposed)
{
    struct Case { const char* what; int scale, root, knob; float transpose; float semitones; };
    const Case cases[] = {
        { "CHROM keeps every note", 0, 0, 5, 0.0f, 5.0f },
        { "MAJOR C: 1 lies between 0 and 2, the lower wins", 1, 0, 1, 0.0f, 0.0f },
        { "MAJOR C: 6 lies between 5 and 7", 1, 0, 6, 0.0f, 5.0f },
        { "MAJOR D: 0 lies between -1 and 1", 1, 2, 0, 0.0f, -1.0f },
        { "MIN PENT C: 1 is nearer 0 than 3", 7, 0, 1, 0.0f, 0.0f },
        { "MAJ PENT G: 24 is nearer 23 than 26", 6, 7, 24, 0.0f, 23.0f },
        { "BLUES C: -12 is in the scale", 8, 0, -12, 0.0f, -12.0f },
        { "TRANSP adds unquantised volts", 1, 0, 6, 0.3f, 5.0f + 0.3f * 12.0f },
    };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::seq16);
        // Length 1 keeps step 1 playing for all 100 samples, so sample 50 shows its pitch.
        run.set ("scale", (float) c.scale).set ("root", (float) c.root).set ("length", 1.0f).set ("step01", (float) c.knob);
        if (c.transpose != 0.0f)
            run.patch ("transpose", source::dc (c.transpose));
        run.play (100);
        EXPECT_NEAR (run.out ("voct")[50], c.semitones / 12.0f, 1e-6) << c.what;
    }
}

TEST (SequencerTest, DirectionsWalkTheFirstLengthSteps)
{
    struct Case { int direction, length; std::vector<int> steps; };
    const Case cases[] = {
        { 0, 1, { 1, 1, 1, 1, 1, 1 } },
        { 1, 1, { 1, 1, 1, 1, 1, 1 } },
        { 2, 1, { 1, 1, 1, 1, 1, 1 } },
        { 3, 1, { 1, 1, 1, 1, 1, 1 } },
        { 0, 4, { 1, 2, 3, 4, 1, 2 } },
        { 1, 4, { 4, 3, 2, 1, 4, 3 } },
        { 2, 4, { 1, 2, 3, 4, 3, 2, 1, 2, 3, 4 } },
    };
    for (const auto& c : cases)
    {
        NumberedSequencer seq;
        seq.run.set ("direction", (float) c.direction).set ("length", (float) c.length);
        // Steps start every 6000 samples; stopping half a step before step n + 1 would start lets
        // exactly n starts in.
        seq.run.play (c.steps.size() * stepSamples - stepSamples / 2);
        EXPECT_EQ (seq.stepsPlayed(), c.steps) << "direction " << c.direction << ", length " << c.length;
    }

    // RAND stays within LENGTH.
    NumberedSequencer seq;
    seq.run.set ("direction", 3.0f).set ("length", 5.0f).play (64 * stepSamples);
    for (int step : seq.stepsPlayed())
        EXPECT_TRUE (step >= 1 && step <= 5) << step;
}

TEST (SequencerTest, ResetMidStepMakesTheNextStepStepOne)
{
    struct Case { int direction, length; std::vector<int> steps; };
    const Case cases[] = {
        { 0, 16, { 1, 2, 3, 4, 5, 6, 7, 1, 2 } },
        { 1, 8, { 8, 7, 6, 5, 4, 3, 2, 8, 7 } },   // REV starts again at step LENGTH
    };
    for (const auto& c : cases)
    {
        NumberedSequencer seq;
        // Sample 39000, halfway through step 7.
        const size_t midStep7 = 6 * stepSamples + stepSamples / 2;
        seq.run.set ("direction", (float) c.direction).set ("length", (float) c.length);
        seq.run.patch ("reset", source::gate ({ { midStep7, midStep7 + 48 } }));
        seq.run.play (9 * stepSamples - 100);
        EXPECT_EQ (seq.stepsPlayed(), c.steps) << "direction " << c.direction;
        // The reset does not cut the current step; step 7 plays on, and the next step becomes step
        // 1, or step LENGTH in REV.
        EXPECT_EQ (seq.stepAt (midStep7 + 100), c.steps[6]) << "the step under way plays on";
    }
}

TEST (SequencerTest, RunLowFiresTriggersWithoutGatesAndItsEdgeRestartsTheCount)
{
    NumberedSequencer seq;
    auto& run = seq.run;
    // 15000 is halfway through step 3.
    const size_t runFrom = 2 * stepSamples + 3000;
    run.patch ("run", source::gate ({ { runFrom, 1000000 } }));

    run.play (runFrom);
    // While RUN is low, triggers still fire on every step, but no gate opens and the playing lamp
    // stays off.
    expectNear (risingEdges (run.out ("trig")), { 0, stepSamples, 2 * stepSamples }, 1, "steps while RUN is low");
    EXPECT_EQ (peak (run.out ("gate")), 0.0);
    EXPECT_EQ (run.display (StepDisplay::playing), 0.0f);

    run.play (2 * stepSamples);
    expectNear (risingEdges (run.out ("trig")), { 0, stepSamples, 2 * stepSamples, runFrom, runFrom + stepSamples }, 1,
                "RUN's edge starts step 1 again");
    // RUN's rising edge starts step 1 at that very sample, partway through a step.
    EXPECT_EQ (seq.stepAt (runFrom), 1);
    const auto gates = highSpans (run.out ("gate"));
    ASSERT_FALSE (gates.empty());
    EXPECT_EQ (gates[0].start, runFrom);
    EXPECT_EQ (run.display (StepDisplay::playing), 1.0f);
}

TEST (SequencerTest, PanicRestartsTheOwnCounter)
{
    NumberedSequencer seq;
    seq.run.play (2 * stepSamples + 2000);
    // releaseNotes is called at sample 14000, and the next play call continues the same output, so
    // step 1 fires again at 14000.
    seq.run.module->releaseNotes();
    seq.run.play (stepSamples);
    EXPECT_EQ (seq.stepsPlayed(), std::vector<int> ({ 1, 2, 3, 1 }));
    EXPECT_EQ (risingEdges (seq.run.out ("trig")).back(), 2 * stepSamples + 2000);
}

TEST (SequencerTest, ClockEdgesStepAndGatesFollowTheGateKnob)
{
    const size_t first = 1000, period = 4800;
    for (float gate : { 0.25f, 0.5f, 0.9f })
    {
        NumberedSequencer seq;
        auto& run = seq.run;
        // Swing and rate are set to extreme values so that any effect they had would show in the
        // timing.
        run.set ("gate", gate).set ("swing", 1.0f).set ("rate", 0.0f);   // neither matters with a clock
        // Pulses 48 samples wide come every 4800 samples, starting at sample 1000.
        run.patch ("clock", source::pulses (period, 48, 10.0f, first));
        run.play (first + 4 * period);

        EXPECT_EQ (peak (run.out ("trig"), 0), 10.0) << gate;
        for (size_t i = 0; i < first; ++i)
            ASSERT_TRUE (run.out ("trig")[i] == 0.0f && run.out ("gate")[i] == 0.0f) << "before the first edge, sample " << i;
        EXPECT_EQ (risingEdges (run.out ("trig")), std::vector<size_t> ({ first, first + period, first + 2 * period, first + 3 * period }));
        EXPECT_EQ (seq.stepsPlayed(), std::vector<int> ({ 1, 2, 3, 4 }));

        // The first step is measured against the samples since the cable came, later ones
        // against the spacing of the last two edges.
        const auto gates = highSpans (run.out ("gate"));
        ASSERT_EQ (gates.size(), 4u) << gate;
        // E.g. with GATE 0.5, the first gate lasts about 500 samples, measured from the cable's
        // arrival; later gates last 2400 of the 4800-sample spacing.
        EXPECT_NEAR ((double) gates[0].length, gate * (first + 1), 1.0) << gate;
        for (size_t g = 1; g < gates.size(); ++g)
        {
            EXPECT_EQ (gates[g].start, first + g * period);
            EXPECT_NEAR ((double) gates[g].length, gate * period, 1.0) << gate;
        }
    }
}

TEST (SequencerTest, FullGateTiesOnStepsAndAnOffStepDropsItWhileItsTriggerFires)
{
    NumberedSequencer seq;
    auto& run = seq.run;
    run.set ("gate", 1.0f).set ("gate03", 0.0f);
    // With a full gate, steps 1 and 2 join into one 12000-sample span; step 3 is off, and step 4
    // opens the second span at 18000.
    run.play (5 * stepSamples);

    const auto gates = highSpans (run.out ("gate"));
    ASSERT_EQ (gates.size(), 2u);
    EXPECT_EQ (gates[0].start, 0u);
    EXPECT_NEAR ((double) gates[0].length, 2.0 * stepSamples, 1.0) << "steps 1 and 2 without a gap";
    EXPECT_NEAR ((double) gates[1].start, 3.0 * stepSamples, 1.0) << "step 3 is off";
    EXPECT_EQ (risingEdges (run.out ("trig")).size(), 5u) << "the off step still triggers";
    // The off step leaves the pitch alone, so V/OCT still holds step 2's 1 semitone through it.
    EXPECT_EQ (seq.stepAt (2 * stepSamples + 100), 2) << "V/OCT holds step 2's pitch through the off step";
}
} // namespace
} // namespace vond
