#include "engine/Rack.h"
#include "engine/Registry.h"
#include "modules/tables/Bandlimited.h"
#include "modules/tables/BuiltInTables.h"
#include "modules/tables/TableRecipes.h"
#include "modules/tables/WavetableLibrary.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vond
{
namespace
{
// Entry `index` as the program has it: the library's table, or the oscillators' ramp or triangle.
const Wavetable& tableOfEntry (int index)
{
    if (index == builtInTables::ramp)
        return bandlimited::ramp();
    if (index == builtInTables::triangle)
        return bandlimited::triangle();
    return *WavetableLibrary::get().builtIn[(size_t) index];
}

double largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, (double) std::abs (a[i] - b[i]));
    return worst;
}

TEST (BuiltInTablesTest, CompiledInTablesAreWhatTheirRecipesComputeNow)
{
    for (int i = 0; i < builtInTables::count; ++i)
    {
        const auto& made = tableOfEntry (i);
        const auto computed = computeBuiltInTable (i);
        EXPECT_EQ (made.name, computed->name);
        EXPECT_EQ (made.frames, computed->frames) << made.name;
        EXPECT_EQ (made.mipOffset, computed->mipOffset) << made.name;
        EXPECT_TRUE (made.key.isEmpty()) << made.name;
        EXPECT_LE (largestDifference (made.data, computed->data), 1e-6) << made.name;
        EXPECT_LE (largestDifference (made.preview, computed->preview), 1e-6) << made.name;
    }
}

// ---------------------------------------------------------------------------------------------
// What the tables sound like, measured on the program's own copies against the Fourier series
// of the shapes their recipes name. A harmonic is written as a - ib for a component
// a cos (k theta) + b sin (k theta) of the cycle, as test::harmonic measures it.

using Coefficients = std::vector<std::complex<double>>;   // harmonics 1 .. size
constexpr int checked = 40;                                // harmonics compared per frame
constexpr double pi = 3.141592653589793;

// Harmonic k of level 0 of a frame.
std::complex<double> harmonicOf (const Wavetable& table, int frame, int k)
{
    return test::harmonic (table.data.data() + (size_t) frame * 4096, 4096, k);
}

std::complex<double> sineTerm (double b) { return { 0.0, -b }; }

// A pulse of height 2, +1 for the first `width` of the cycle and -1 after, without its DC.
std::complex<double> pulse (double width, int k)
{
    const double phi = 2.0 * pi * k * width;
    return std::complex<double> (2.0 * std::sin (phi), -2.0 * (1.0 - std::cos (phi))) / (pi * k);
}

// BASIC frame j: 64 frames crossfading evenly through a sine, a triangle rising from 0, a
// falling sawtooth and a square (+1 first), one every 21 frames.
Coefficients basic (int frame)
{
    Coefficients c (checked);
    const double position = frame / 63.0 * 3.0;
    const int from = std::min ((int) position, 2);
    const double f = position - from;
    for (int k = 1; k <= checked; ++k)
    {
        const double odd = k % 2 == 1 ? 1.0 : 0.0;
        const std::complex<double> keys[] {
            sineTerm (k == 1 ? 1.0 : 0.0),
            sineTerm (odd * 8.0 / (pi * pi * k * k) * (k % 4 == 1 ? 1.0 : -1.0)),
            sineTerm (2.0 / (pi * k)),
            pulse (0.5, k),
        };
        c[(size_t) k - 1] = keys[from] * (1.0 - f) + keys[from + 1] * f;
    }
    return c;
}

// PWM frame j: a pulse whose width falls evenly from 0.5 to 0.03.
Coefficients pwm (int frame)
{
    Coefficients c (checked);
    for (int k = 1; k <= checked; ++k)
        c[(size_t) k - 1] = pulse (0.5 - 0.47 * frame / 63.0, k);
    return c;
}

