#include "modules/tables/WavetableFile.h"
#include "support/AudioFileBytes.h"
#include "support/Signal.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vond
{
namespace
{
constexpr double twoPi = 6.283185307179586;

using Wav = test::AudioFileBytes;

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
    return std::abs (test::harmonic (table.preview.data() + (size_t) frame * 2048, 2048, k));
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
    wav.writeTo (file);
    return load (file);
}

Wav mono (std::vector<float> samples, std::string clm = {})
{
    Wav wav;
    wav.samples = std::move (samples);
    if (! clm.empty())
        wav.chunksBefore.emplace_back ("clm ", std::move (clm));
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
        const auto file = folder / "hostile.wav";
        wav->writeTo (file);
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

// ---------------------------------------------------------------------------------------------
// Formats, hostile containers and cost.

// What JUCE's own readers make of a trusted file, mixed to mono and cut into frames of 2048, as
// a table: what every plain file of whole 2048-sample frames gave before the reading was ours.
std::unique_ptr<Wavetable> tableThroughJuce (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file.createInputStream()));
    if (reader == nullptr)
        return nullptr;
    const int channels = (int) reader->numChannels;
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (channels, length);
    reader->read (&buffer, 0, length, 0, true, true);
    std::vector<std::vector<float>> frames ((size_t) (length / 2048), std::vector<float> (2048));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < (int) frames.size() * 2048; ++i)
            frames[(size_t) (i / 2048)][(size_t) (i % 2048)] += buffer.getSample (c, i) / (float) channels;
    return Wavetable::fromFrames ("reference", frames);
}

float largestDifference (const Wavetable& a, const Wavetable& b)
{
    if (a.data.size() != b.data.size())
        return std::numeric_limits<float>::infinity();
    float largest = 0.0f;
    for (size_t i = 0; i < a.data.size(); ++i)
        largest = std::max (largest, std::abs (a.data[i] - b.data[i]));
    return largest;
}

// `frames` frames of 2048 samples on `channels` channels, interleaved: each channel and frame
// its own mixture of the first harmonics, so a swapped channel, frame or byte shows.
std::vector<float> harmonicFrames (int frames, int channels, float amplitude = 0.9f)
{
    std::vector<float> s;
    for (int i = 0; i < frames * 2048; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double phase = twoPi * (i % 2048) / 2048.0;
            const int f = i / 2048;
            s.push_back ((float) (amplitude * (0.5 * std::sin (phase + c) + 0.3 * std::sin ((f + 2) * phase) + 0.15 * std::cos ((c + 3) * phase))));
        }
    return s;
}

