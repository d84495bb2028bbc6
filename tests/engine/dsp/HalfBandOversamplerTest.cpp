#include "engine/dsp/HalfBandOversampler.h"
#include "engine/dsp/RandomBits.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <memory>

namespace vond
{
namespace
{
// Voice for voice, the lanes oversampler gives what JUCE's half-band polyphase IIR oversampler
// gives a single channel, to the bit, at 2x and 4x, while the number of voices handed over
// changes from block to block: a voice not handed over keeps its state, as an oversampler of
// its own that is not called would.
TEST (HalfBandOversamplerTest, MatchesJuceOversamplingVoiceForVoice)
{
    using JuceOversampler = juce::dsp::Oversampling<float>;
    const int voiceCounts[] = { 16, 1, 5, 16, 3, 0, 9, 16, 2, 13 };
    const int lengths[] = { 32, 32, 7, 32, 1, 32, 19, 32, 32, 4 };

    for (const int exponent : { 1, 2 })
    {
        std::unique_ptr<JuceOversampler> juce[maxChannels];
        for (auto& o : juce)
        {
            o = std::make_unique<JuceOversampler> (1, (size_t) exponent, JuceOversampler::filterHalfBandPolyphaseIIR, false, false);
            o->initProcessing ((size_t) maxBlock);
        }
        HalfBandOversampler lanes (exponent);
        const int factor = 1 << exponent;
        ASSERT_EQ (lanes.factor(), factor);

        int64_t seed = 7;
        for (int block = 0; block < 40; ++block)
        {
            const int voices = voiceCounts[block % 10];
            const int n = lengths[block % 10];

            float rows[maxChannels][maxBlock];
            const float* inRows[maxChannels];
            for (int v = 0; v < maxChannels; ++v)
            {
                for (int i = 0; i < maxBlock; ++i)
                    rows[v][i] = nextRandomFloat (seed) * 2.0f - 1.0f + (i % 9 == 0 ? 3.0f : 0.0f);
                inRows[v] = rows[v];
            }
            lanes::Frames<maxBlock> in;
            lanes::rowsToFrames (inRows, voices, n, in.at);
            lanes::Frames<4 * maxBlock> up;
            lanes.up (in.at, n, voices, up.at);

            lanes::Frames<maxBlock> down;
            float outRows[maxChannels][maxBlock];
            for (int v = 0; v < voices; ++v)
            {
                // Up: the same host-rate input on both.
                auto juceUp = juce[v]->processSamplesUp (juce::dsp::AudioBlock<const float> (inRows + v, 1, (size_t) n));
                for (int k = 0; k < factor * n; ++k)
                    ASSERT_EQ (up.at[k][v], juceUp.getSample (0, k)) << "up, block " << block << " voice " << v << " sample " << k;

                // Down: a different oversampled signal (a filter's output) on both.
                for (int k = 0; k < factor * n; ++k)
                {
                    const float y = 0.5f * up.at[k][v] + 0.25f * (nextRandomFloat (seed) - 0.5f);
                    up.at[k][v] = y;
                    juceUp.setSample (0, k, y);
                }
                float* outRow = outRows[v];
                juce::dsp::AudioBlock<float> juceOut (&outRow, 1, (size_t) n);
                juce[v]->processSamplesDown (juceOut);
            }
            lanes.down (up.at, n, voices, down.at);
            for (int v = 0; v < voices; ++v)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (down.at[i][v], outRows[v][i]) << "down, block " << block << " voice " << v << " sample " << i;
        }

        // After a reset every voice starts again from silence.
        lanes.reset();
        lanes::Frames<maxBlock> in {}, down {};
        lanes::Frames<4 * maxBlock> up {};
        lanes.up (in.at, maxBlock, maxChannels, up.at);
        lanes.down (up.at, maxBlock, maxChannels, down.at);
        for (int i = 0; i < maxBlock; ++i)
            for (int v = 0; v < maxChannels; ++v)
                EXPECT_EQ (down.at[i][v], 0.0f);
    }
}
} // namespace
} // namespace vond
