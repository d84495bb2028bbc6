#include "modules/tables/WavetableFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace vond
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// A WAV file as bytes, written by hand so that its header can lie.
struct Wav
{
    int channels = 1;
    int bits = 16;
    int sampleRate = 48000;
    std::vector<float> samples;                // interleaved, -1..1
    std::optional<uint32_t> claimedDataBytes;  // the data chunk's length field, if not the truth
    std::optional<uint32_t> bytesPerSecond;
    std::string clm;                           // the content of a "clm " chunk, if any

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        const auto bytesPerSample = bits / 8;
        const auto dataBytes = (uint32_t) (samples.size() * (size_t) bytesPerSample);
        const auto chunk = [&out] (const char* id, uint32_t length) { out.write (id, 4); out.writeInt ((int) length); };

        out.write ("RIFF", 4);
        out.writeInt (0);   // patched below
        out.write ("WAVE", 4);
        chunk ("fmt ", 16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (sampleRate);
        out.writeInt ((int) bytesPerSecond.value_or ((uint32_t) sampleRate * (uint32_t) channels * (uint32_t) bytesPerSample));
        out.writeShort ((short) (channels * bytesPerSample));
        out.writeShort ((short) bits);
        if (! clm.empty())
        {
            chunk ("clm ", (uint32_t) clm.size());
            out.write (clm.data(), clm.size());
            if (clm.size() % 2 == 1)
                out.writeByte (0);
        }
        chunk ("data", claimedDataBytes.value_or (dataBytes));
        for (float s : samples)
        {
            if (bits == 8)
                out.writeByte ((char) (uint8_t) std::lround (128.0 + 127.0 * s));
            else
                out.writeShort ((short) std::lround (32767.0 * s));
        }

        juce::MemoryBlock block (out.getData(), out.getDataSize());
        const auto riffLength = (int) block.getSize() - 8;
        block.copyFrom (&riffLength, 4, 4);
        return block;
    }
};

// `cycles` of a sine over `length` samples, at `amplitude`.
std::vector<float> sine (size_t length, double cycles, double amplitude = 0.9)
{
    std::vector<float> s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = (float) (amplitude * std::sin (twoPi * cycles * (double) i / (double) length));
    return s;
}

// `frames` frames of `frameSize` samples, each one sine cycle whose amplitude grows with its index.
std::vector<float> growingFrames (int frames, int frameSize)
{
    std::vector<float> s;
    for (int f = 0; f < frames; ++f)
    {
        const auto frame = sine ((size_t) frameSize, 1.0, 0.9 * (f + 1) / frames);
        s.insert (s.end(), frame.begin(), frame.end());
    }
    return s;
}

// Amplitude of harmonic k of one table frame (its preview).
double harmonic (const Wavetable& table, int frame, int k)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < 2048; ++i)
    {
        const double x = table.preview[(size_t) (frame * 2048 + i)];
        re += x * std::cos (twoPi * k * i / 2048.0);
        im += x * std::sin (twoPi * k * i / 2048.0);
    }
    return std::hypot (re, im) / 1024.0;
}

struct Loaded
{
    std::unique_ptr<Wavetable> table;
    juce::String error;
};

Loaded load (const juce::File& file)
{
    Loaded result;
    result.table = wavetableFile::read (file, result.error);
    return result;
}

Loaded load (const test::TempFolder& folder, const Wav& wav, const char* name = "table.wav")
{
    const auto file = folder / name;
    file.replaceWithData (wav.bytes().getData(), wav.bytes().getSize());
    return load (file);
}

Wav mono (std::vector<float> samples, std::string clm = {})
{
    Wav wav;
    wav.samples = std::move (samples);
    wav.clm = std::move (clm);
    return wav;
}