TEST (WavetableFileTest, PlainFilesGiveTheTableJucesReadersGave)
{
    const test::TempFolder folder;
    using Kind = Wav::Kind;
    struct Case
    {
        const char* what;
        Kind kind;
        int bits;
        bool isFloat = false;
        int channels = 1;
        bool extensible = false;
        const char* compression = "NONE";
    };
    const Case cases[] {
        { "WAV 8-bit", Kind::wav, 8 },
        { "WAV 16-bit stereo", Kind::wav, 16, false, 2 },
        { "WAV 24-bit, 3 channels", Kind::wav, 24, false, 3 },
        { "WAV 32-bit", Kind::wav, 32 },
        { "WAV 32-bit float stereo", Kind::wav, 32, true, 2 },
        { "WAV extensible 24-bit", Kind::wav, 24, false, 2, true },
        { "WAV extensible float", Kind::wav, 32, true, 1, true },
        { "RF64 16-bit stereo", Kind::rf64, 16, false, 2 },
        { "AIFF 8-bit", Kind::aiff, 8 },
        { "AIFF 16-bit stereo", Kind::aiff, 16, false, 2 },
        { "AIFF 24-bit", Kind::aiff, 24 },
        { "AIFF 32-bit", Kind::aiff, 32 },
        { "AIFC 16-bit", Kind::aifc, 16 },
        { "AIFC sowt 16-bit stereo", Kind::aifc, 16, false, 2, false, "sowt" },
        { "AIFC sowt 24-bit", Kind::aifc, 24, false, 1, false, "sowt" },
        { "AIFC fl32 stereo", Kind::aifc, 32, true, 2 },
    };
    for (const auto& c : cases)
    {
        for (const bool chunksAround : { false, true })
        {
            Wav file;
            file.kind = c.kind;
            file.bits = c.bits;
            file.isFloat = c.isFloat;
            file.channels = c.channels;
            file.extensible = c.extensible;
            file.compression = c.compression;
            file.samples = harmonicFrames (3, c.channels);
            if (chunksAround)
            {
                // An odd-sized chunk before the samples (so the walk must skip its pad byte) and
                // metadata after them.
                file.chunksBefore = { { "JUNK", "odd" }, { "LIST", "INFOINAM\x04\0\0\0name" } };
                file.chunksAfter = { { "cue ", std::string (28, '\0') } };
            }
            const auto path = folder / "plain.audio";
            file.writeTo (path);
            const auto what = std::string (c.what) + (chunksAround ? ", chunks around the samples" : "");

            const auto reference = tableThroughJuce (path);
            ASSERT_NE (reference, nullptr) << what;
            const auto loaded = load (path);
            ASSERT_NE (loaded.table, nullptr) << what << ": " << loaded.error;
            ASSERT_EQ (loaded.table->frames, 3) << what;
            EXPECT_LT (largestDifference (*loaded.table, *reference), 1e-5f) << what;
        }
    }
}

// A WAV of one sine cycle with `chunk` before or after its samples.
Wav sineWith (std::pair<std::string, std::string> chunk, bool afterTheSamples)
{
    Wav wav = mono (sine (2048, 1.0));
    (afterTheSamples ? wav.chunksAfter : wav.chunksBefore).push_back (std::move (chunk));
    return wav;
}

std::string le32 (uint32_t x) { return { (char) x, (char) (x >> 8), (char) (x >> 16), (char) (x >> 24) }; }

