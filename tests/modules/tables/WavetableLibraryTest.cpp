#include "modules/tables/TableRecipes.h"
#include "modules/tables/WavetableLibrary.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
// Level 0 of one frame.
std::vector<float> levelZero (const Wavetable& table, int frame)
{
    const auto* begin = table.data.data() + (size_t) frame * 4096;
    return { begin, begin + 4096 };
}

// Amplitude of harmonic k in one cycle.
double harmonic (const std::vector<float>& cycle, int k)
{
    return std::abs (test::harmonic (cycle.data(), cycle.size(), k));
}

// A table whose one frame's preview is exactly `samples` / 32767 (only the preview is keyed).
std::unique_ptr<Wavetable> previewTable (const std::vector<int>& samples)
{
    auto table = std::make_unique<Wavetable>();
    table->frames = (int) samples.size() / Wavetable::previewSize;
    for (int s : samples)
        table->preview.push_back ((float) s / 32767.0f);
    return table;
}

// One frame of samples that no other test's table has, a different one for each step.
std::vector<int> scrambled (int step)
{
    std::vector<int> samples (2048);
    for (int i = 0; i < 2048; ++i)
        samples[(size_t) i] = (i * step) % 4001 - 2000;
    return samples;
}

TEST (WavetableLibraryTest, BuiltInTablesAreNamedCountedAndPeakAtOne)
{
    const auto& library = WavetableLibrary::get();
    const juce::StringArray names { "BASIC", "PWM", "HARMONICS", "VOCAL", "SYNC", "FM", "RESO", "SPECTRAL" };
    const int frames[] { 64, 64, 32, 64, 64, 64, 64, 32 };
    ASSERT_EQ (library.names, names);
    ASSERT_EQ (WavetableLibrary::builtInNames(), names);
    ASSERT_EQ (library.builtIn.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        const auto& table = *library.builtIn[i];
        EXPECT_EQ (table.name, names[(int) i]);
        EXPECT_EQ (table.frames, frames[i]) << table.name;
        EXPECT_TRUE (table.key.isEmpty()) << table.name;

        float peak = 0.0f;
        for (size_t s = 0; s < (size_t) table.frames * 4096; ++s)
            peak = std::max (peak, std::abs (table.data[s]));
        EXPECT_NEAR (peak, 1.0f, 1e-6f) << table.name << " is normalised over all its frames";
    }
}

TEST (WavetableLibraryTest, BasicMorphsFromASineToASquare)
{
    const auto& basic = *WavetableLibrary::get().builtIn[0];

    // Frame 0: one harmonic, rising from 0 like a sine.
    const auto sine = levelZero (basic, 0);
    const double fundamental = harmonic (sine, 1);
    for (int k = 2; k <= 9; ++k)
        EXPECT_LT (harmonic (sine, k), fundamental * 1e-5) << "harmonic " << k;
    EXPECT_NEAR (sine[1024] / fundamental, 1.0, 1e-4);   // a quarter cycle in: the crest
    EXPECT_NEAR (sine[0], 0.0, 1e-5);

    // Frame 63: odd harmonics falling as 1/k, high for the first half of the cycle.
    const auto square = levelZero (basic, 63);
    const double first = harmonic (square, 1);
    for (int k : { 3, 5, 7, 21 })
        EXPECT_NEAR (harmonic (square, k) / first, 1.0 / k, 1e-3) << "harmonic " << k;
    for (int k : { 2, 4, 6, 20 })
        EXPECT_LT (harmonic (square, k), first * 1e-4) << "harmonic " << k;
    // Flat halves (the edges' overshoot is the table's peak): high first, then low.
    EXPECT_GT (square[1024], 0.8f);
    EXPECT_NEAR (square[512], square[1024], 0.01f);
    EXPECT_NEAR (square[3072], -square[1024], 1e-4f);
}

TEST (WavetableLibraryTest, SpectralIsTheSameWhenBuiltAgain)
{
    // Its partials come from a fixed seed. The library's copy was computed by another program
    // at another time (the build's table generator, through JUCE's own FFT); computed again now,
    // in this process (through FFTW where it is installed), it holds the same samples but for
    // the FFTs' rounding: its 16-bit preview, which keys user tables, is within one step.
    const auto& built = *WavetableLibrary::get().builtIn[7];
    const auto now = computeBuiltInTable (7);
    ASSERT_EQ (built.data.size(), now->data.size());
    float largest = 0.0f;
    for (size_t i = 0; i < built.data.size(); ++i)
        largest = std::max (largest, std::abs (built.data[i] - now->data[i]));
    EXPECT_LT (largest, 1e-6f);
    const auto builtSamples = previewSamples (built), nowSamples = previewSamples (*now);
    ASSERT_EQ (builtSamples.size(), nowSamples.size());
    for (size_t i = 0; i < builtSamples.size(); ++i)
        ASSERT_LE (std::abs (builtSamples[i] - nowSamples[i]), 1) << "sample " << i;

    // Each frame: the fundamental plus partials among harmonics 2 to 63, nothing above.
    for (int frame : { 0, 17, 31 })
    {
        const auto cycle = levelZero (built, frame);
        EXPECT_GT (harmonic (cycle, 1), 0.05) << "frame " << frame;
        for (int k : { 64, 65, 100, 500 })
            EXPECT_LT (harmonic (cycle, k), 1e-5) << "frame " << frame << ", harmonic " << k;
    }
}

