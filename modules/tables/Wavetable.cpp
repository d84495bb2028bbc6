#include "modules/tables/Wavetable.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace vond
{
namespace
{
using Complex = std::complex<float>;

// The highest harmonic a level keeps: half its bandwidth per level, below its own Nyquist, and
// never the 1024th (level 0 has room for 2047 but stops at 1023).
int highestHarmonic (int level)
{
    return std::min ({ 1024 >> level, Wavetable::levelSize (level) / 2 - 1, 1023 });
}

// Per FFT order, the gain that turns a harmonic of spectrum value (1, 0) into a cosine of
// amplitude 1, whatever scaling the FFT engine applies; 0 until measured. Several processors
// may build tables at the same time, so the entries are atomic; racing builders measure and
// store the same value.
std::array<std::atomic<float>, 16> inverseGains {};

float inverseGain (int order)
{
    auto& entry = inverseGains[(size_t) order];
    if (const float known = entry.load (std::memory_order_relaxed); known > 0.0f)
        return known;

    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<Complex> in ((size_t) size), out ((size_t) size);
    in[1] = in[(size_t) size - 1] = { 0.5f, 0.0f };
    fft.perform (in.data(), out.data(), true);
    const float x = std::abs (out[0].real());
    const float gain = x > 1e-9f ? 1.0f / x : 1e9f;
    entry.store (gain, std::memory_order_relaxed);
    return gain;
}

// The gain that turns a 2048-sample cosine of amplitude 1 into harmonic 1 of magnitude 1.
float forwardGain()
{
    static const float gain = []
    {
        juce::dsp::FFT fft (11);
        std::vector<Complex> in (2048), out (2048);
        for (int n = 0; n < 2048; ++n)
            in[(size_t) n] = { std::cos ((float) n * 6.2831855f * 0.00048828125f), 0.0f };
        fft.perform (in.data(), out.data(), false);
        const float x = std::abs (out[1]);
        return x > 1e-9f ? 1.0f / x : 1e9f;
    }();
    return gain;
}
} // namespace

std::unique_ptr<Wavetable> Wavetable::fromSpectra (const juce::String& name, const std::vector<Spectrum>& spectra,
                                                   bool normalise)
{
    auto table = std::make_unique<Wavetable>();
    table->name = name;
    table->frames = juce::jlimit (1, maxFrames, (int) spectra.size());
    const auto frames = (size_t) table->frames;

    size_t offset = 0;
    for (int level = 0; level < levels; ++level)
    {
        table->mipOffset[(size_t) level] = offset;
        offset += frames * (size_t) levelSize (level);
    }
    table->data.assign (frames * samplesPerFrame, 0.0f);

    for (int level = 0; level < levels; ++level)
    {
        const int size = levelSize (level);
        const int order = 12 - std::min (level, 4);
        const int highest = highestHarmonic (level);
        const float gain = inverseGain (order);
        juce::dsp::FFT fft (order);
        std::vector<Complex> in ((size_t) size), out ((size_t) size);

        // A frame with no spectrum (none were given) stays silent.
        for (size_t n = 0; n < frames; ++n)
        {
            std::fill (in.begin(), in.end(), Complex {});
            if (n < spectra.size())
            {
                const auto& spectrum = spectra[n];
                const int count = std::min (highest, (int) spectrum.size());
                for (int k = 1; k <= count; ++k)
                {
                    const Complex half = 0.5f * spectrum[(size_t) k - 1];
                    in[(size_t) k] = half;
                    in[(size_t) (size - k)] = std::conj (half);
                }
            }
            fft.perform (in.data(), out.data(), true);

            float* cycle = table->data.data() + table->mipOffset[(size_t) level] + n * (size_t) size;
            for (int i = 0; i < size; ++i)
                cycle[i] = gain * out[(size_t) i].real();
        }
    }

    if (normalise)
    {
        // One divisor for all frames keeps their relative loudness.
        float peak = 0.0f;
        for (size_t i = 0; i < frames * 4096; ++i)
            peak = std::max (peak, std::abs (table->data[i]));
        if (peak > 0.0f)
            for (auto& x : table->data)
                x /= peak;
    }

    // Level 0 holds nothing above harmonic 1023, so every other sample is a fold-free preview.
    table->preview.resize (frames * previewSize);
    for (size_t n = 0; n < frames; ++n)
        for (size_t j = 0; j < previewSize; ++j)
            table->preview[n * previewSize + j] = table->data[n * 4096 + 2 * j];

    return table;
}

std::unique_ptr<Wavetable> Wavetable::fromFrames (const juce::String& name, const std::vector<std::vector<float>>& frames)
{
    juce::dsp::FFT fft (11);
    std::vector<Complex> in (2048), out (2048);
    const float gain = forwardGain();

    // Frames beyond the 256th would be dropped by fromSpectra anyway.
    const size_t count = std::min (frames.size(), (size_t) maxFrames);
    std::vector<Spectrum> spectra (count, Spectrum (1024));
    for (size_t f = 0; f < count; ++f)
    {
        const auto& frame = frames[f];
        const size_t used = std::min (frame.size(), (size_t) 2048);
        for (size_t i = 0; i < 2048; ++i)
            in[i] = { i < used ? frame[i] : 0.0f, 0.0f };
        fft.perform (in.data(), out.data(), false);

        // Bin 0 (DC) and bin 1024 (the 1024-cycle component) are dropped.
        for (size_t k = 1; k < 1024; ++k)
            spectra[f][k - 1] = gain * out[k];
    }
    return fromSpectra (name, spectra, true);
}

namespace bandlimited
{
const Wavetable& ramp()
{
    static const std::unique_ptr<Wavetable> table = []
    {
        Wavetable::Spectrum spectrum (1024);
        for (int k = 1; k <= 1024; ++k)
            spectrum[(size_t) k - 1] = { 0.0f, 2.0f / ((float) k * 3.1415927f) };
        return Wavetable::fromSpectra ("ramp", { spectrum }, false);
    }();
    return *table;
}

const Wavetable& triangle()
{
    static const std::unique_ptr<Wavetable> table = []
    {
        Wavetable::Spectrum spectrum (1024);
        for (int k = 1; k <= 1023; k += 2)
            spectrum[(size_t) k - 1] = { 8.0f / ((float) (k * k) * 9.869605f), 0.0f };
        return Wavetable::fromSpectra ("triangle", { spectrum }, false);
    }();
    return *table;
}
} // namespace bandlimited
} // namespace vond