std::string nested (int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

TEST (WavetableFileTest, MetadataChunksAreNeverParsed)
{
    // Each case runs in a child process of its own, so a crash or a hang of the reader shows as
    // this case's failure (the alarm ends a child that hangs) instead of ending the test run.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const test::TempFolder folder;

    struct Case
    {
        const char* what;
        Wav wav;
        uint32_t lastChunkClaims = 0;   // the last chunk's length field, when it lies
    };
    // A chunk that declares nearly 2 GB and the most loops or cues, ending where the file does.
    const auto loops = [] (const char* id, size_t countAt)
    {
        std::string body (64, '\0');
        body.replace (countAt, 4, le32 (0x7fffffffu));
        return sineWith ({ id, body }, true);
    };
    const Case cases[] {
        { "iXML of 30000 nested elements", sineWith ({ "iXML", "<BWFXML>" + nested (30000) + "</BWFXML>" }, false) },
        { "axml of 30000 nested elements", sineWith ({ "axml", nested (30000) }, false) },
        { "iXML with an instruction after an empty element", sineWith ({ "iXML", "<BWFXML><ASWG/><?x?>b</BWFXML>" }, false) },
        { "iXML ending in a character reference", sineWith ({ "iXML", "<BWFXML><ASWG><a>&#x" }, false) },
        { "iXML naming an unknown entity, read as markup", sineWith ({ "iXML", "<BWFXML><ASWG>&<a/><b>&#x;</ASWG></BWFXML>" }, false) },
        { "smpl of 2 GB and 2^31 - 1 loops", loops ("smpl", 28), 0x7ffffff0u },
        { "cue  of 2 GB and 2^31 - 1 cues", loops ("cue ", 0), 0x7ffffff0u },
    };
    for (const auto& c : cases)
    {
        auto bytes = c.wav.bytes();
        if (c.lastChunkClaims != 0)
            bytes.copyFrom (le32 (c.lastChunkClaims).data(), (int) bytes.getSize() - 64 - 4, 4);
        (folder / "hostile.wav").replaceWithData (bytes.getData(), bytes.getSize());
        const auto file = folder / "hostile.wav";
        EXPECT_EXIT (
            {
                alarm (30);
                const auto loaded = load (file);
                std::_Exit (loaded.table != nullptr && loaded.table->frames == 1 && harmonic (*loaded.table, 0, 1) > 0.9 ? 0 : 1);
            },
            testing::ExitedWithCode (0), "")
            << c.what;
    }
}

// A float file may hold any value a float can. Every finite file gives a finite table shaped as
// the same signal at a plain level gives it, normalised to a peak of 1, and samples that are not
// finite count as 0.
TEST (WavetableFileTest, AnyFloatSamplesGiveAFiniteTableOfTheirShape)
{
    const test::TempFolder folder;
    constexpr float largest = std::numeric_limits<float>::max();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const auto square = [] (float level)
    {
        std::vector<float> s (4096);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = (i % 2048) < 1024 ? level : -level;
        return s;
    };
    // Each sample +level or -level at random (the same signs every call).
    const auto signs = [] (float level)
    {
        juce::Random random (34);
        std::vector<float> s (2048);
        for (auto& x : s)
            x = random.nextBool() ? level : -level;
        return s;
    };
    const auto scaled = [] (std::vector<float> s, float by)
    {
        for (auto& x : s)
            x *= by;
        return s;
    };
    const auto joined = [] (std::vector<float> a, const std::vector<float>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    // Each sample of `first` beside the same sample of `second`: two interleaved channels; or
    // each sample on `channels` channels.
    const auto beside = [] (const std::vector<float>& first, const std::vector<float>& second)
    {
        std::vector<float> s;
        for (size_t i = 0; i < first.size(); ++i)
            s.insert (s.end(), { first[i], second[i] });
        return s;
    };
    const auto onEach = [] (const std::vector<float>& mono, int channels)
    {
        std::vector<float> s;
        for (float x : mono)
            s.insert (s.end(), (size_t) channels, x);
        return s;
    };
    // A sine cycle with NaN at every 7th sample, +infinity at every 11th and -infinity at every
    // 13th, or 0 in their places.
    const auto spoilt = [] (bool withZeros)
    {
        auto s = sine (2048, 1.0);
        for (size_t i = 0; i < s.size(); ++i)
            if (i % 7 == 3 || i % 11 == 5 || i % 13 == 8)
                s[i] = withZeros ? 0.0f : i % 7 == 3 ? nan : i % 11 == 5 ? infinity : -infinity;
        return s;
    };
    const auto dc = [] (float level) { return std::vector<float> (2048, level); };

    struct Case
    {
        const char* what;
        std::vector<float> samples;
        std::vector<float> shape;   // the same signal at a plain level
        int channels = 1;
    };
    const Case cases[] {
        { "a square of the largest floats", square (largest), square (0.5f) },
        { "the largest floats with random signs", signs (largest), signs (0.5f) },
        { "a sine cycle reaching the largest float", scaled (sine (2048, 1.0, 1.0), largest), sine (2048, 1.0, 0.5) },
        { "two channels near the largest float, summed", scaled (harmonicFrames (2, 2, 1.0f), 3.0e38f), harmonicFrames (2, 2, 0.5f), 2 },
        { "10 channels of the largest floats", onEach (square (largest), 10), onEach (square (0.5f), 10), 10 },
        { "64 channels of the largest floats", onEach (square (largest), 64), onEach (square (0.5f), 64), 64 },
        { "a sine frame beside a frame of the largest float", joined (sine (2048, 1.0), dc (largest)), joined (sine (2048, 1.0), dc (0.5f)) },
        { "a sine frame beside a frame of the largest float, negated", joined (dc (-largest), sine (2048, 1.0)), joined (dc (-0.5f), sine (2048, 1.0)) },
        { "a sine frame beside a square of the largest floats, far louder", joined (sine (2048, 1.0), square (largest)), joined (dc (0.0f), square (0.5f)) },
        { "a square of denormal floats", square (1.0e-40f), square (0.5f) },
        { "a sine cycle of denormal floats", scaled (sine (2048, 1.0, 1.0), 1.0e-39f), sine (2048, 1.0, 0.5) },
        { "NaN and infinities in a sine", spoilt (false), spoilt (true) },
        { "a channel of infinities beside a sine", beside (sine (2048, 1.0), dc (infinity)), beside (sine (2048, 1.0), dc (0.0f)), 2 },
        { "a channel of NaN beside the largest floats", beside (dc (nan), square (largest)), beside (dc (0.0f), square (0.5f)), 2 },
    };
    for (const auto& c : cases)
    {
        Wav wav;
        wav.bits = 32;
        wav.isFloat = true;
        wav.channels = c.channels;
        wav.samples = c.samples;
        const auto loaded = load (folder, wav);
        ASSERT_NE (loaded.table, nullptr) << c.what << ": " << loaded.error;
        const auto& table = *loaded.table;
        EXPECT_TRUE (std::all_of (table.data.begin(), table.data.end(), [] (float x) { return std::isfinite (x); })) << c.what;
        float peak = 0.0f;
        for (size_t i = 0; i < (size_t) table.frames * 4096; ++i)
            peak = std::max (peak, std::abs (table.data[i]));
        EXPECT_NEAR (peak, 1.0f, 1e-6f) << c.what << ": level 0's peak";

        wav.samples = c.shape;
        const auto plain = load (folder, wav);
        ASSERT_NE (plain.table, nullptr) << c.what;
        EXPECT_LT (largestDifference (table, *plain.table), 1e-4f) << c.what;
    }

    // Beside a frame of nothing but the largest float (DC, which no table keeps), the sine is
    // the table's one sound: a sine at a peak of 1.
    Wav wav;
    wav.bits = 32;
    wav.isFloat = true;
    wav.samples = joined (sine (2048, 1.0), dc (largest));
    const auto loaded = load (folder, wav);
    ASSERT_NE (loaded.table, nullptr);
    ASSERT_EQ (loaded.table->frames, 2);
    EXPECT_NEAR (harmonic (*loaded.table, 0, 1), 1.0, 1e-3);
    for (int k = 2; k <= 5; ++k)
        EXPECT_LT (harmonic (*loaded.table, 0, k), 1e-4) << "harmonic " << k;
    EXPECT_LT (harmonic (*loaded.table, 1, 1), 1e-4) << "the DC frame is silent";
}

// Bytes this process has read through system calls so far.
int64_t bytesReadSoFar()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/io").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("rchar:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return -1;
}

TEST (WavetableFileTest, HugeFileReadsOnlyTheFramesTheTableTakes)
{
    const test::TempFolder folder;
    // 64 channels of 16-bit samples over 2 GB, sparse: one sine cycle in its first frame, the
    // rest never written. Its first 1048576 samples hold 512 frames of 2048, of which the table
    // takes 256.
    Wav wav;
    wav.channels = 64;
    for (float s : sine (2048, 1.0))
        wav.samples.insert (wav.samples.end(), 64, s);
    constexpr juce::int64 size = juce::int64 (1) << 31;
    wav.claimedDataBytes = (uint32_t) (size - 1024);
    const auto file = folder / "huge.wav";
    wav.writeTo (file);
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), size), 0);

    const auto before = bytesReadSoFar();
    const auto loaded = load (file);
    const auto read = bytesReadSoFar() - before;
    ASSERT_NE (loaded.table, nullptr) << loaded.error;
    EXPECT_EQ (loaded.table->frames, 256);
    EXPECT_GT (harmonic (*loaded.table, 0, 1), 0.9);

    const juce::int64 framesTaken = 256 * 2048 * 64 * 2;
    EXPECT_GT (read, 0);
    EXPECT_LT (read, framesTaken + 1024 * 1024) << "bytes read";
}

