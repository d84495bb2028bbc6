#pragma once
// DRIVE's 8x oversampler for two channels: the three half-band FIR stages that
// juce::dsp::Oversampling builds for filterHalfBandFIREquiripple at maximum quality, with its
// whole-sample latency (the same fractional Thiran delay at the base rate). Each output sums its
// taps in the library's order, so the signal is the library's to the bit; but the taps run over
// a whole block at a time from a history kept per stage, where the library shifts its state per
// sample, so the loops run in vector registers at a fraction of the cost.

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace vond
{
class FirOversampler
{
public:
    static constexpr int channels = 2;
    static constexpr int stageCount = 3;
    static constexpr int factor = 1 << stageCount;

    FirOversampler();   // designs the filters

    // Sizes everything for blocks of up to maxBlockSize base-rate samples and clears it.
    void prepare (int maxBlockSize);
    void reset();

    // The delay from input to output in base-rate samples (a whole number, as the library's).
    float latencySamples() const { return latency; }

    // n base-rate samples per channel (at most the prepared size) up to 8n, which the caller
    // may change in place through upsampled() before bringing them back down into `out`.
    void up (const float* const* in, int n);
    float* upsampled (int channel) { return stages[stageCount - 1].output[(size_t) channel].data(); }
    void down (float* const* out, int n);

private:
    // One half-band FIR: taps at even indices 2j (j < taps.size()), the centre tap at `half`,
    // zeros elsewhere; `half` is odd.
    struct HalfBand
    {
        std::vector<float> taps;
        float centre = 0.0f;
        int half = 1;
        int order() const { return 2 * half; }
    };

    struct Stage
    {
        HalfBand upFilter, downFilter;
        std::vector<float> upHistory[channels];   // twice the input: `half` old samples, then the block
        std::vector<float> evenHistory[channels];   // even high-rate samples: `half` old, then the block
        std::vector<float> oddHistory[channels];    // odd ones: (half + 1) / 2 old, then the block
        std::vector<float> output[channels];        // the high-rate signal of this stage
    };

    static HalfBand design (float transitionWidth, float stopbandDb);
    static void sumTaps (const HalfBand& f, const float* history, float* sums, int n);
    static void upStage (Stage& s, const float* in, int n, int channel, float* sums);
    static void downStage (Stage& s, const float* in, float* out, int n, int channel, float* sums);

    Stage stages[stageCount];
    std::vector<float> sums;   // one block's outputs as their taps add up
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> fraction { 8 };
    float fractionalDelay = 0.0f;
    float latency = 0.0f;
};
} // namespace vond
