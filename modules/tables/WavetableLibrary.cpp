#include "modules/tables/WavetableLibrary.h"
#include "modules/tables/TableData.h"

#include <algorithm>
#include <cmath>
#include <set>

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
} // namespace

WavetableLibrary::WavetableLibrary()
{
    const auto addBuiltIn = [this] (const char* name, std::unique_ptr<Wavetable> table)
    {
        names.add (name);
        builtIn.push_back (std::move (table));
    };
    addBuiltIn ("BASIC", Wavetable::fromSpectra ("BASIC", basic(), true));
    addBuiltIn ("PWM", Wavetable::fromSpectra ("PWM", pwm(), true));
    addBuiltIn ("HARMONICS", Wavetable::fromSpectra ("HARMONICS", harmonicSeries(), true));
    addBuiltIn ("VOCAL", Wavetable::fromSpectra ("VOCAL", vocal(), true));
    addBuiltIn ("SYNC", Wavetable::fromFrames ("SYNC", timeDomain (64, syncedSaw)));
    addBuiltIn ("FM", Wavetable::fromFrames ("FM", timeDomain (64, phaseModulated)));
    addBuiltIn ("RESO", Wavetable::fromSpectra ("RESO", reso(), true));
    addBuiltIn ("SPECTRAL", Wavetable::fromSpectra ("SPECTRAL", spectral(), true));
}

WavetableLibrary& WavetableLibrary::get()
{
    static WavetableLibrary library;
    return library;
}

std::shared_ptr<const UserTable> WavetableLibrary::add (std::unique_ptr<Wavetable> table, const juce::String& builtFrom,
                                                        const juce::String& builtFromText)
{
    if (table == nullptr)
        return nullptr;

    // Keyed outside the lock: it touches every preview sample.
    table->key = contentKey (*table);
    const auto key = table->key;

    const juce::ScopedLock hold (mutex);
    auto found = find (key);
    if (found == nullptr)
    {
        found = std::make_shared<const UserTable> (std::move (table), builtFrom, builtFromText);
        user.push_back ({ key, found });
    }
    if (builtFrom.isNotEmpty() && find (builtFrom) == nullptr)
        user.push_back ({ builtFrom, found });
    return found;
}

std::shared_ptr<const UserTable> WavetableLibrary::find (const juce::String& key)
{
    const juce::ScopedLock hold (mutex);
    std::shared_ptr<const UserTable> found;
    user.erase (std::remove_if (user.begin(), user.end(), [&] (const UserKey& entry)
                                {
                                    auto table = entry.table.lock();
                                    if (found == nullptr && table != nullptr && entry.key == key)
                                        found = table;
                                    return table == nullptr;
                                }),
                user.end());
    return found;
}

size_t WavetableLibrary::userCount()
{
    const juce::ScopedLock hold (mutex);
    std::set<const UserTable*> living;
    for (const auto& entry : user)
        if (const auto table = entry.table.lock())
            living.insert (table.get());
    return living.size();
}

UserTable::UserTable (std::unique_ptr<Wavetable> table, const juce::String& samplesKey, const juce::String& samplesText)
    : wavetable (std::move (table)),
      storedKey (samplesKey.isNotEmpty() ? samplesKey : wavetable->key),
      encoded (samplesKey.isNotEmpty() ? samplesText : juce::String())
{
}

const juce::String& UserTable::data() const
{
    std::call_once (encodeOnce, [this]
                    {
                        if (encoded.isEmpty())
                            encoded = tableData::encode (previewSamples (*wavetable));
                    });
    return encoded;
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

std::vector<int16_t> previewSamples (const Wavetable& table)
{
    std::vector<int16_t> samples (table.preview.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // nearbyint rounds ties to even in the default rounding mode; NaN counts as silence.
        const float scaled = std::nearbyint (table.preview[i] * 32767.0f);
        samples[i] = scaled == scaled ? (int16_t) std::clamp (scaled, -32767.0f, 32767.0f) : (int16_t) 0;
    }
    return samples;
}

juce::String contentKey (const Wavetable& table)
{
    return contentKey (previewSamples (table));
}

juce::String contentKey (const std::vector<int16_t>& samples)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash] (uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ULL; };
    for (const int16_t s : samples)
    {
        const auto bits = (uint16_t) s;
        mix ((uint8_t) (bits & 0xff));
        mix ((uint8_t) (bits >> 8));
    }

    juce::String hex;
    do
    {
        hex = juce::String::charToString ("0123456789abcdef"[hash & 15]) + hex;
        hash >>= 4;
    } while (hash != 0);

    return hex + "-" + juce::String ((juce::int64) samples.size() * 2);
}
} // namespace vond
