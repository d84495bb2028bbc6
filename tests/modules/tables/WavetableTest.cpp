/*
 * Tests for building wavetables from harmonic spectra or from time-domain frames, and for the
 * band-limited helper shapes. Each table keeps all frames of a level together in `data`, one level
 * after another, and `mipOffset` gives where each level starts. `cycle` uses that layout to cut
 * out one frame on one level, which is how most tests reach samples. The tests cover the layout,
 * which harmonics each level keeps, normalisation, the preview, frame padding, level choice, reads
 * and concurrent builds.
 */
#include "modules/tables/Bandlimited.h"
#include "modules/tables/Wavetable.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace vond
{
namespace
{
constexpr double twoPi = 6.283185307179586;

using Spectrum = Wavetable::Spectrum;

// The samples of frame `frame` on `level`.
test::Signal cycle (const Wavetable& table, int frame, int level)
{
    // The level's block starts at `mipOffset[level]`, and frames follow each other inside it. For
    // example, on level 1 of a 3-frame table, frame 2 starts at 3 * 4096 + 2 * 2048 = 16384.
    const auto size = (size_t) Wavetable::levelSize (level);
    const auto* begin = table.data.data() + table.mipOffset[(size_t) level] + (size_t) frame * size;
    return test::Signal (begin, begin + size);
}

// A spectrum holding only harmonic h, as a cosine of amplitude 1.
Spectrum onlyHarmonic (int h)
{
    // Entry k - 1 holds harmonic k, so a vector of size h ends on harmonic h. The entries before
    // it stay value-initialised.
    Spectrum s ((size_t) h);
    s.back() = { 1.0f, 0.0f };
    return s;
}

TEST (WavetableTest, LevelsLieOneAfterAnotherFrameAfterFrame)
{
    // One frame across all levels is 4096 + 2048 + 1024 + 512 + 7 * 256 = 9472 samples. Levels 4
    // and up stay at 256 samples while their harmonic limit keeps halving.
    const int sizes[Wavetable::levels] { 4096, 2048, 1024, 512, 256, 256, 256, 256, 256, 256, 256 };
    const auto table = Wavetable::fromSpectra ("t", std::vector<Spectrum> (3, onlyHarmonic (1)), false);
    ASSERT_EQ (table->frames, 3);
    EXPECT_EQ (table->data.size(), 3u * 9472u);
    // The preview keeps 2048 samples per frame, half of level 0.
    EXPECT_EQ (table->preview.size(), 3u * 2048u);
    EXPECT_EQ (table->mipOffset[0], 0u);
    for (int level = 0; level < Wavetable::levels; ++level)
    {
        EXPECT_EQ (Wavetable::levelSize (level), sizes[level]);
        // The last level has no next offset, so its block ends at the end of `data`.
        const size_t end = level + 1 < Wavetable::levels ? table->mipOffset[(size_t) level + 1] : table->data.size();
        EXPECT_EQ (end - table->mipOffset[(size_t) level], 3u * (size_t) sizes[level]) << "level " << level;
    }
}

TEST (WavetableTest, OneHarmonicIsAUnitCosineOrMinusSineOnEveryLevel)
{
    // (1, 0) is a cosine and (0, 1) a negative sine, both of amplitude 1, before normalisation.
    const auto table = Wavetable::fromSpectra ("t", { { { 1.0f, 0.0f } }, { { 0.0f, 1.0f } } }, false);
    for (int level = 0; level < Wavetable::levels; ++level)
    {
        const auto size = Wavetable::levelSize (level);
        const auto cosine = cycle (*table, 0, level), sine = cycle (*table, 1, level);
        double worst = 0.0;
        for (int i = 0; i < size; ++i)
        {
            const double angle = twoPi * i / size;
            worst = std::max (worst, std::abs (cosine[(size_t) i] - std::cos (angle)));
            // Frame 1 is expected to be -sin, so adding sin measures the error.
            worst = std::max (worst, std::abs (sine[(size_t) i] + std::sin (angle)));
        }
        EXPECT_LT (worst, 1e-5) << "level " << level;
    }
}

TEST (WavetableTest, EachLevelKeepsItsHarmonicsAndNoMore)
{
    // Frame f holds only harmonic probes[f]; a level keeps it (RMS 1/sqrt 2) iff it is at most
    // the level's highest harmonic, 1023 on level 0 and 1024 >> L above.
    const int probes[] { 1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 256, 257, 512, 513, 1023, 1024 };
    std::vector<Spectrum> spectra;
    for (int h : probes)
        spectra.push_back (onlyHarmonic (h));
    const auto table = Wavetable::fromSpectra ("t", spectra, false);

    for (int level = 0; level < Wavetable::levels; ++level)
    {
        // With the probes paired as 2^n and 2^n + 1, each boundary is tested on both sides. On
        // level 3, for example, the highest harmonic is 128, so probe 128 stays and 129 is gone.
        const int highest = level == 0 ? 1023 : 1024 >> level;
        for (int f = 0; f < (int) std::size (probes); ++f)
        {
            // The tables are not normalised, so a kept harmonic has amplitude 1 and an RMS of
            // about 0.7071.
            const double expected = probes[f] <= highest ? std::sqrt (0.5) : 0.0;
            EXPECT_NEAR (test::rms (cycle (*table, f, level)), expected, 1e-4)
                << "level " << level << ", harmonic " << probes[f];
        }
    }
}

TEST (WavetableTest, FrameCountIsClampedAndAnEmptyListGivesOneSilentFrame)
{
    // 300 frames are clamped to 256.
    EXPECT_EQ (Wavetable::fromSpectra ("t", std::vector<Spectrum> (300, onlyHarmonic (2)), false)->frames, 256);

    // No spectra, no frames, and one empty frame each give a single frame of 9472 zero samples.
    for (const auto& table : { Wavetable::fromSpectra ("t", {}, true), Wavetable::fromFrames ("t", {}),
                               Wavetable::fromFrames ("t", { {} }) })
    {
        EXPECT_EQ (table->frames, 1);
        ASSERT_EQ (table->data.size(), 9472u);
        EXPECT_EQ (test::peak (table->data), 0.0);
        EXPECT_EQ (test::peak (table->preview), 0.0);
        EXPECT_TRUE (test::allFinite (table->data));
    }
}

TEST (WavetableTest, NormalisingSharesLevelZerosPeakAcrossFramesAndLevels)
{
    // A sawtooth's level 0 peaks higher (Gibbs) than its one-harmonic top level; a quieter
    // second frame keeps its relative loudness.
    Spectrum saw (1024), quiet (1024);
    for (size_t k = 1; k <= 1024; ++k)
    {
        // The sawtooth series has amplitude 2/(kπ) in the second component of each harmonic, and
        // `quiet` is the same at half level.
        saw[k - 1] = { 0.0f, 2.0f / (float (k) * 3.1415927f) };
        quiet[k - 1] = 0.5f * saw[k - 1];
    }
    const auto raw = Wavetable::fromSpectra ("raw", { saw, quiet }, false);
    const auto norm = Wavetable::fromSpectra ("norm", { saw, quiet }, true);

    // The Gibbs overshoot puts the raw level-0 peak above 1.05. Normalising divides every frame
    // and level by this one value, so frame 1 stays at 0.5. Higher levels become raw/divisor
    // rather than each reaching 1.
    const double divisor = test::peak (cycle (*raw, 0, 0));
    EXPECT_GT (divisor, 1.05);
    EXPECT_NEAR (test::peak (cycle (*norm, 0, 0)), 1.0, 1e-6);
    EXPECT_NEAR (test::peak (cycle (*norm, 1, 0)), 0.5, 1e-6);
    for (int level : { 1, 4, 10 })
        EXPECT_NEAR (test::peak (cycle (*norm, 0, level)), test::peak (cycle (*raw, 0, level)) / divisor, 1e-6);
}

TEST (WavetableTest, PreviewIsEveryOtherLevelZeroSample)
{
    // Harmonic 700 makes sample-to-sample changes large, so a preview built any other way than
    // taking the even samples would not match.
    const auto table = Wavetable::fromSpectra ("t", { onlyHarmonic (3), onlyHarmonic (700) }, true);
    for (size_t n = 0; n < 2; ++n)
        for (size_t j = 0; j < 2048; ++j)
            ASSERT_EQ (table->preview[n * 2048 + j], table->data[n * 4096 + 2 * j]) << n << " " << j;
}

TEST (WavetableTest, FramesComeBackWithoutDcAndNormalised)
{
    std::vector<float> frame (2048);
    for (size_t i = 0; i < frame.size(); ++i)
    {
        const double angle = twoPi * double (i) / 2048.0;
        // The frame has a DC offset of 0.3 plus harmonics 3 and 7, so the expected result is the
        // same frame with 0.3 removed.
        frame[i] = float (0.3 + 0.5 * std::sin (3 * angle) + 0.25 * std::cos (7 * angle));
    }
    const auto table = Wavetable::fromFrames ("t", { frame });
    EXPECT_EQ (table->name, "t");
    EXPECT_TRUE (table->key.isEmpty());

    // Level 0 (4096 samples) at even indices is the frame less its DC, scaled to a peak of 1.
    std::vector<float> expected (2048);
    for (size_t i = 0; i < 2048; ++i)
        expected[i] = frame[i] - 0.3f;
    const double peak = test::peak (expected);
    // Level 0 holds 4096 samples made from a 2048-sample frame, so its even indices line up with
    // the frame's samples.
    const auto level0 = cycle (*table, 0, 0);
    double worst = 0.0;
    for (size_t i = 0; i < 2048; ++i)
        worst = std::max (worst, std::abs (level0[2 * i] - expected[i] / peak));
    EXPECT_LT (worst, 1e-5);
    EXPECT_NEAR (test::dc (level0), 0.0, 1e-6);
}

TEST (WavetableTest, FramesArePaddedOrCutNeverStretched)
{
    std::vector<float> longFrame (5000);
    for (size_t i = 0; i < longFrame.size(); ++i)
        longFrame[i] = float (std::sin (0.01 * double (i)) + 0.2 * std::sin (0.37 * double (i)));
    std::vector<float> shortFrame (longFrame.begin(), longFrame.begin() + 100);

    auto padded = shortFrame;
    padded.resize (2048, 0.0f);
    const std::vector<float> cut (longFrame.begin(), longFrame.begin() + 2048);

    // A short frame must equal the same frame zero-padded to 2048, and a long one must equal its
    // first 2048 samples. Neither is resampled.
    EXPECT_EQ (Wavetable::fromFrames ("t", { shortFrame })->data, Wavetable::fromFrames ("t", { padded })->data);
    EXPECT_EQ (Wavetable::fromFrames ("t", { longFrame })->data, Wavetable::fromFrames ("t", { cut })->data);
}

TEST (WavetableTest, ComponentAtHalfTheFrameLengthIsDropped)
{
    // Alternating ±1 is harmonic 1024 of a 2048-sample frame. That is above level 0's highest kept
    // harmonic of 1023, so nothing of it remains.
    std::vector<float> alternating (2048);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 == 0 ? 1.0f : -1.0f;
    const auto table = Wavetable::fromFrames ("t", { alternating });
    EXPECT_LT (test::peak (table->data), 1e-6);
}

TEST (WavetableTest, LevelForKeepsTheTopHarmonicBelowNyquist)
{
    struct Case { float increment; int level; };
    // The increment is in cycles per sample. Up to 1/2048 the level is 0, and anything above moves
    // to level 1. At 0.1, level 8's highest harmonic of 4 gives 0.4, while level 7's 8 would give
    // 0.8. Zero or negative increments give level 0, and very large ones, infinity included, stay
    // at the top level, 10.
    const Case cases[] {
        { 0.0f, 0 }, { 1e-7f, 0 }, { 1.0f / 2048.0f, 0 }, { std::nextafter (1.0f / 2048.0f, 1.0f), 1 },
        { 2.0f / 2048.0f, 1 }, { 3.0f / 2048.0f, 2 }, { 0.1f, 8 }, { 0.45f, 10 }, { 1.0f, 10 },
        { std::numeric_limits<float>::infinity(), 10 }, { -0.2f, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Wavetable::levelFor (c.increment), c.level) << c.increment;

    // Across the audible range, the chosen level's highest harmonic stays at or below Nyquist,
    // and the level below would not.
    for (float inc = 1e-4f; inc <= 0.45f; inc *= 1.01f)
    {
        const int level = Wavetable::levelFor (inc);
        const int highest = level == 0 ? 1023 : 1024 >> level;
        EXPECT_LE ((float) highest * inc, 0.5f) << inc;
        if (level > 0)
            EXPECT_GT ((float) (1024 >> (level - 1)) * inc, 0.5f) << inc;
    }
}

TEST (WavetableTest, ReadInterpolatesBetweenSamplesAndWrapsAtTheCycleEnd)
{
    // Frame 0 a cosine, frame 1 something else: a read that ran past the cycle's end would
    // pick up the next frame or the next level.
    const auto table = Wavetable::fromSpectra ("t", { onlyHarmonic (1), onlyHarmonic (5) }, false);
    for (int level : { 0, 4, 10 })
    {
        const int size = Wavetable::levelSize (level);
        // A phase of 17/size lands exactly on sample 17, so the read must return that stored
        // sample unchanged.
        EXPECT_EQ (table->read (0, level, 17.0f / (float) size), cycle (*table, 0, level)[17]);

        double worst = 0.0;
        // The phases near 1 fall between the last sample and sample 0 of the same cycle, which
        // tests the wrap.
        for (float phase : { 0.0f, 0.1234f, 0.5f, 1.0f - 1.5f / (float) size, 1.0f - 0.5f / (float) size, 0.99999f })
            worst = std::max (worst, std::abs (table->read (0, level, phase) - std::cos (twoPi * phase)));
        EXPECT_LT (worst, 1e-5) << "level " << level;
    }
}

TEST (WavetableTest, SharedRampAndTriangleHaveTheirShapes)
{
    const auto& ramp = bandlimited::ramp();
    const auto& triangle = bandlimited::triangle();
    EXPECT_EQ (ramp.name, "ramp");
    EXPECT_EQ (triangle.name, "triangle");
    EXPECT_EQ (ramp.frames, 1);
    EXPECT_EQ (triangle.frames, 1);
    // Both calls must return the same object, so the ramp is one shared instance.
    EXPECT_EQ (&ramp, &bandlimited::ramp());

    struct Case { float phase; float ramp; float triangle; };
    // The ramp rises from -1 to +1 over the cycle (2·0.1 - 1 = -0.8). The triangle falls from +1
    // at phase 0 to -1 at 0.5 (1 - 4·0.1 = 0.6). The 2e-3 tolerance allows for band-limiting
    // ripple.
    const Case cases[] { { 0.1f, -0.8f, 0.6f }, { 0.25f, -0.5f, 0.0f }, { 0.5f, 0.0f, -1.0f },
                         { 0.75f, 0.5f, 0.0f }, { 0.9f, 0.8f, 0.6f } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (ramp.read (0, 0, c.phase), c.ramp, 2e-3) << c.phase;
        EXPECT_NEAR (triangle.read (0, 0, c.phase), c.triangle, 2e-3) << c.phase;
    }
    // The band-limited jump passes through 0 at phase 0; the triangle's tip is not normalised.
    EXPECT_NEAR (ramp.read (0, 0, 0.0f), 0.0f, 1e-6);
    EXPECT_NEAR (triangle.read (0, 0, 0.0f), 1.0f, 2e-3);
    EXPECT_NEAR (test::dc (cycle (ramp, 0, 0)), 0.0, 1e-6);
    EXPECT_NEAR (test::dc (cycle (triangle, 0, 0)), 0.0, 1e-6);
}

TEST (WavetableTest, PulseIsHighUntilTheWidthWithMeanTwoWidthsLessOne)
{
    for (float width : { 0.03f, 0.25f, 0.5f, 0.75f, 0.97f })
    {
        test::Signal cycleSamples;
        for (int i = 0; i < 4096; ++i)
            cycleSamples.push_back (bandlimited::pulse ((float) i / 4096.0f, width, 0));
        // The pulse is +1 for the first `width` of the cycle and -1 for the rest, so its mean is w
        // - (1 - w). For w = 0.25 that gives -0.5.
        EXPECT_NEAR (test::dc (cycleSamples), 2.0 * width - 1.0, 1e-3) << width;
        // 0.5·width is the middle of the high part and 0.5 + 0.5·width the middle of the low part,
        // away from the smoothed edges.
        EXPECT_NEAR (bandlimited::pulse (0.5f * width, width, 0), 1.0f, 0.02f) << width;
        EXPECT_NEAR (bandlimited::pulse (0.5f + 0.5f * width, width, 0), -1.0f, 0.02f) << width;
    }
}

TEST (WavetableTest, BuildersRunningAtOnceAgree)
{
    const std::vector<Spectrum> spectra { onlyHarmonic (1), onlyHarmonic (40), onlyHarmonic (900) };
    std::vector<std::unique_ptr<Wavetable>> tables (4);
    std::vector<std::thread> threads;
    for (auto& table : tables)
        threads.emplace_back ([&table, &spectra] { table = Wavetable::fromSpectra ("t", spectra, true); });
    for (auto& t : threads)
        t.join();
    // Every concurrent build must match the first one exactly, sample for sample.
    for (const auto& table : tables)
        EXPECT_EQ (table->data, tables[0]->data);
}
} // namespace
} // namespace vond