// HARMONICS frame t: harmonics 1 .. t + 1 in sine phase, each of 1 / sqrt (k).
Coefficients harmonicSeries (int frame)
{
    Coefficients c (checked);
    for (int k = 1; k <= frame + 1; ++k)
        c[(size_t) k - 1] = sineTerm (1.0 / std::sqrt ((double) k));
    return c;
}

// SYNC frame j: a falling sawtooth 1 - 2 frac (r t) restarted r = 1 + 5 j / 63 times per cycle,
// its series found by a fine DFT of the shape (midpoints of 16384 steps).
Coefficients syncedSaw (int frame)
{
    constexpr int steps = 16384;
    std::vector<float> shape (steps);
    const double ratio = 1.0 + 5.0 * frame / 63.0;
    for (int n = 0; n < steps; ++n)
    {
        const double x = ratio * (n + 0.5) / steps;
        shape[(size_t) n] = (float) (1.0 - 2.0 * (x - std::floor (x)));
    }
    Coefficients c (checked);
    for (int k = 1; k <= checked; ++k)
        c[(size_t) k - 1] = test::harmonic (shape.data(), steps, k) * std::polar (1.0, -pi * k / steps);
    return c;
}

// FM frame j: sin (theta + I sin (2 theta)) with I = 6 j / 63, whose series is
// sum over n of J_n (I) sin ((2n + 1) theta): odd harmonics only, harmonic 2n + 1 of
// J_n (I) + (-1)^n J_(n + 1) (I) (the terms of n and of -n - 1).
Coefficients phaseModulated (int frame)
{
    const double index = 6.0 * frame / 63.0;
    Coefficients c (checked);
    for (int n = 0; 2 * n + 1 <= checked; ++n)
        c[(size_t) (2 * n)] = sineTerm (std::cyl_bessel_j ((double) n, index) + (n % 2 == 0 ? 1.0 : -1.0) * std::cyl_bessel_j (n + 1.0, index));
    return c;
}

// The oscillators' ramp, 2 phase - 1, and triangle, +1 at phase 0 and -1 at 0.5.
Coefficients risingRamp (int)
{
    Coefficients c (checked);
    for (int k = 1; k <= checked; ++k)
        c[(size_t) k - 1] = sineTerm (-2.0 / (pi * k));
    return c;
}

Coefficients cosineTriangle (int)
{
    Coefficients c (checked);
    for (int k = 1; k <= checked; k += 2)
        c[(size_t) k - 1] = 8.0 / (pi * pi * k * k);
    return c;
}

TEST (BuiltInTablesTest, FramesHaveTheSpectraOfTheShapesTheirRecipesName)
{
    struct Case
    {
        int entry;
        Coefficients (*series) (int frame);   // up to a gain that all frames share
        double tolerance;                     // of the table's largest harmonic (SYNC's jumps
                                              // fall on or between its 2048 samples)
    };
    const Case cases[] {
        { 0, basic, 1e-4 },          { 1, pwm, 1e-4 },       { 2, harmonicSeries, 1e-4 },
        { 4, syncedSaw, 2e-2 },      { 5, phaseModulated, 1e-4 },
        { builtInTables::ramp, risingRamp, 1e-4 }, { builtInTables::triangle, cosineTriangle, 1e-4 },
    };
    for (const auto& c : cases)
    {
        const auto& table = tableOfEntry (c.entry);
        const juce::String name = table.name;
        std::vector<Coefficients> measured, expected;
        double largest = 0.0, together = 0.0, squared = 0.0;
        for (int frame = 0; frame < table.frames; ++frame)
        {
            expected.push_back (c.series (frame));
            measured.emplace_back();
            for (int k = 1; k <= checked; ++k)
            {
                const auto e = expected.back()[(size_t) k - 1];
                measured.back().push_back (harmonicOf (table, frame, k));
                together += std::real (std::conj (e) * measured.back().back());
                squared += std::norm (e);
                largest = std::max (largest, std::abs (e));
            }
        }

        // The one gain that fits all frames best: they keep their relative loudness.
        const double gain = together / squared;
        for (int frame = 0; frame < table.frames; ++frame)
        {
            double worst = 0.0;
            for (int k = 1; k <= checked; ++k)
                worst = std::max (worst, std::abs (measured[(size_t) frame][(size_t) k - 1] - gain * expected[(size_t) frame][(size_t) k - 1]));
            EXPECT_LT (worst, c.tolerance * gain * largest) << name << ", frame " << frame;
        }

        // The library's tables are normalised to a peak of 1 over all frames; the oscillators'
        // are the shapes themselves.
        if (c.entry < builtInTables::libraryCount)
        {
            float peak = 0.0f;
            for (size_t i = 0; i < (size_t) table.frames * 4096; ++i)
                peak = std::max (peak, std::abs (table.data[i]));
            EXPECT_NEAR (peak, 1.0f, 1e-6f) << name;
        }
        else
            EXPECT_NEAR (gain, 1.0, 1e-4) << name;
    }
}