TEST (WavetableFileTest, LengthDecidesFramesAndLongFilesAreSpreadOverTheFirstMegasample)
{
    const test::TempFolder folder;
    struct Case
    {
        const char* what;
        std::vector<float> samples;
        int frames;
        std::vector<std::pair<int, int>> sourceOfFrame;   // table frame -> source frame, amplitude grows with it
        int sourceFrames;
    };
    const Case cases[] {
        { "16 samples, one frame stretched", sine (16, 1.0), 1, {}, 1 },
        { "5000 samples, the whole file as one frame", sine (5000, 1.0), 1, {}, 1 },
        { "10000 samples, four frames of 2048", growingFrames (4, 2048), 4, { { 0, 0 }, { 3, 3 } }, 4 },
        { "300 frames of 2048, 256 spread over all", growingFrames (300, 2048), 256, { { 0, 0 }, { 128, 150 }, { 255, 299 } }, 300 },
        { "past 1048576 samples, only the first counted", growingFrames (512, 2048), 256, { { 0, 0 }, { 128, 257 }, { 255, 511 } }, 512 },
    };
    for (const auto& c : cases)
    {
        auto samples = c.samples;
        if (c.frames == 4)
            samples.resize (10000, 0.5f);   // 1808 samples past the fourth frame are dropped
        if (c.sourceFrames == 512)
            samples.resize (samples.size() + 4 * 2048, 0.0f);   // silent frames no table frame may take
        const auto loaded = load (folder, mono (samples));
        ASSERT_NE (loaded.table, nullptr) << c.what << ": " << loaded.error;
        const auto& table = *loaded.table;
        EXPECT_EQ (table.frames, c.frames) << c.what;
        EXPECT_EQ (table.name, "table");

        // Every frame is one cycle of a sine.
        for (int f = 0; f < table.frames; f += 37)
            EXPECT_LT (harmonic (table, f, 2), 0.01 * harmonic (table, f, 1)) << c.what << ", frame " << f;

        // Which source frame each table frame took, by its amplitude against the last one.
        const double last = harmonic (table, table.frames - 1, 1);
        for (const auto& [frame, source] : c.sourceOfFrame)
        {
            const int lastSource = c.sourceOfFrame.back().second;
            EXPECT_NEAR (harmonic (table, frame, 1) / last, (source + 1.0) / (lastSource + 1.0), 0.003)
                << c.what << ", frame " << frame;
        }
    }

    const auto tooShort = load (folder, mono (sine (10, 1.0)));
    EXPECT_EQ (tooShort.table, nullptr);
    EXPECT_EQ (tooShort.error, "That file is too short to be a wavetable.");
}

TEST (WavetableFileTest, ClmMarkerSetsTheFrameSize)
{
    const test::TempFolder folder;

    // Four cycles in 4096 samples: frames of 1024 hold one cycle each; without the marker, two
    // frames of 2048 hold two.
    const auto marked = load (folder, mono (sine (4096, 4.0), "<!>1024 10000000 wavetable"));
    ASSERT_NE (marked.table, nullptr);
    EXPECT_EQ (marked.table->frames, 4);
    EXPECT_GT (harmonic (*marked.table, 2, 1), 100.0 * harmonic (*marked.table, 2, 2));

    const auto plain = load (folder, mono (sine (4096, 4.0)));
    ASSERT_NE (plain.table, nullptr);
    EXPECT_EQ (plain.table->frames, 2);
    EXPECT_GT (harmonic (*plain.table, 1, 2), 100.0 * harmonic (*plain.table, 1, 1));

    // Sizes outside 32..8192 are not frame sizes: 4096 is a multiple of 2048 again.
    for (const char* clm : { "<!>16 ", "<!>9000", "<!>abc", "<!>" })
    {
        const auto loaded = load (folder, mono (sine (4096, 4.0), clm));
        ASSERT_NE (loaded.table, nullptr) << clm;
        EXPECT_EQ (loaded.table->frames, 2) << clm;
    }
}

TEST (WavetableFileTest, MarkerDigitsAreReadOnlyFromBytesThatExist)
{
    struct Case { std::string bytes; int size; };
    const Case cases[] {
        { "RIFF....clm ....<!>2048 rest", 2048 },
        { "clm <!>1024", 1024 },
        { "clm <!>10", 10 },                    // the text ends here: no byte past it is read
        { "clm <!>", 0 },
        { "clm 0123456789ab<!>512", 0 },        // the marker must start within 16 bytes of "clm "
        { "clm 0123456789a<!>512", 512 },
        { "<!>512 clm ", 0 },                   // only after the chunk id
        { "clm <!>12345678", 12345 },           // five digits at most
    };
    for (const auto& c : cases)
    {
        // Copied into a buffer of exactly its size, so a read past it shows under the sanitizers.
        std::vector<char> exact (c.bytes.begin(), c.bytes.end());
        EXPECT_EQ (wavetableFile::markerFrameSize (exact.data(), exact.size()), c.size) << c.bytes;
    }
}

