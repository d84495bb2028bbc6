#include "modules/tables/Wavetable.h"

#include <juce_dsp/juce_dsp.h>

namespace vond
{
namespace
{
// The highest harmonic a level keeps: half its bandwidth per level, below its own Nyquist, and
// never the 1024th (level 0 has room for 2047 but stops at 1023).
int highestHarmonic (int level)
{
    return std::min ({ 1024 >> level, Wavetable::levelSize (level) / 2 - 1, 1023 });
}

constexpr int minOrder = 8, maxOrder = 12;   // 256 to 4096 points

// One transform per size, made on first use and shared by every builder on every thread. With
// FFTW a plan is costly to make and free to run again, and running one is thread-safe; JUCE's own
// transform locks each run. Never destroyed: the last transform to go would unload FFTW before
// exit and orphan the memory it keeps for its planner.
template <int order>
const juce::dsp::FFT& transformOfOrder()
{
    static const auto* const fft = new juce::dsp::FFT (order);
    return *fft;
}

const juce::dsp::FFT& transform (int order)
{
    switch (order)
    {
        case 8: return transformOfOrder<8>();
        case 9: return transformOfOrder<9>();
        case 10: return transformOfOrder<10>();
        case 11: return transformOfOrder<11>();
        default: return transformOfOrder<12>();
    }
}

// A real-only transform's work space: N samples, or the N / 2 + 1 bins (re, im) that make them,
// and the N more floats JUCE's own engine works in.
using Workspace = std::vector<float>;

// The gain that turns a harmonic of bin value (0.5, 0) into a cosine of amplitude 1, whatever
// scaling the engine applies (a power of two: applying it changes no bit of the result).
float inverseGain (int order)
{
    static const std::array<float, maxOrder + 1> gains = []
    {
        std::array<float, maxOrder + 1> result {};
        for (int o = minOrder; o <= maxOrder; ++o)
        {
            Workspace work ((size_t) 2 << o);
            work[2] = 0.5f;
            transform (o).performRealOnlyInverseTransform (work.data());
            const float x = std::abs (work[0]);
            result[(size_t) o] = x > 1e-9f ? 1.0f / x : 1e9f;
        }
        return result;
    }();
    return gains[(size_t) order];
}

// The gain that turns a 2048-sample cosine of amplitude 1 into harmonic 1 of magnitude 1.
float forwardGain()
{
    static const float gain = []
    {
        Workspace work (4096);
        for (int n = 0; n < 2048; ++n)
            work[(size_t) n] = std::cos ((float) n * 6.2831855f * 0.00048828125f);
        transform (11).performRealOnlyForwardTransform (work.data(), true);
        const float x = std::hypot (work[2], work[3]);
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
    table->data.resize (frames * samplesPerFrame);

    Workspace work ((size_t) 2 * levelSize (0));
    for (int level = 0; level < levels; ++level)
    {
        const int size = levelSize (level);
        const int order = 12 - std::min (level, 4);
        const int highest = highestHarmonic (level);
        const float gain = inverseGain (order);
        const auto& fft = transform (order);

        for (size_t n = 0; n < frames; ++n)
        {
            // Bins 1 to the level's highest harmonic hold half of each harmonic (the engine adds
            // its mirror image); bin 0 (DC) and the rest stay 0. A frame with no spectrum (none
            // were given) stays silent.
            std::fill (work.begin(), work.begin() + size + 2, 0.0f);
            if (n < spectra.size())
            {
                const auto& spectrum = spectra[n];
                const int count = std::min (highest, (int) spectrum.size());
                for (int k = 1; k <= count; ++k)
                {
                    work[(size_t) (2 * k)] = 0.5f * spectrum[(size_t) k - 1].real();
                    work[(size_t) (2 * k + 1)] = 0.5f * spectrum[(size_t) k - 1].imag();
                }
            }
            fft.performRealOnlyInverseTransform (work.data());

            float* cycle = table->data.data() + table->mipOffset[(size_t) level] + n * (size_t) size;
            for (int i = 0; i < size; ++i)
                cycle[i] = gain * work[(size_t) i];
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
    const auto& fft = transform (11);
    Workspace work (4096);
    const float gain = forwardGain();

    // Frames beyond the 256th would be dropped by fromSpectra anyway.
    const size_t count = std::min (frames.size(), (size_t) maxFrames);
    std::vector<Spectrum> spectra (count, Spectrum (1024));
    for (size_t f = 0; f < count; ++f)
    {
        const auto& frame = frames[f];
        const size_t used = std::min (frame.size(), (size_t) 2048);
        std::fill (work.begin(), work.end(), 0.0f);
        std::copy (frame.begin(), frame.begin() + (std::ptrdiff_t) used, work.begin());
        fft.performRealOnlyForwardTransform (work.data(), true);

        // Bin 0 (DC) and bin 1024 (the 1024-cycle component) are dropped.
        for (size_t k = 1; k < 1024; ++k)
            spectra[f][k - 1] = gain * std::complex<float> (work[2 * k], work[2 * k + 1]);
    }
    return fromSpectra (name, spectra, true);
}
} // namespace vond