// The loudest of harmonics first .. last of a frame.
int loudest (const Wavetable& table, int frame, int first, int last)
{
    int best = first;
    double level = -1.0;
    for (int k = first; k <= last; ++k)
        if (const double a = std::abs (harmonicOf (table, frame, k)); a > level)
            best = k, level = a;
    return best;
}

TEST (BuiltInTablesTest, FormantsResonanceAndPartialsLieWhereTheirRecipesPutThem)
{
    // VOCAL: a 130 Hz voice of 200 harmonics (nothing above 26 kHz) through three formants that
    // move evenly through five vowels (F1, F2, F3 in Hz). Each formant is the loudest harmonic
    // between the midpoints to its neighbours.
    const auto& vocal = tableOfEntry (3);
    constexpr double vowels[5][3] { { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 },
                                    { 570, 840, 2410 },  { 300, 870, 2240 } };
    for (int frame = 0; frame < vocal.frames; ++frame)
    {
        const double position = frame / 63.0 * 4.0;
        const int from = std::min ((int) position, 3);
        const double f = position - from;
        double formant[3];
        for (int n = 0; n < 3; ++n)
            formant[n] = vowels[from][n] * (1.0 - f) + vowels[from + 1][n] * f;
        const double bounds[] { 130.0, (formant[0] + formant[1]) / 2.0, (formant[1] + formant[2]) / 2.0, 200.0 * 130.0 };
        for (int n = 0; n < 3; ++n)
        {
            const int top = loudest (vocal, frame, (int) std::ceil (bounds[n] / 130.0), (int) (bounds[n + 1] / 130.0));
            EXPECT_NEAR (top, formant[n] / 130.0, 1.0) << "VOCAL, frame " << frame << ", formant " << n + 1;
        }
        for (int k : { 201, 202, 300, 1000 })
            EXPECT_LT (std::abs (harmonicOf (vocal, frame, k)), 1e-5) << "VOCAL, frame " << frame << ", harmonic " << k;
    }

    // RESO: a falling sawtooth under a resonant low-pass whose peak sweeps exponentially from
    // harmonic 2 to harmonic 48: the loudest harmonic above half the peak's. Above twice the
    // peak little is left; well below it, the sawtooth's harmonics fall as 1/k.
    const auto& reso = tableOfEntry (6);
    for (int frame = 0; frame < reso.frames; ++frame)
    {
        const double peak = 2.0 * std::pow (24.0, frame / 63.0);
        const int top = loudest (reso, frame, (int) std::ceil (peak / 2.0), 200);
        EXPECT_NEAR (top, peak, 1.0) << "RESO, frame " << frame;
        const double topLevel = std::abs (harmonicOf (reso, frame, top));
        for (int k = (int) (2.0 * peak) + 1; k <= (int) (4.0 * peak) + 2; k += std::max (1, (int) peak / 4))
            EXPECT_LT (std::abs (harmonicOf (reso, frame, k)), 0.01 * topLevel) << "RESO, frame " << frame << ", harmonic " << k;
        const double first = std::abs (harmonicOf (reso, frame, 1));
        for (int k = 2; k <= (int) (peak / 3.0); ++k)
            EXPECT_NEAR (k * std::abs (harmonicOf (reso, frame, k)) / first, 1.0, 0.02) << "RESO, frame " << frame << ", harmonic " << k;
    }

    // SPECTRAL: in every frame the same fundamental and at most ten partials drawn at random
    // among harmonics 2 to 63; nothing above, and no frame like the one before.
    const auto& spectral = tableOfEntry (7);
    const double fundamental = std::abs (harmonicOf (spectral, 0, 1));
    std::vector<int> before;
    for (int frame = 0; frame < spectral.frames; ++frame)
    {
        EXPECT_NEAR (std::abs (harmonicOf (spectral, frame, 1)) / fundamental, 1.0, 1e-4) << "SPECTRAL, frame " << frame;
        std::vector<int> partials;
        for (int k = 2; k <= 63; ++k)
            if (std::abs (harmonicOf (spectral, frame, k)) > 1e-3 * fundamental)
                partials.push_back (k);
        EXPECT_GE (partials.size(), 1u) << "SPECTRAL, frame " << frame;
        EXPECT_LE (partials.size(), 10u) << "SPECTRAL, frame " << frame;
        EXPECT_NE (partials, before) << "SPECTRAL, frame " << frame;
        before = partials;
        for (int k : { 64, 65, 80, 127, 500 })
            EXPECT_LT (std::abs (harmonicOf (spectral, frame, k)), 1e-5 * fundamental) << "SPECTRAL, frame " << frame << ", harmonic " << k;
    }
}

