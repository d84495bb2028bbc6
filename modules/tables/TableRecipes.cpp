#include "modules/tables/TableRecipes.h"
#include "modules/tables/BuiltInTables.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace vond
{
namespace
{
using Spectrum = Wavetable::Spectrum;
using Complex = std::complex<float>;

constexpr int harmonics = 1024;   // entries of every recipe's spectrum
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;

float frac (float x) { return x - std::floor (x); }

// A pulse of height 2, high for the first `width` of the cycle, without DC: a falling sawtooth
// minus the same sawtooth delayed by `width`.
Spectrum pulseSpectrum (float width)
{
    Spectrum s (harmonics);
    for (int k = 1; k <= harmonics; ++k)
    {
        const float d = -2.0f / ((float) k * pi);
        const float phi = ((float) k * twoPi) * width;
        s[(size_t) k - 1] = { -std::sin (phi) * d, (1.0f - std::cos (phi)) * d };
    }
    return s;
}

// Frame j of `frames` crossfades through the key spectra (or formant rows) evenly: the index of
// the key at or before it and how far it is towards the next.
std::pair<int, float> keyAndFraction (int frame, int frames, int keys)
{
    const float pos = (float) frame / (float) (frames - 1) * (float) (keys - 1);
    const int i = std::min ((int) pos, keys - 2);
    return { i, pos - (float) i };
}

std::vector<Spectrum> basic()
{
    Spectrum sine (harmonics), triangle (harmonics), saw (harmonics);
    sine[0] = { 0.0f, -1.0f };
    for (int k = 1; k <= 1023; k += 2)
    {
        // Starting at 0 and rising: alternate signs of the sine series.
        const float a = 8.0f / ((float) (k * k) * 9.869605f);
        triangle[(size_t) k - 1] = { 0.0f, (k - 1) % 4 == 0 ? -a : a };
    }
    for (int k = 1; k <= harmonics; ++k)
        saw[(size_t) k - 1] = { 0.0f, -2.0f / ((float) k * pi) };
    const Spectrum keys[] { sine, triangle, saw, pulseSpectrum (0.5f) };

    std::vector<Spectrum> frames (64, Spectrum (harmonics));
    for (int j = 0; j < 64; ++j)
    {
        const auto [i, f] = keyAndFraction (j, 64, 4);
        for (size_t k = 0; k < (size_t) harmonics; ++k)
        {
            const Complex a = keys[i][k], b = keys[i + 1][k];
            frames[(size_t) j][k] = { a.real() * (1.0f - f) + b.real() * f, a.imag() * (1.0f - f) + b.imag() * f };
        }
    }
    return frames;
}

std::vector<Spectrum> pwm()
{
    std::vector<Spectrum> frames;
    for (int j = 0; j < 64; ++j)
        frames.push_back (pulseSpectrum (((float) j * -0.47f) / 63.0f + 0.5f));   // width 0.5 down to 0.03
    return frames;
}

std::vector<Spectrum> harmonicSeries()
{
    std::vector<Spectrum> frames (32, Spectrum (harmonics));
    for (int t = 0; t < 32; ++t)
        for (int k = 1; k <= t + 1; ++k)
            frames[(size_t) t][(size_t) k - 1] = { 0.0f, -1.0f / std::sqrt ((float) k) };
    return frames;
}

// A 130 Hz voice through three formants moving across five vowels.
std::vector<Spectrum> vocal()
{
    constexpr float vowels[5][3] { { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 },
                                   { 570, 840, 2410 },  { 300, 870, 2240 } };
    const auto bump = [] (float x, float centre, float width) { const float z = (x - centre) / width; return std::exp (-(z * z)); };

    std::vector<Spectrum> frames (64, Spectrum (harmonics));
    for (int j = 0; j < 64; ++j)
    {
        const auto [i, f] = keyAndFraction (j, 64, 5);
        float formant[3];
        for (int n = 0; n < 3; ++n)
            formant[n] = vowels[i][n] * (1.0f - f) + vowels[i + 1][n] * f;

        for (int k = 1; k <= 200; ++k)
        {
            const float x = 130.0f * (float) k;
            const float a = 0.04f / (float) k + bump (x, formant[0], 80.0f) + 0.6f * bump (x, formant[1], 120.0f)
                            + 0.3f * bump (x, formant[2], 160.0f);
            frames[(size_t) j][(size_t) k - 1] = { 0.0f, -a };
        }
    }
    return frames;
}

// A falling sawtooth through a resonant low-pass whose peak sweeps from harmonic 2 to 48.
std::vector<Spectrum> reso()
{
    std::vector<Spectrum> frames (64, Spectrum (harmonics));
    for (int j = 0; j < 64; ++j)
    {
        const float c = 2.0f * std::pow (24.0f, (float) j / 63.0f);
        for (int k = 1; k <= harmonics; ++k)
        {
            const float kf = (float) k;
            const float envelope = kf <= c ? 1.0f : std::exp (-(kf - c) / (0.35f * c));
            const float z = (kf - c) / (0.12f * c + 0.8f);
            const float resonance = std::exp (-(z * z));
            frames[(size_t) j][(size_t) k - 1] = { 0.0f, (-2.0f / (kf * pi)) * envelope * (1.0f + 6.0f * resonance) };
        }
    }
    return frames;
}

// The fundamental plus ten random partials per frame, from a fixed seed: the same every run.
std::vector<Spectrum> spectral()
{
    juce::Random random (2026);
    std::vector<Spectrum> frames (32, Spectrum (harmonics));
    for (auto& frame : frames)
    {
        frame[0] = { 0.0f, -0.6f };
        for (int n = 0; n < 10; ++n)
        {
            const int h = 2 + random.nextInt (62);
            const float amp = 0.2f + 0.6f * random.nextFloat();
            const float r = random.nextFloat();
            const float phase = (r + r) * pi;
            frame[(size_t) h - 1] += Complex (amp * std::cos (phase), amp * std::sin (phase));
        }
    }
    return frames;
}

// A falling sawtooth restarted 1 to 6 times per cycle: a hard-synced saw sweeping its ratio.
float syncedSaw (float t, float p) { return 1.0f - 2.0f * frac ((5.0f * p + 1.0f) * t); }

// Phase modulation by the second harmonic, index 0 to 6.
float phaseModulated (float t, float p) { return std::sin (std::sin (12.566371f * t) * (6.0f * p) + t * 6.2831855f); }
// The oscillators' rising sawtooth, 2 * phase - 1 (not normalised).
std::vector<Spectrum> rampSpectrum()
{
    Spectrum spectrum (harmonics);
    for (int k = 1; k <= harmonics; ++k)
        spectrum[(size_t) k - 1] = { 0.0f, 2.0f / ((float) k * pi) };
    return { spectrum };
}

// The oscillators' triangle, +1 at phase 0 and -1 at phase 0.5 (not normalised).
std::vector<Spectrum> triangleSpectrum()
{
    Spectrum spectrum (harmonics);
    for (int k = 1; k <= 1023; k += 2)
        spectrum[(size_t) k - 1] = { 8.0f / ((float) (k * k) * 9.869605f), 0.0f };
    return { spectrum };
}
} // namespace

std::unique_ptr<Wavetable> computeBuiltInTable (int index)
{
    const juce::String name = builtInTables::entries[index].name;
    switch (index)
    {
        case 0: return Wavetable::fromSpectra (name, basic(), true);
        case 1: return Wavetable::fromSpectra (name, pwm(), true);
        case 2: return Wavetable::fromSpectra (name, harmonicSeries(), true);
        case 3: return Wavetable::fromSpectra (name, vocal(), true);
        case 4: return Wavetable::fromFrames (name, timeDomain (64, syncedSaw));
        case 5: return Wavetable::fromFrames (name, timeDomain (64, phaseModulated));
        case 6: return Wavetable::fromSpectra (name, reso(), true);
        case 7: return Wavetable::fromSpectra (name, spectral(), true);
        case builtInTables::ramp: return Wavetable::fromSpectra (name, rampSpectrum(), false);
        default: return Wavetable::fromSpectra (name, triangleSpectrum(), false);
    }
}

std::vector<std::vector<float>> timeDomain (int frames, const std::function<float (float, float)>& f)
{
    std::vector<std::vector<float>> result ((size_t) std::max (frames, 0), std::vector<float> (Wavetable::previewSize));
    for (int n = 0; n < frames; ++n)
    {
        const float position = frames > 1 ? (float) n / (float) (frames - 1) : 0.0f;
        for (int i = 0; i < Wavetable::previewSize; ++i)
            result[(size_t) n][(size_t) i] = f ((float) i * 0.00048828125f, position);
    }
    return result;
}
} // namespace vond
