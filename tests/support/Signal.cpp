/*
 * Measures test signals held as float vectors: plain statistics over the samples from a start
 * index, gate spans and edges found by a threshold scan, a fundamental from interpolated zero
 * crossings, a single DFT bin, and Hann-windowed magnitude spectra. The centroid, band and
 * inharmonic measures all take their bins from spectrum. Spectrum in turn takes its transforms
 * from one shared cache per FFT order, which a mutex guards so concurrent callers can share it.
 */
#include "support/Signal.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace vond::test
{
double rms (const Signal& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    // A range that starts at or past the end gives 0 instead of dividing by zero.
    return x.size() > from ? std::sqrt (sum / double (x.size() - from)) : 0.0;
}

double peak (const Signal& x, size_t from)
{
    double p = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

double dc (const Signal& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += x[i];
    return x.size() > from ? sum / double (x.size() - from) : 0.0;
}

bool allFinite (const Signal& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

std::vector<size_t> risingEdges (const Signal& x, float threshold)
{
    std::vector<size_t> edges;
    for (const auto& span : highSpans (x, threshold))
        edges.push_back (span.start);
    return edges;
}

std::vector<Span> highSpans (const Signal& x, float threshold)
{
    std::vector<Span> spans;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const bool high = x[i] >= threshold;
        const bool wasHigh = i > 0 && x[i - 1] >= threshold;
        // A span opens on a high sample whose predecessor was low, and sample 0 has no
        // predecessor. With threshold 1, samples 0, 2, 2, 0, 3 give spans {1, 2} and {4, 1}.
        if (high && ! wasHigh)
            spans.push_back ({ i, 0 });
        // spans.back() exists here, since any high sample either opened a span just now or
        // continues one opened earlier.
        if (high)
            ++spans.back().length;
    }
    return spans;
}

double frequency (const Signal& x, double sampleRate, size_t from)
{
    const double mean = dc (x, from);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
    {
        const double a = x[i - 1] - mean, b = x[i] - mean;
        if (a < 0.0 && b >= 0.0)
        {
            // The crossing lies between the two samples, placed by linear interpolation. For a =
            // -0.5, b = 1.5 at i = 10, t = 9 + 0.5 / 2 = 9.25.
            const double t = double (i - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // The first and last crossings enclose crossings - 1 whole periods. Five crossings spanning
    // 400 samples at 48000 Hz give 48000 * 4 / 400 = 480 Hz.
    return sampleRate * double (crossings - 1) / (last - first);
}

namespace
{
// One transform per order, made on first use and kept for the whole run: with FFTW (which JUCE's
// FFT loads when it is installed) a transform is costly to make, and destroying the last one
// unloads the library and loses the memory its planner keeps.
const juce::dsp::FFT& transformOfOrder (int order)
{
    static std::mutex lock;
    // The order indexes these 32 slots directly, and each pointer, once made, stays for the run.
    static std::array<const juce::dsp::FFT*, 32> transforms {};
    const std::lock_guard<std::mutex> hold (lock);
    auto& fft = transforms[(size_t) order];
    if (fft == nullptr)
        fft = new juce::dsp::FFT (order);
    return *fft;
}
} // namespace

std::complex<double> harmonic (const float* cycle, size_t length, int k)
{
    // The phasor turns by one step per sample; it is set afresh every 256 samples, so rounding
    // cannot build up.
    const double step = -6.283185307179586 * (double) k / (double) length;
    const std::complex<double> turn (std::cos (step), std::sin (step));
    std::complex<double> sum, phasor;
    for (size_t n = 0; n < length; ++n)
    {
        if (n % 256 == 0)
            phasor = std::polar (1.0, step * (double) n);
        sum += (double) cycle[n] * phasor;
        phasor *= turn;
    }
    // Scaling by 2 / length makes a unit-amplitude cosine at harmonic k come out with magnitude 1.
    return 2.0 * sum / (double) length;
}

std::vector<double> spectrum (const Signal& x, int order, size_t from)
{
    const int n = 1 << order;
    const auto& fft = transformOfOrder (order);
    // The frequency-only transform works in place over 2n floats. Samples past the end of the
    // signal stay zero.
    std::vector<float> buffer ((size_t) n * 2, 0.0f);
    for (int i = 0; i < n && from + (size_t) i < x.size(); ++i)
    {
        // The Hann weight is zero at both ends of the frame and 1 in its middle.
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
        buffer[(size_t) i] = float (x[from + (size_t) i] * w);
    }
    fft.performFrequencyOnlyForwardTransform (buffer.data(), true);
    // Only bins 0 to n/2 - 1 are kept, the ones below Nyquist.
    return std::vector<double> (buffer.begin(), buffer.begin() + n / 2);
}

double spectralCentroid (const Signal& x, double sampleRate, int order, size_t from)
{
    const auto mags = spectrum (x, order, from);
    // Each bin is sampleRate / 2^order wide, about 1.46 Hz for 48000 Hz at order 15.
    const double binHz = sampleRate / (double) (size_t { 1 } << order);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < mags.size(); ++k)
    {
        weighted += mags[k] * mags[k] * (double) k * binHz;
        total += mags[k] * mags[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

double bandLevelDb (const Signal& x, double sampleRate, double lo, double hi, int order, size_t from)
{
    const auto mags = spectrum (x, order, from);
    const double binHz = sampleRate / double (1 << order);
    // The 1e-30 floors keep the ratio and the log finite. Silence gives 0 dB, and a band with
    // nothing in it gives a very low level.
    double all = 1e-30, band = 1e-30;
    for (size_t k = 1; k < mags.size(); ++k)
    {
        all = std::max (all, mags[k]);
        const double f = double (k) * binHz;
        if (f >= lo && f <= hi)
            band = std::max (band, mags[k]);
    }
    return 20.0 * std::log10 (band / all);
}

double bandPowerDb (const Signal& x, double sampleRate, double lo, double hi, int order, size_t from)
{
    const size_t n = (size_t) 1 << order;
    const double binHz = sampleRate / double (n);
    double sum = 1e-30;
    size_t count = 0;
    // Frames hop by half their length. With no full frame after from, count stays 0 and the result
    // is 10 log10 (1e-30) = -300 dB.
    for (size_t at = from; at + n <= x.size(); at += n / 2)
    {
        const auto mags = spectrum (x, order, at);
        for (size_t k = 1; k < mags.size(); ++k)
        {
            const double f = double (k) * binHz;
            if (f >= lo && f <= hi)
            {
                sum += mags[k] * mags[k];
                ++count;
            }
        }
    }
    return 10.0 * std::log10 (sum / double (std::max<size_t> (count, 1)));
}

double inharmonicDb (const Signal& x, double sampleRate, double f0, double guardHz, int order, size_t from)
{
    const auto mags = spectrum (x, order, from);
    const double binHz = sampleRate / double (1 << order);
    double total = 1e-30, outside = 1e-30;
    for (size_t k = 1; k < mags.size(); ++k)
    {
        const double f = double (k) * binHz;
        const double e = mags[k] * mags[k];
        total += e;
        const double nearest = std::round (f / f0) * f0;   // k = 0: DC leaking through the window is no alias
        // With f0 = 440 Hz, a bin at 890 Hz is 10 Hz from 880 Hz. That is within the default 40 Hz
        // guard, so it counts as harmonic.
        if (std::abs (f - nearest) > guardHz)
            outside += e;
    }
    return 10.0 * std::log10 (outside / total);
}
} // namespace vond::test
