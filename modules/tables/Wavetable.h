#pragma once
// Band-limited, mip-mapped single-cycle waveforms. A table holds 1 to 256 frames, each stored on
// 11 levels of falling bandwidth, so a reader can always pick a level whose highest harmonic
// stays at or below half the sample rate. Tables are built by FFT on the message thread (the ones
// compiled into the program by the build, and copied from there: BuiltInTables.h) and are read
// lock-free (and never changed) on the audio thread. The oscillators' shared ramp and triangle:
// Bandlimited.h.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vond
{
struct Wavetable
{
    static constexpr int levels = 11;
    static constexpr int maxFrames = 256;
    static constexpr int samplesPerFrame = 9472;   // all 11 levels of one frame
    static constexpr int previewSize = 2048;       // preview samples per frame

    // One spectrum per frame: entry k - 1 is harmonic k as a cosine amplitude and phase, so an
    // entry (0, a) sounds as -a * sin. There is no DC entry.
    using Spectrum = std::vector<std::complex<float>>;

    // One frame per spectrum (at most 256; no spectrum gives one silent frame). With normalise
    // set, every level is divided by level 0's peak over all frames.
    static std::unique_ptr<Wavetable> fromSpectra (const juce::String& name, const std::vector<Spectrum>& spectra,
                                                   bool normalise);

    // One frame per time-domain cycle: each is cut or zero-padded to 2048 samples (never
    // stretched), loses its DC and its 1024-cycle component, and the table is normalised.
    static std::unique_ptr<Wavetable> fromFrames (const juce::String& name, const std::vector<std::vector<float>>& frames);

    // The level to play at `increment` cycles per sample: the smallest L with
    // 2048 * increment <= 2^L, clamped to 0..10.
    static int levelFor (float increment)
    {
        // Anything above 2048 (one cycle per sample) lands on the top level anyway; the cap keeps
        // an infinite increment away from the exponent.
        const float x = increment > 1e-6f ? std::min (2048.0f * increment, 4096.0f) : 0.002048f;

        // x = m * 2^e with m in [0.5, 1), as frexp splits it, read off the bits of a normal float
        // (x is one here): e is the biased exponent - 126, and m is 0.5 when the mantissa is 0.
        uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof (bits));
        const int e = (int) (bits >> 23) - 126;
        const bool half = (bits & 0x7fffffu) == 0;
        return std::clamp (half ? e - 1 : e, 0, levels - 1);
    }

    // Samples per frame on a level: max(256, 4096 >> level).
    static int levelSize (int level) { return std::max (256, 4096 >> level); }

    // Frame `frame` on `level` at `phase` in [0, 1): 4-point Catmull-Rom, indices wrapped.
    float read (int frame, int level, float phase) const
    {
        const int size = levelSize (level);
        const int mask = size - 1;
        const float* cycle = data.data() + mipOffset[(size_t) level] + (size_t) frame * (size_t) size;
        const float x = (float) size * phase;
        const int i = (int) x;
        const float t = x - (float) i;
        const float ym1 = cycle[(i - 1) & mask];
        const float y0 = cycle[i & mask];
        const float y1 = cycle[(i + 1) & mask];
        const float y2 = cycle[(i + 2) & mask];
        const float c1 = 0.5f * (y1 - ym1);
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
        return ((c3 * t + c2) * t + c1) * t + y0;
    }

    juce::String name;
    juce::String key;                          // set once by the library when it adds the table
    int frames = 0;
    std::vector<float> data;                   // frames * 9472: level after level, frame after frame
    std::array<size_t, levels> mipOffset {};   // where each level begins in data
    std::vector<float> preview;                // frames * 2048: every other sample of level 0

    Wavetable() = default;
    JUCE_DECLARE_NON_COPYABLE (Wavetable)
};
} // namespace vond

// The oscillators' shared one-frame tables (bandlimited::ramp, triangle, waveAt) are declared
// beside their definitions; whoever reads tables finds them through this header too.
#include "modules/tables/Bandlimited.h"