TEST (WavetableFileTest, LyingContainersAreReadOnlyWithinTheFile)
{
    const test::TempFolder folder;
    const auto patched = [] (const Wav& wav, size_t at, uint64_t value, size_t bytes)
    {
        auto block = wav.bytes();
        block.copyFrom (&value, (int) at, bytes);   // little-endian, as this machine
        return block;
    };
    const auto sineFile = [] (Wav::Kind kind)
    {
        Wav wav = mono (sine (4096, 2.0));
        wav.kind = kind;
        return wav;
    };
    const auto aiff = sineFile (Wav::Kind::aiff);
    Wav shortSsnd = aiff;
    shortSsnd.claimedDataBytes = 8 + 2048 * 2;   // the sample chunk holds half of COMM's frames
    // COMM counts of 2^31 and more, over the 4096 frames the sample chunk holds.
    const auto claimingFrames = [&sineFile] (Wav::Kind kind, uint32_t frames)
    {
        Wav wav = sineFile (kind);
        wav.claimedFrames = frames;
        return wav.bytes();
    };
    Wav hugeChunk = sineFile (Wav::Kind::wav);
    hugeChunk.chunksBefore = { { "JUNK", "" } };
    const size_t junkLength = 12 + 8 + 16 + 4;
    const size_t ssndOffset = 12 + 8 + 18 + 8;

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int frames;                  // 0: refused with `error`
        const char* error = "";
        juce::int64 sparseSize = 0;  // the file's size, when it is extended without being written
    };
    const Case cases[] {
        { "a chunk before the samples claiming 4 GB", patched (hugeChunk, junkLength, 0xffffffffu, 4), 0, wavetableFile::tooShort },
        { "an AIFF sample chunk whose offset lies past it", patched (aiff, ssndOffset, 0x7f7f7f7fu, 4), 0, wavetableFile::unreadable },
        { "an AIFF sample chunk shorter than COMM says", shortSsnd.bytes(), 1 },
        { "an AIFF COMM claiming 2^31 frames", claimingFrames (Wav::Kind::aiff, 0x80000000u), 2 },
        { "an AIFF COMM claiming 2^32 - 1 frames", claimingFrames (Wav::Kind::aiff, 0xffffffffu), 2 },
        { "an AIFC COMM claiming 3 * 2^30 frames", claimingFrames (Wav::Kind::aifc, 0xc0000000u), 2 },
        { "an RF64 size of 2^63 bytes", patched (sineFile (Wav::Kind::rf64), 28, 0x7fffffffffffffffull, 8), 2 },
        { "a compressed WAV (ADPCM)", patched (sineFile (Wav::Kind::wav), 20, 2, 2), 0, wavetableFile::unreadable },
        { "a format chunk of 14 bytes", patched (sineFile (Wav::Kind::wav), 16, 14, 4), 0, wavetableFile::unreadable },
        // RIFF and "fmt ", then 2 GB of zeros: 2^28 empty chunks, which the walk gives up on.
        { "2 GB of empty chunks", juce::MemoryBlock (patched (sineFile (Wav::Kind::wav), 4, 0x7ffffff8u, 4).getData(), 36), 0,
          wavetableFile::tooShort, juce::int64 (1) << 31 },
    };
    for (const auto& c : cases)
    {
        const auto file = folder / "lying.wav";
        file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        if (c.sparseSize > 0)
            ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), c.sparseSize), 0) << c.what;

        const auto before = bytesReadSoFar();
        const auto loaded = load (file);
        EXPECT_LT (bytesReadSoFar() - before, 256 * 1024) << c.what;
        if (c.frames == 0)
        {
            EXPECT_EQ (loaded.table, nullptr) << c.what;
            EXPECT_EQ (loaded.error, juce::String (c.error)) << c.what;
        }
        else
        {
            ASSERT_NE (loaded.table, nullptr) << c.what << ": " << loaded.error;
            EXPECT_EQ (loaded.table->frames, c.frames) << c.what;
        }
    }
}
} // namespace
} // namespace vond
