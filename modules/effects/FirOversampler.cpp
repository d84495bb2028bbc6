#include "modules/effects/FirOversampler.h"

#include <algorithm>
#include <cmath>

namespace vond
{
FirOversampler::FirOversampler()
{
    // The library's maximum-quality settings: the first stage twice as steep, each later stage
    // 10 dB less stop-band attenuation.
    for (int s = 0; s < stageCount; ++s)
    {
        const float steep = s == 0 ? 0.5f : 1.0f;
        stages[s].upFilter = design (0.10f * steep, -90.0f + 10.0f * (float) s);
        stages[s].downFilter = design (0.12f * steep, -75.0f + 10.0f * (float) s);
    }

    // Each stage lags (up order + down order) / 2 samples at its own rate; a Thiran all-pass
    // rounds the sum up to a whole number of base-rate samples, as the library does.
    latency = 0.0f;
    size_t rate = 1;
    for (const auto& s : stages)
    {
        rate *= 2;
        latency += (float) (s.upFilter.order() + s.downFilter.order()) * 0.5f / (float) rate;
    }
    fractionalDelay = 1.0f - (latency - std::floor (latency));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;
    latency += fractionalDelay;
}

FirOversampler::HalfBand FirOversampler::design (float transitionWidth, float stopbandDb)
{
    const auto fir = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const float* h = fir->getRawCoefficients();
    HalfBand b;
    b.half = (int) fir->getFilterOrder() / 2;
    for (int k = 0; k < b.half; k += 2)
        b.taps.push_back (h[k]);
    b.centre = h[b.half];
    return b;
}

void FirOversampler::prepare (int maxBlockSize)
{
    int n = std::max (maxBlockSize, 1);
    for (auto& s : stages)
    {
        for (int c = 0; c < channels; ++c)
        {
            s.upHistory[c].assign ((size_t) (s.upFilter.half + n), 0.0f);
            s.evenHistory[c].assign ((size_t) (s.downFilter.half + n), 0.0f);
            s.oddHistory[c].assign ((size_t) ((s.downFilter.half + 1) / 2 + n), 0.0f);
            s.output[c].assign ((size_t) (2 * n), 0.0f);
        }
        n *= 2;
    }
    sums.assign ((size_t) n, 0.0f);
    fraction.prepare ({ 0.0, (juce::uint32) std::max (maxBlockSize, 1), (juce::uint32) channels });
    fraction.setDelay (fractionalDelay);
    reset();
}

void FirOversampler::reset()
{
    for (auto& s : stages)
        for (int c = 0; c < channels; ++c)
            for (auto* v : { &s.upHistory[c], &s.evenHistory[c], &s.oddHistory[c], &s.output[c] })
                std::fill (v->begin(), v->end(), 0.0f);
    fraction.reset();
}

void FirOversampler::sumTaps (const HalfBand& f, const float* history, float* sums, int n)
{
    // Output t: tap 2j meets the samples half - j and j behind the newest, summed with j rising
    // as the library sums them (the same order gives the same rounding), for the whole block.
    std::fill_n (sums, n, 0.0f);
    for (size_t j = 0; j < f.taps.size(); ++j)
    {
        const float tap = f.taps[j];
        const float* older = history + j;
        const float* newer = history + f.half - j;
        for (int t = 0; t < n; ++t)
            sums[t] += (older[t] + newer[t]) * tap;
    }
}

void FirOversampler::upStage (Stage& s, const float* in, int n, int channel, float* sums)
{
    const auto& f = s.upFilter;
    float* history = s.upHistory[channel].data();
    for (int t = 0; t < n; ++t)
        history[f.half + t] = 2.0f * in[t];   // the zeros stuffed between samples halve the level

    sumTaps (f, history, sums, n);
    float* out = s.output[channel].data();
    const float* centre = history + (f.half + 1) / 2;
    for (int t = 0; t < n; ++t)
    {
        out[2 * t] = sums[t];
        out[2 * t + 1] = centre[t] * f.centre;
    }
    std::copy (history + n, history + n + f.half, history);
}

void FirOversampler::downStage (Stage& s, const float* in, float* out, int n, int channel, float* sums)
{
    const auto& f = s.downFilter;
    const int oddDelay = (f.half + 1) / 2;
    float* even = s.evenHistory[channel].data();
    float* odd = s.oddHistory[channel].data();
    for (int t = 0; t < n; ++t)
    {
        even[f.half + t] = in[2 * t];
        odd[oddDelay + t] = in[2 * t + 1];
    }

    sumTaps (f, even, sums, n);
    for (int t = 0; t < n; ++t)
        out[t] = sums[t] + odd[t] * f.centre;   // the centre tap last, as the library adds it
    std::copy (even + n, even + n + f.half, even);
    std::copy (odd + n, odd + n + oddDelay, odd);
}

void FirOversampler::up (const float* const* in, int n)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* from = in[c];
        int length = n;
        for (auto& s : stages)
        {
            upStage (s, from, length, c, sums.data());
            from = s.output[c].data();
            length *= 2;
        }
    }
}

void FirOversampler::down (float* const* out, int n)
{
    for (int c = 0; c < channels; ++c)
    {
        int length = n << (stageCount - 1);
        for (int s = stageCount - 1; s > 0; --s)
        {
            downStage (stages[s], stages[s].output[c].data(), stages[s - 1].output[c].data(), length, c, sums.data());
            length /= 2;
        }
        downStage (stages[0], stages[0].output[c].data(), out[c], n, c, sums.data());
    }

    if (fractionalDelay > 0.0f)
    {
        juce::dsp::AudioBlock<float> block (out, (size_t) channels, (size_t) n);
        fraction.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}
} // namespace vond