TEST (WavetableFileTest, MarkerLargerThanTheFilePadsWithSilence)
{
    const test::TempFolder folder;
    // One cycle in 4096 samples, in a frame said to be 8192: the first half of the stretched
    // frame is the cycle, the second half silence.
    const auto loaded = load (folder, mono (sine (4096, 1.0), "<!>8192"));
    ASSERT_NE (loaded.table, nullptr) << loaded.error;
    ASSERT_EQ (loaded.table->frames, 1);
    const auto& preview = loaded.table->preview;
    double firstHalf = 0.0, secondHalf = 0.0;
    for (int i = 0; i < 1024; ++i)
    {
        firstHalf += preview[(size_t) i] * preview[(size_t) i];
        secondHalf += preview[(size_t) (i + 1024)] * preview[(size_t) (i + 1024)];
    }
    EXPECT_LT (secondHalf, 0.01 * firstHalf);
}

TEST (WavetableFileTest, ChannelsAreMixedAndChannelCountsTheReadersCannotTakeAreRefused)
{
    const test::TempFolder folder;

    // 64 channels, one of them silent and the rest the same cycle: the mono mix is that cycle.
    Wav wide;
    wide.channels = 64;
    const auto cycle = sine (2048, 1.0);
    for (float s : cycle)
        for (int c = 0; c < 64; ++c)
            wide.samples.push_back (c == 5 ? 0.0f : s);
    const auto loaded = load (folder, wide);
    ASSERT_NE (loaded.table, nullptr) << loaded.error;
    EXPECT_EQ (loaded.table->frames, 1);
    EXPECT_GT (harmonic (*loaded.table, 0, 1), 0.9);

    for (int channels : { 0, 65, 65535 })
    {
        Wav wav = mono (cycle);
        wav.channels = channels;
        const auto refused = load (folder, wav);
        EXPECT_EQ (refused.table, nullptr) << channels;
        EXPECT_EQ (refused.error, "That file isn't a WAV or AIFF Vondrel can read.") << channels;
    }
}

TEST (WavetableFileTest, HostileFilesAreRefusedOrReadWithinBoundsWithoutBlocking)
{
    const test::TempFolder folder;
    rusage before {};
    getrusage (RUSAGE_SELF, &before);

    // A header claiming 2^31 samples over 4096 real ones: only what the file holds is read.
    Wav huge;
    huge.bits = 8;
    huge.samples = sine (4096, 2.0);
    huge.claimedDataBytes = 0x80000000u;
    const auto claimed = load (folder, huge);
    ASSERT_NE (claimed.table, nullptr) << claimed.error;
    EXPECT_LE (claimed.table->frames, 2);

    // 65535 channels, and a format chunk of more than 64 bits per sample, which makes JUCE's WAV
    // reader take frames of bytes per second / rate bytes (here 2^29 + 1, which it then counts as
    // 8 bits per sample): it would loop for ever on frames larger than its buffer.
    Wav wide = mono (sine (4096, 1.0));
    wide.channels = 65535;
    Wav oddBits = mono (sine (4096, 1.0));
    oddBits.bits = 65535;
    oddBits.sampleRate = 1;
    oddBits.bytesPerSecond = (1u << 29) + 1u;
    for (const Wav* wav : { &wide, &oddBits })
    {
        auto bytes = wav->bytes();
        const auto file = folder / "hostile.wav";
        file.replaceWithData (bytes.getData(), bytes.getSize());
        auto pending = std::async (std::launch::async, [file] { return load (file); });
        ASSERT_EQ (pending.wait_for (std::chrono::seconds (20)), std::future_status::ready) << "the load hangs";
        const auto refused = pending.get();
        EXPECT_EQ (refused.table, nullptr);
        EXPECT_EQ (refused.error, "That file isn't a WAV or AIFF Vondrel can read.");
    }

    // A pipe: opening it for reading would wait for a writer.
    const auto fifo = folder / "pipe.wav";
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    auto pending = std::async (std::launch::async, [fifo] { return load (fifo); });
    if (pending.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        juce::FileOutputStream unblock (fifo);   // lets the blocked open return
        FAIL() << "opening a pipe blocks";
    }
    const auto piped = pending.get();
    EXPECT_EQ (piped.table, nullptr);
    EXPECT_EQ (piped.error, "That file isn't a WAV or AIFF Vondrel can read.");

    EXPECT_EQ (load (folder / "missing.wav").error, "That file isn't a WAV or AIFF Vondrel can read.");
    EXPECT_EQ (load (folder.folder).error, "That file isn't a WAV or AIFF Vondrel can read.");

    rusage after {};
    getrusage (RUSAGE_SELF, &after);
    EXPECT_LT (after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "peak resident size rose by more than 64 MB (in KB)";
}
} // namespace
} // namespace vond
