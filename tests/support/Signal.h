#pragma once
// Signal measurements for the DSP tests: level, DC, period, spectrum and aliasing.

#include <complex>
#include <cstddef>
#include <vector>

namespace vond::test
{
using Signal = std::vector<float>;
using std::size_t;

double rms (const Signal& x, size_t from = 0);
double peak (const Signal& x, size_t from = 0);
double dc (const Signal& x, size_t from = 0);
bool allFinite (const Signal& x);

// Gates and triggers: where a signal goes high (reaches `threshold` volts; sample 0 counts when
// it starts high), and each high stretch as its first sample and length.
struct Span
{
    size_t start, length;
};
std::vector<size_t> risingEdges (const Signal& x, float threshold = 1.0f);
std::vector<Span> highSpans (const Signal& x, float threshold = 1.0f);

// Fundamental frequency from rising zero crossings (linearly interpolated), after removing DC.
double frequency (const Signal& x, double sampleRate, size_t from = 0);

// Harmonic k of one cycle of `length` samples (a plain DFT bin, in double): a component
// a * cos (2 pi k n / length) + b * sin (2 pi k n / length) gives a - ib, so its magnitude is the
// harmonic's amplitude.
std::complex<double> harmonic (const float* cycle, size_t length, int k);

// Magnitude spectrum (Hann window, power-of-two FFT of the first 2^order samples from `from`).
std::vector<double> spectrum (const Signal& x, int order, size_t from = 0);

// Power-weighted mean frequency of the spectrum (Hz): where a sound's brightness sits.
double spectralCentroid (const Signal& x, double sampleRate, int order = 15, size_t from = 0);

// Level in dB of the spectrum's strongest bin within lo..hi Hz relative to its strongest bin.
double bandLevelDb (const Signal& x, double sampleRate, double lo, double hi, int order = 14, size_t from = 0);

// Mean power per bin within lo..hi Hz in dB (re 1 V^2), averaged over half-overlapping Hann
// frames of 2^order samples from `from` on (Welch's method): a steady level for noise, whose
// single spectrum scatters from bin to bin.
double bandPowerDb (const Signal& x, double sampleRate, double lo, double hi, int order = 12, size_t from = 0);

// Energy of everything that is not a harmonic of f0 (bins more than `guardHz` away from
// every k*f0 below Nyquist, DC included), in dB relative to the total energy: the aliasing of a tone.
double inharmonicDb (const Signal& x, double sampleRate, double f0, double guardHz = 40.0, int order = 15, size_t from = 0);
} // namespace vond::test
