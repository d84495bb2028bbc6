#pragma once
// 2x or 4x oversampling of up to 16 voices at once, in SIMD lanes: the half-band polyphase IIR
// design of juce::dsp::Oversampling at normal quality (two parallel cascades of first-order
// allpasses per 2x stage; a 4x run is two such stages), computed the same way sample for
// sample, so a voice comes out exactly as it would through JUCE's oversampler, with one filter
// state per voice. The latency is not compensated.
//
// Signals are frames (engine/dsp/Lanes.h). Each call runs voices 0..voices-1; the state of the
// voices above stays as it is, so a caller hands over only the voices that sound (and the
// voices below them).

#include "engine/dsp/Lanes.h"

namespace vond
{
class HalfBandOversampler
{
public:
    static constexpr int maxAllpasses = 8;   // per direction of one 2x stage

    // factorExponent 1: 2x; 2: 4x.
    explicit HalfBandOversampler (int factorExponent);

    int factor() const { return 1 << stageCount; }

    // Clears every voice's filter state.
    void reset();

    // n host-rate frames (n <= 32) in, factor * n frames out.
    void up (const float (*in)[maxChannels], int n, int voices, float (*out)[maxChannels]);

    // factor * n frames in, n host-rate frames out.
    void down (const float (*in)[maxChannels], int n, int voices, float (*out)[maxChannels]);

    // One cascade pair of a 2x stage: `direct` allpasses on the even phase, the rest on the odd one.
    struct Path
    {
        float coefficients[maxAllpasses] {};
        int count = 0;
        int direct = 0;
        alignas (64) float state[maxAllpasses][maxChannels] {};   // per allpass, per voice
    };

    struct Stage
    {
        Path upPath, downPath;
        alignas (64) float delay[maxChannels] {};   // the odd phase's last output, per voice (down)
    };

private:
    Stage stages[2];
    int stageCount = 1;
    lanes::Frames<2 * maxBlock> between;   // the 2x signal between the stages of a 4x run
};
} // namespace vond
