// The VCF's lane runs give every voice exactly what the per-voice steps give it (same operations
// in the same order): each model and slope, with drive, the switch fade's gain, and voices that
// do not sound.

#include "engine/dsp/RandomBits.h"
#include "modules/voice/VcfLanes.h"
#include "modules/voice/VcfModels.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
// Selects the model, slope and drive setting that one pass sends through both the lane code and
// the per-voice code.
struct LaneCase
{
    int model;   // 0 LADDER, 1 ACID, 2 SVF
    bool slope24;
    bool drive;
};

TEST (VcfLanesTest, EveryVoiceGetsWhatThePerVoiceStepGivesIt)
{
    // There are n host samples, each oversampled factor times, so the input and outputs hold 2n
    // frames at 96 kHz.
    constexpr int n = maxBlock, factor = 2;
    constexpr double rate = factor * 48000.0;
    const uint32_t sounding = 0xbeefu & 0x7fffu;   // voice 15 is left out, and a few others

    for (const auto& c : { LaneCase { 0, false, false }, LaneCase { 0, true, true }, LaneCase { 1, false, true },
                           LaneCase { 1, true, false }, LaneCase { 2, false, false }, LaneCase { 2, true, true } })
    {
        int64_t seed = 11;
        lanes::Frames<maxBlock> cutoff, resonance;
        lanes::Frames<factor * maxBlock> input, out[3];
        float driveGain[maxBlock], driveComp[maxBlock], gain[maxBlock];
        for (int j = 0; j < n; ++j)
        {
            // Drive gain ramps linearly up from 1 across the block, and driveComp divides by
            // padeTanh of it, the same way the per-voice step below applies them.
            driveGain[j] = 1.0f + 15.0f * 0.3f * (float) j / n;
            driveComp[j] = 1.0f / padeTanh (driveGain[j]);
            // Output gain ramps from 2.5 towards 5 across the block, so a gain applied at the
            // wrong host sample shows in the comparison.
            gain[j] = 5.0f * (0.5f + 0.5f * (float) j / n);
            for (int v = 0; v < maxChannels; ++v)
            {
                // Cutoffs held for a few samples, then moved: both coefficient paths run.
                cutoff.at[j][v] = 100.0f * (float) (v + 1) * (1.0f + (float) (j / 8));
                // Resonance steps through 0, 0.25, 0.5, 0.75 and 1 every 8 samples, offset per
                // voice.
                resonance.at[j][v] = (float) ((v + j / 8) % 5) * 0.25f;
            }
        }
        // The fixed seed of 11 gives every case and every run the same input.
        for (auto& frame : input.at)
            for (auto& x : frame)
                x = 10.0f * nextRandomFloat (seed) - 5.0f;

        vcf::LaneRun run;
        run.hostSamples = n;
        run.factor = factor;
        run.voices = maxChannels;
        run.sounding = sounding;
        run.oversampledRate = rate;
        // A null driveGain tells the lane run to skip the saturation; the per-voice path skips it
        // too through c.drive.
        run.driveGain = c.drive ? driveGain : nullptr;
        run.driveComp = driveComp;
        run.outputGain = gain;
        run.cutoffHz = cutoff.at;
        run.resonance = resonance.at;
        run.input = input.at;
        for (int o = 0; o < 3; ++o)
            run.output[o] = out[o].at;

        // Memories that are not zero, so that the voices that do not sound show whether theirs move.
        vcf::LadderLanes ladderLanes;
        vcf::SvfLanes svfLanes;
        vcf::PolyLadder ladder;
        float svfState[maxChannels][8];
        for (int v = 0; v < maxChannels; ++v)
        {
            for (int s = 0; s < 4; ++s)
                ladderLanes.stages[s][v] = ladder.stages[v][s] = 0.1f * (float) (s - v % 3);
            ladderLanes.feedbackLowpass[v] = ladder.feedbackLowpass[v] = 0.05f * (float) v;
            for (int s = 0; s < 8; ++s)
                svfLanes.state[s][v] = svfState[v][s] = 0.02f * (float) (s + v);
        }

        // Only ACID uses the feedback lowpass gain; the other models pass 0.
        const float gf = c.model == 1 ? vcf::acidFeedbackLowpassGain (rate) : 0.0f;
        if (c.model == 2)
            vcf::runSvf (run, svfLanes, c.slope24);
        else
            vcf::runLadder (run, ladderLanes, c.model == 1, c.slope24, gf);

        for (int v = 0; v < maxChannels; ++v)
        {
            const bool sounds = (sounding >> v) & 1u;
            for (int j = 0; j < n; ++j)
            {
                // Coefficients are recomputed once per host sample j and shared by its factor
                // oversampled samples k, because the cutoff and resonance frames run at host rate.
                const float g = vcf::prewarpedGain (cutoff.at[j][v], rate);
                const float r = resonance.at[j][v];
                const auto coefficients = c.model == 1 ? vcf::PolyLadder::acidCoefficients (g, r, gf)
                                                       : vcf::PolyLadder::ladderCoefficients (g, r);
                // The fresh Svf made for each j carries only coefficients; the memory lives in
                // svfState[v], which persists across samples.
                vcf::Svf svf;
                svf.setCoefficients (g, vcf::svfQ (r));
                for (int k = j * factor; k < (j + 1) * factor; ++k)
                {
                    // Results stay zero for voices outside sounding, so their outputs must be
                    // exactly 0.
                    vcf::Results results {};
                    if (sounds)
                    {
                        float x = input.at[k][v] * 0.2f;
                        if (c.drive)
                            x = padeTanh (x * driveGain[j]) * driveComp[j];
                        if (c.model == 2)
                            c.slope24 ? svf.process24 (svfState[v], x, results) : svf.process12 (svfState[v], x, results);
                        else
                            ladder.process (v, x, coefficients, c.slope24, results);
                    }
                    // Exact equality is expected because both paths run the same operations in the
                    // same order.
                    for (int o = 0; o < 3; ++o)
                        ASSERT_EQ (out[o].at[k][v], sounds ? results[(size_t) o] * gain[j] : 0.0f)
                            << "model " << c.model << " voice " << v << " sample " << k << " output " << o;
                }
            }

            // Voices that do not sound must keep their seeded memories in both layouts, and the
            // model that did not run keeps its seeds too, so all three comparisons hold in every
            // case.
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ (ladderLanes.stages[s][v], ladder.stages[v][s]);
            EXPECT_EQ (ladderLanes.feedbackLowpass[v], ladder.feedbackLowpass[v]);
            for (int s = 0; s < 8; ++s)
                EXPECT_EQ (svfLanes.state[s][v], svfState[v][s]);
        }
    }
}
} // namespace
} // namespace vond