TEST (WavetableLibraryTest, KeysHashTheSixteenBitPreviewAndCountItsBytes)
{
    struct Case { std::vector<int> samples; const char* key; };
    std::vector<int> ramp;
    for (int i = 0; i < 2048; ++i)
        ramp.push_back (i - 1024);
    const Case cases[] {
        { std::vector<int> (2048, 0), "b93a0c83ce3b6325-4096" },   // FNV-1a of 4096 zero bytes
        { ramp, "de0c0653643de525-4096" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (contentKey (*previewTable (c.samples)), c.key);

    const auto table = Wavetable::fromSpectra ("t", std::vector<Wavetable::Spectrum> (64, { { 1.0f, 0.0f } }), true);
    EXPECT_TRUE (contentKey (*table).endsWith ("-262144"));
}

TEST (WavetableLibraryTest, PreviewSamplesRoundToSixteenBitsWithinPlusMinus32767)
{
    Wavetable table;
    table.frames = 1;
    table.preview = { 1.0f, -1.0f, 2.0f, -2.0f, 100.4f / 32767.0f, -100.6f / 32767.0f, 0.0f };
    const std::vector<int16_t> expected { 32767, -32767, 32767, -32767, 100, -101, 0 };
    EXPECT_EQ (previewSamples (table), expected);
}

TEST (WavetableLibraryTest, EqualPreviewsShareOneUserTable)
{
    auto& library = WavetableLibrary::get();
    const size_t before = library.user.size();
    auto samples = scrambled (7919);

    auto* first = library.add (previewTable (samples));
    ASSERT_NE (first, nullptr);
    EXPECT_FALSE (first->key.isEmpty());
    EXPECT_EQ (library.find (first->key), first);

    // A copy whose samples differ by less than half a 16-bit step is the same table.
    auto nearly = previewTable (samples);
    nearly->preview[5] += 0.4f / 32767.0f;
    EXPECT_EQ (library.add (std::move (nearly)), first);
    EXPECT_EQ (library.user.size(), before + 1);

    // One step apart is another table.
    samples[5] += 1;
    auto* other = library.add (previewTable (samples));
    EXPECT_NE (other, first);
    EXPECT_EQ (library.user.size(), before + 2);

    EXPECT_EQ (library.add (nullptr), nullptr);
    EXPECT_EQ (library.user.size(), before + 2);
    EXPECT_EQ (library.find ("0-0"), nullptr);

    // Nobody shares them: they stay.
    EXPECT_EQ (library.user.back().get(), other);
}

TEST (WavetableLibraryTest, ASharedTableLivesWhileHeldAndIsKnownByTheKeyOfItsSamples)
{
    auto& library = WavetableLibrary::get();
    const size_t before = library.user.size();
    const auto samples = scrambled (104729);
    const juce::String samplesKey = "1234abcd-4096";   // stands for the samples it was built from
    const juce::String samplesText = "4096.samples";   // and for their patch text

    auto* table = library.add (previewTable (samples), samplesKey, samplesText);
    ASSERT_NE (table, nullptr);
    const auto key = table->key;
    ASSERT_NE (key, samplesKey);
    EXPECT_EQ (library.find (samplesKey), table);
    EXPECT_EQ (library.add (previewTable (samples), samplesKey), table) << "known by both keys, listed once";
    EXPECT_EQ (library.user.size(), before + 1);

    // Patches store it as the samples it came from.
    EXPECT_EQ (library.stored (*table).key, samplesKey);
    EXPECT_EQ (library.stored (*table).data, samplesText);

    // Every holder shares the one holding; only a user table of the library can be held.
    auto held = library.share (table);
    auto heldToo = library.share (library.find (key));
    ASSERT_EQ (held.get(), table);
    EXPECT_FALSE (held.owner_before (heldToo) || heldToo.owner_before (held));
    EXPECT_EQ (library.share (nullptr), nullptr);
    EXPECT_EQ (library.share (library.builtIn[0].get()), nullptr);

    held.reset();
    EXPECT_EQ (library.find (key), table) << "one holder is left";

    // The last holder lets go: the table is freed and neither key finds anything.
    heldToo.reset();
    EXPECT_EQ (library.find (key), nullptr);
    EXPECT_EQ (library.find (samplesKey), nullptr);
    EXPECT_EQ (library.user.size(), before);

    // Added again as a table of its own (as from a file), it is stored as its own samples.
    auto* again = library.add (previewTable (samples));
    EXPECT_EQ (again->key, key);
    EXPECT_EQ (library.stored (*again).key, key);
    EXPECT_EQ (library.stored (*again).data.upToFirstOccurrenceOf (".", false, false), "4096");
    library.share (again).reset();
    EXPECT_EQ (library.find (key), nullptr);
    EXPECT_EQ (library.user.size(), before);
}

TEST (WavetableLibraryTest, TimeDomainSamplesPhaseAndPositionOfEachFrame)
{
    const auto frames = timeDomain (5, [] (float phase, float position) { return phase + 10.0f * position; });
    ASSERT_EQ (frames.size(), 5u);
    for (size_t n = 0; n < 5; ++n)
    {
        ASSERT_EQ (frames[n].size(), 2048u);
        EXPECT_FLOAT_EQ (frames[n][0], 10.0f * (float) n / 4.0f);
        EXPECT_FLOAT_EQ (frames[n][1024] - frames[n][0], 0.5f);
        EXPECT_FLOAT_EQ (frames[n][2047] - frames[n][0], 2047.0f / 2048.0f);
    }
    EXPECT_FLOAT_EQ (timeDomain (1, [] (float, float p) { return p; })[0][7], 0.0f);
}
} // namespace
} // namespace vond
