/*
 * Tests FirOversampler against JUCE's dsp::Oversampling set to 2 channels and 3 stages (8x), with
 * equiripple half-band FIRs. For every block, up(in, n) fills upsampled(c) with 8 x n samples per
 * channel. Those samples may be changed in place, and down(out, n) then filters them back into n
 * samples per channel. The first test drives both with identical random blocks and shaping and
 * compares the up and down samples exactly. The second test checks the step response through the
 * latency.
 */
#include "modules/effects/FirOversampler.h"
#include "engine/Module.h"
#include "engine/dsp/RandomBits.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using Library = juce::dsp::Oversampling<float>;
using test::Signal;

// Both oversamplers side by side on the same noise, in blocks of every length from 1 to 32, with
// a shaper on the 8x signal between up and down: every up-sampled and every output sample equal.
TEST (FirOversamplerTest, MatchesTheLibraryOversamplerToTheBit)
{
    // The trailing flags ask for maximum quality and an integer latency. The latency comparison
    // below relies on the integer latency.
    Library library (2, 3, Library::filterHalfBandFIREquiripple, true, true);
    library.initProcessing ((size_t) maxBlock);
    FirOversampler fast;
    fast.prepare (maxBlock);
    EXPECT_EQ (fast.latencySamples(), library.getLatencyInSamples());
    EXPECT_EQ (fast.latencySamples(), std::round (fast.latencySamples())) << "a whole number of samples";

    // A fixed seed makes the same noise on every run.
    int64_t state = 12345;
    float inLeft[maxBlock], inRight[maxBlock], outLeft[maxBlock], outRight[maxBlock];
    int compared = 0;
    for (int pass = 0; pass < 3; ++pass)
        for (int n = 1; n <= maxBlock; ++n)
        {
            for (int i = 0; i < n; ++i)
            {
                inLeft[i] = 2.0f * nextRandomFloat (state) - 1.0f;
                // In pass 1 the right channel is silent, while the left still gets noise.
                inRight[i] = pass == 1 ? 0.0f : 2.0f * nextRandomFloat (state) - 1.0f;
            }
            const float* in[] = { inLeft, inRight };
            auto up = library.processSamplesUp (juce::dsp::AudioBlock<const float> (in, 2, (size_t) n));
            fast.up (in, n);
            ASSERT_EQ (up.getNumSamples(), (size_t) (8 * n));
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 8 * n; ++j)
                {
                    ASSERT_EQ (fast.upsampled (c)[j], up.getSample (c, j)) << "block " << n << ", channel " << c << ", sample " << j;
                    // Both oversamplers receive the same shaped values, so the down-sampling
                    // filters start from identical input and must agree bit for bit.
                    const float shaped = std::tanh (3.0f * up.getSample (c, j));
                    up.setSample (c, j, shaped);
                    fast.upsampled (c)[j] = shaped;
                }

            float* out[] = { outLeft, outRight };
            juce::dsp::AudioBlock<float> libraryOut (out, 2, (size_t) n);
            library.processSamplesDown (libraryOut);
            // The library's output is saved first, because fast.down writes into the same outLeft
            // and outRight buffers.
            float expectedLeft[maxBlock], expectedRight[maxBlock];
            std::copy_n (outLeft, n, expectedLeft);
            std::copy_n (outRight, n, expectedRight);
            fast.down (out, n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (outLeft[i], expectedLeft[i]) << "block " << n << ", sample " << i;
                ASSERT_EQ (outRight[i], expectedRight[i]) << "block " << n << ", sample " << i;
                ++compared;
            }
        }
    // Block lengths 1 to 32 give 32 x 33 / 2 = 528 samples per pass, times 3 passes.
    EXPECT_EQ (compared, 3 * 528);
}

TEST (FirOversamplerTest, AStepArrivesAfterTheLatencyAtUnityGain)
{
    FirOversampler fast;
    fast.prepare (maxBlock);
    const int lag = (int) fast.latencySamples();
    ASSERT_GT (lag, 0);
    ASSERT_LT (lag, 256);

    // The filters are linear-phase: a step crosses half way at the latency and settles at the
    // input level within the pass-band ripple (the left side +1 V, the right -1 V).
    Signal left, right;
    float l[maxBlock], r[maxBlock];
    for (int block = 0; block < 40; ++block)
    {
        std::fill_n (l, maxBlock, 1.0f);
        std::fill_n (r, maxBlock, -1.0f);
        const float* in[] = { l, r };
        fast.up (in, maxBlock);
        float* out[] = { l, r };
        // down writes back into l and r. Both are refilled with the step levels at the top of
        // every block.
        fast.down (out, maxBlock);
        left.insert (left.end(), l, l + maxBlock);
        right.insert (right.end(), r, r + maxBlock);
    }
    // With linear-phase filters a step crosses half its height at the latency, so the samples on
    // either side of lag fall on opposite sides of 0.5.
    EXPECT_LT (left[(size_t) lag - 1], 0.5f);
    EXPECT_GT (left[(size_t) lag + 1], 0.5f);
    EXPECT_NEAR (left.back(), 1.0f, 0.002f);
    EXPECT_NEAR (right.back(), -1.0f, 0.002f);
}
} // namespace
} // namespace vond