// Run in a process of its own, where no table exists yet; reports what went wrong on stderr.
void checkWhatIsMadeWhen()
{
    bool ok = true;
    const auto expect = [&ok] (bool holds, const char* what)
    {
        if (! holds)
            std::fprintf (stderr, "%s\n", what);
        ok = ok && holds;
    };
    // Whether every entry from first to last - 1 has been copied `times` times.
    const auto copied = [] (int first, int last, int times)
    {
        for (int i = first; i < last; ++i)
            if (builtInTables::copies (i) != times)
                return false;
        return true;
    };
    const int library = builtInTables::libraryCount;

    specList();
    expect (copied (0, builtInTables::count, 0), "the module list made a table");

    {
        Rack rack;
        rack.loadBasicPatch();
        expect (copied (0, library, 0), "the basic patch made a library table");
        expect (copied (library, builtInTables::count, 1), "the basic patch's VCO has no ramp or triangle");
    }

    // WAVETABLEs made on several threads at once (a render tool beside the app, tests side by
    // side) make the library once, with all eight tables, and every thread finds the same ones.
    std::array<std::vector<const Wavetable*>, 4> seen;
    std::vector<std::thread> threads;
    for (auto& tables : seen)
        threads.emplace_back ([&tables]
        {
            createModule (ModuleType::wavetable);
            for (const auto& table : WavetableLibrary::get().builtIn)
                tables.push_back (table.get());
        });
    for (auto& t : threads)
        t.join();
    expect (copied (0, library, 1), "WAVETABLEs made a library table other than once");
    for (const auto& tables : seen)
        expect (tables == seen[0] && tables.size() == (size_t) library, "threads found different tables");
    std::exit (ok ? 0 : 1);
}

TEST (BuiltInTablesTest, TablesAreMadeOnlyWhenAModuleNeedsThem)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");   // a fresh process: this one may hold every table
    EXPECT_EXIT (checkWhatIsMadeWhen(), testing::ExitedWithCode (0), "");
}
} // namespace
} // namespace vond
