#include "modules/tables/WavetableFile.h"
#include "engine/FileNames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vond::wavetableFile
{
namespace
{
constexpr int frameOut = Wavetable::previewSize;   // samples per frame handed to the table
constexpr int readBlock = 4096;                    // samples per channel read at a time

// A regular file read through the descriptor that was checked, so it cannot be swapped for a
// pipe or a device in between. Opened without blocking: opening a pipe would wait for a writer.
class RegularFileStream final : public juce::InputStream
{
public:
    static std::unique_ptr<RegularFileStream> open (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat info {};
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return nullptr;
        }
        return std::unique_ptr<RegularFileStream> (new RegularFileStream (fd, (juce::int64) info.st_size));
    }

    ~RegularFileStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return true;
    }

    int read (void* dest, int bytes) override
    {
        int got = 0;
        while (got < bytes && position < length)
        {
            const auto n = ::pread (fd, static_cast<char*> (dest) + got, (size_t) (bytes - got), (off_t) position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;   // an error or a file that shrank: what was read so far
            got += (int) n;
            position += n;
        }
        return got;
    }

private:
    RegularFileStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}

    const int fd;
    const juce::int64 length;
    juce::int64 position = 0;
};

bool hasId (const char* at, const char* id) { return std::memcmp (at, id, 4) == 0; }

uint32_t littleEndian32 (const char* at)
{
    const auto* b = reinterpret_cast<const uint8_t*> (at);
    return (uint32_t) b[0] | (uint32_t) b[1] << 8 | (uint32_t) b[2] << 16 | (uint32_t) b[3] << 24;
}

// JUCE's WAV reader takes a "fmt " chunk claiming more than 64 bits per sample as bytes per
// second / rate bytes per frame, and then loops for ever reading frames larger than its buffer.
// A WAV whose format chunk is not in the header bytes, or that claims such sizes, is refused.
bool wavFormatIsPlain (const std::vector<char>& header)
{
    const size_t size = header.size();
    if (size < 12 || ! (hasId (header.data(), "RIFF") || hasId (header.data(), "RF64")) || ! hasId (header.data() + 8, "WAVE"))
        return true;   // not a WAV: the AIFF reader has no such path

    for (size_t at = 12; at + 8 <= size;)
    {
        const uint32_t chunkLength = littleEndian32 (header.data() + at + 4);
        if (hasId (header.data() + at, "fmt "))
        {
            if (at + 8 + 16 > size)
                return false;
            const auto* bits = reinterpret_cast<const uint8_t*> (header.data() + at + 8 + 14);
            return ((int) bits[0] | (int) bits[1] << 8) <= 64;
        }
        at += 8 + (size_t) chunkLength + (chunkLength & 1);
    }
    return false;
}
} // namespace

int markerFrameSize (const char* bytes, size_t size)
{
    const char* const end = bytes + size;
    const char* const chunk = std::search (bytes, end, "clm ", "clm " + 4);
    if (chunk == end)
        return 0;
    const char* const marker = std::search (chunk, end, "<!>", "<!>" + 3);
    if (marker == end || marker - chunk >= 16)
        return 0;

    // At most the five bytes after the marker, and only those that exist.
    char digits[6] {};
    const char* const from = marker + 3;
    std::copy (from, from + std::min<std::ptrdiff_t> (5, end - from), digits);
    return std::atoi (digits);
}

std::vector<std::vector<float>> framesOf (const std::vector<float>& mono, int markerSize)
{
    const int length = (int) mono.size();
    int frameSize = markerSize;
    if (frameSize < 32 || frameSize > 8192)
        frameSize = (length % 2048 == 0 || length > 8192) ? 2048 : length;

    const int available = std::max (1, length / frameSize);
    const int count = std::min (available, Wavetable::maxFrames);

    // A marker may claim more samples than the file holds: past the end reads silence.
    const auto sampleAt = [&mono] (int64_t index) { return index < (int64_t) mono.size() ? mono[(size_t) index] : 0.0f; };

    std::vector<std::vector<float>> frames ((size_t) count, std::vector<float> (frameOut));
    for (int j = 0; j < count; ++j)
    {
        int source = j;
        if (available > Wavetable::maxFrames)
            source = (int) std::nearbyint ((double) j * (double) (available - 1) / (double) (count - 1));
        const int64_t first = (int64_t) source * frameSize;

        for (int i = 0; i < frameOut; ++i)
        {
            const double x = (double) i * (double) frameSize / (double) frameOut;
            const auto k = (int64_t) x;
            const auto t = (float) (x - (double) k);
            const float a = sampleAt (first + k % frameSize);
            const float b = sampleAt (first + (k + 1) % frameSize);
            frames[(size_t) j][(size_t) i] = a + (b - a) * t;
        }
    }
    return frames;
}

std::unique_ptr<Wavetable> read (const juce::File& file, juce::String& error)
{
    auto stream = RegularFileStream::open (file);
    if (stream == nullptr)
    {
        error = unreadable;
        return nullptr;
    }
    const auto fileSize = stream->getTotalLength();

    std::vector<char> header ((size_t) std::min<juce::int64> (headerBytes, fileSize));
    header.resize ((size_t) stream->read (header.data(), (int) header.size()));
    stream->setPosition (0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    // The readers trust the header: refuse what they would choke on before asking for samples.
    const int channels = reader != nullptr ? (int) reader->numChannels : 0;
    const int bits = reader != nullptr ? (int) reader->bitsPerSample : 0;
    if (channels < 1 || channels > maxChannels || (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        || ! wavFormatIsPlain (header))
    {
        error = unreadable;
        return nullptr;
    }

    // No more samples than the file can hold, whatever its header claims.
    const juce::int64 fileFrames = fileSize / (channels * bits / 8);
    const int length = (int) std::min ({ reader->lengthInSamples, (juce::int64) maxSamples, fileFrames });
    if (length < minSamples)
    {
        error = tooShort;
        return nullptr;
    }

    std::vector<float> mono ((size_t) length);
    juce::AudioBuffer<float> block (channels, readBlock);
    for (int start = 0; start < length; start += readBlock)
    {
        const int n = std::min (readBlock, length - start);
        block.clear();
        reader->read (block.getArrayOfWritePointers(), channels, start, n);
        for (int c = 0; c < channels; ++c)
        {
            const float* in = block.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                if (std::isfinite (in[i]))
                    mono[(size_t) (start + i)] += in[i] / (float) channels;
        }
    }

    const int markerSize = markerFrameSize (header.data(), header.size());
    return Wavetable::fromFrames (text::fileNameWithoutExtension (file), framesOf (mono, markerSize));
}
} // namespace vond::wavetableFile
