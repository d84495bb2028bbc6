#include "modules/tables/SampleFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vond::sampleFile
{
std::unique_ptr<RegularFile> RegularFile::open (const juce::File& file)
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
    return std::unique_ptr<RegularFile> (new RegularFile (fd, (int64_t) info.st_size));
}

RegularFile::~RegularFile() { ::close (fd); }

size_t RegularFile::read (int64_t offset, void* dest, size_t bytes) const
{
    size_t got = 0;
    while (got < bytes && offset + (int64_t) got < length)
    {
        const auto n = ::pread (fd, static_cast<char*> (dest) + got, bytes - got, (off_t) (offset + (int64_t) got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // an error or a file that shrank: what was read so far
        got += (size_t) n;
    }
    return got;
}

namespace
{
bool hasId (const uint8_t* at, const char* id) { return std::memcmp (at, id, 4) == 0; }

uint32_t little16 (const uint8_t* b) { return (uint32_t) b[0] | (uint32_t) b[1] << 8; }
uint32_t little32 (const uint8_t* b) { return little16 (b) | little16 (b + 2) << 16; }
uint64_t little64 (const uint8_t* b) { return (uint64_t) little32 (b) | (uint64_t) little32 (b + 4) << 32; }
uint32_t big16 (const uint8_t* b) { return (uint32_t) b[0] << 8 | (uint32_t) b[1]; }
uint32_t big32 (const uint8_t* b) { return big16 (b) << 16 | big16 (b + 2); }

constexpr int bytesPerSample (Encoding encoding)
{
    switch (encoding)
    {
        case Encoding::unsigned8:
        case Encoding::signed8: return 1;
        case Encoding::int16: return 2;
        case Encoding::int24: return 3;
        case Encoding::int32:
        case Encoding::float32: return 4;
    }
    return 1;
}

// A format read here: 1..maxChannels channels of 8-, 16-, 24- or 32-bit integers or of 32-bit
// floats. 8-bit samples are unsigned in WAV, signed in AIFF.
std::optional<Layout> formatOf (uint32_t channels, uint32_t bits, bool isFloat, bool unsigned8, bool bigEndian)
{
    Layout layout;
    layout.channels = (int) channels;
    layout.bigEndian = bigEndian;
    if (isFloat && bits == 32)
        layout.encoding = Encoding::float32;
    else if (! isFloat && bits == 8)
        layout.encoding = unsigned8 ? Encoding::unsigned8 : Encoding::signed8;
    else if (! isFloat && bits == 16)
        layout.encoding = Encoding::int16;
    else if (! isFloat && bits == 24)
        layout.encoding = Encoding::int24;
    else if (! isFloat && bits == 32)
        layout.encoding = Encoding::int32;
    else
        return std::nullopt;
    if (channels < 1 || channels > (uint32_t) maxChannels)
        return std::nullopt;
    return layout;
}

// The whole frames of `bytes` bytes of samples from `start`, as far as the file holds them.
int64_t wholeFrames (const RegularFile& file, const Layout& layout, int64_t start, uint64_t bytes)
{
    const auto inFile = (uint64_t) std::max<int64_t> (0, file.size() - start);
    return (int64_t) (std::min (bytes, inFile) / (uint64_t) layout.bytesPerFrame());
}

// The chunks of a container, one header at a time: `at` is the next chunk's header, `end` where
// the container ends (never past the file).
struct ChunkWalk
{
    const RegularFile& file;
    bool bigEndian;
    int64_t at;
    int64_t end;
    int visited = 0;

    uint8_t id[4] {};
    uint32_t length = 0;   // as the header says: the body may reach past the file
    int64_t body = 0;

    bool next()
    {
        uint8_t header[8];
        if (visited++ >= maxChunks || at + 8 > end || file.read (at, header, 8) != 8)
            return false;
        std::memcpy (id, header, 4);
        length = bigEndian ? big32 (header + 4) : little32 (header + 4);
        body = at + 8;
        at = body + (int64_t) length + (int64_t) (length & 1);   // bodies are padded to even lengths
        return true;
    }

    // The first `size` bytes of the body, or false when the chunk or the file is shorter.
    bool readBody (uint8_t* dest, uint32_t size) const
    {
        return length >= size && file.read (body, dest, size) == size;
    }
};

// WAVE_FORMAT_EXTENSIBLE's sub-format GUIDs as a file stores them: the tail that PCM and IEEE
// float share (their first four bytes hold the format tag, 1 or 3), and the ambisonic PCM one
// that JUCE's reader took too.
constexpr uint8_t guidTail[12] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr uint8_t ambisonicGuid[16] { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

// The channel count and encoding a "fmt " chunk gives, or nothing for a format not read here.
std::optional<Layout> wavFormat (const ChunkWalk& chunk)
{
    uint8_t fmt[40] {};
    if (! chunk.readBody (fmt, 16))
        return std::nullopt;
    const uint32_t tag = little16 (fmt);
    const uint32_t bits = little16 (fmt + 14);
    bool isFloat = tag == 3;
    if (tag == 0xfffe)
    {
        if (! chunk.readBody (fmt, 40))
            return std::nullopt;
        const uint8_t* guid = fmt + 24;
        const bool known = std::memcmp (guid + 4, guidTail, 12) == 0 && (little32 (guid) == 1 || little32 (guid) == 3);
        if (! known && std::memcmp (guid, ambisonicGuid, 16) != 0)
            return std::nullopt;
        isFloat = known && little32 (guid) == 3;
    }
    else if (tag != 1 && tag != 3)
    {
        return std::nullopt;
    }

    if ((int32_t) little32 (fmt + 4) <= 0)
        return std::nullopt;   // no rate: not a file the readers ever took
    return formatOf (little16 (fmt + 2), bits, isFloat, true, false);
}

std::optional<Layout> wavLayout (const RegularFile& file, const uint8_t* header)
{
    // RF64 keeps its 64-bit lengths in a "ds64" chunk right after the header.
    const bool rf64 = hasId (header, "RF64");
    ChunkWalk walk { file, false, 12, rf64 ? file.size() : std::min<int64_t> (file.size(), 8 + (int64_t) little32 (header + 4)) };
    uint64_t rf64DataBytes = 0;
    if (rf64)
    {
        uint8_t ds64[16];
        if (! walk.next() || ! hasId (walk.id, "ds64") || walk.length < 28 || ! walk.readBody (ds64, 16))
            return std::nullopt;
        walk.end = (int64_t) std::min<uint64_t> ((uint64_t) file.size(), 8 + std::min<uint64_t> (little64 (ds64), 1ull << 62));
        rf64DataBytes = little64 (ds64 + 8);
    }

    std::optional<Layout> format;
    std::optional<std::pair<int64_t, uint64_t>> data;   // where the samples start, how many bytes
    while ((! format || ! data) && walk.next())
    {
        if (hasId (walk.id, "fmt "))
        {
            if (! (format = wavFormat (walk)))
                return std::nullopt;
        }
        else if (hasId (walk.id, "data"))
        {
            data = { walk.body, rf64 ? rf64DataBytes : walk.length };
        }
    }
    if (format && data)
    {
        format->dataStart = data->first;
        format->frames = wholeFrames (file, *format, data->first, data->second);
    }
    return format;
}

std::optional<Layout> aiffLayout (const RegularFile& file, const uint8_t* header)
{
    ChunkWalk walk { file, true, 12, std::min<int64_t> (file.size(), 8 + (int64_t) big32 (header + 4)) };
    std::optional<Layout> format;
    int64_t claimedFrames = 0;
    std::optional<std::pair<int64_t, uint64_t>> data;   // where the samples start, how many bytes
    while ((! format || ! data) && walk.next())
    {
        if (hasId (walk.id, "COMM"))
        {
            // Channels, frames, bits, the rate as an 80-bit float, and in AIFC the compression.
            uint8_t comm[22] {};
            if (! walk.readBody (comm, walk.length > 18 ? 22 : 18))
                return std::nullopt;
            const uint8_t* rate = comm + 8;
            if (rate[0] != 0x40 || rate[1] > 0x1c || (big32 (rate + 2) >> (16414 - big16 (rate))) == 0)
                return std::nullopt;   // below 2 Hz, above 2^29 Hz or negative, as JUCE's reader refused

            // Without a compression type the samples are big-endian integers.
            const uint8_t* compression = comm + 18;
            const bool named = walk.length > 18;
            const bool isFloat = named && (hasId (compression, "fl32") || hasId (compression, "FL32"));
            const bool littleEndian = named && hasId (compression, "sowt");
            if (named && ! isFloat && ! littleEndian && ! hasId (compression, "NONE") && ! hasId (compression, "twos"))
                return std::nullopt;
            if (! (format = formatOf (big16 (comm), big16 (comm + 6), isFloat, false, ! littleEndian)))
                return std::nullopt;
            claimedFrames = (int64_t) big32 (comm + 2);   // unsigned: up to 2^32 - 1
        }
        else if (hasId (walk.id, "SSND"))
        {
            // An offset to the first frame and a block size, then the frames.
            uint8_t ssnd[8];
            if (! walk.readBody (ssnd, 8) || big32 (ssnd) > walk.length - 8)
                return std::nullopt;
            data = { walk.body + 8 + (int64_t) big32 (ssnd), walk.length - 8 - big32 (ssnd) };
        }
    }
    if (format && data)
    {
        format->dataStart = data->first;
        format->frames = std::clamp<int64_t> (claimedFrames, 0, wholeFrames (file, *format, data->first, data->second));
    }
    return format;
}

// One sample as -1..1 (integers) or as written (floats).
template <Encoding encoding, bool bigEndian>
float decode (const uint8_t* b)
{
    const auto word = [b] (int size)
    {
        uint32_t x = 0;
        for (int i = 0; i < size; ++i)
            x |= (uint32_t) b[i] << (8 * (bigEndian ? size - 1 - i : i));
        return x;
    };
    if constexpr (encoding == Encoding::unsigned8)
        return (float) ((int) b[0] - 128) * (1.0f / 128.0f);
    else if constexpr (encoding == Encoding::signed8)
        return (float) (int8_t) b[0] * (1.0f / 128.0f);
    else if constexpr (encoding == Encoding::int16)
        return (float) (int16_t) word (2) * (1.0f / 32768.0f);
    else if constexpr (encoding == Encoding::int24)
        return (float) ((int32_t) (word (3) << 8) >> 8) * (1.0f / 8388608.0f);
    else if constexpr (encoding == Encoding::int32)
        return (float) (int32_t) word (4) * (1.0f / 2147483648.0f);
    else
    {
        const uint32_t x = word (4);
        float f;
        std::memcpy (&f, &x, 4);
        return f;
    }
}

// Summed in double, where even 64 channels of the largest float cannot overflow: the mean of
// finite floats is a finite float again.
template <Encoding encoding, bool bigEndian>
void mix (const uint8_t* in, int frames, int channels, float* dest)
{
    constexpr int size = bytesPerSample (encoding);
    const auto divisor = (double) channels;
    for (int f = 0; f < frames; ++f)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c, in += size)
        {
            const float x = decode<encoding, bigEndian> (in);
            if (encoding != Encoding::float32 || std::isfinite (x))
                sum += (double) x;
        }
        dest[f] = (float) (sum / divisor);
    }
}

template <Encoding encoding>
void mixEncoded (bool bigEndian, const uint8_t* in, int frames, int channels, float* dest)
{
    if (bigEndian)
        mix<encoding, true> (in, frames, channels, dest);
    else
        mix<encoding, false> (in, frames, channels, dest);
}
} // namespace

int Layout::bytesPerFrame() const { return channels * bytesPerSample (encoding); }

std::optional<Layout> layoutOf (const RegularFile& file)
{
    uint8_t header[12];
    if (file.read (0, header, 12) != 12)
        return std::nullopt;

    if ((hasId (header, "RIFF") || hasId (header, "RF64")) && hasId (header + 8, "WAVE"))
        return wavLayout (file, header);
    if (hasId (header, "FORM") && (hasId (header + 8, "AIFF") || hasId (header + 8, "AIFC")))
        return aiffLayout (file, header);
    return std::nullopt;
}

void readMono (const RegularFile& file, const Layout& layout, int64_t first, int count, float* dest)
{
    const int frameBytes = layout.bytesPerFrame();
    const int blockFrames = std::clamp (65536 / frameBytes, 1, std::max (1, count));
    std::vector<uint8_t> block ((size_t) (blockFrames * frameBytes));

    for (int done = 0; done < count;)
    {
        const int64_t frame = first + done;
        const int n = (int) std::clamp<int64_t> (layout.frames - frame, 0, std::min (blockFrames, count - done));
        if (n == 0)
        {
            std::fill (dest + done, dest + count, 0.0f);   // past the samples
            return;
        }
        const auto bytes = (size_t) n * (size_t) frameBytes;
        const auto got = file.read (layout.dataStart + frame * frameBytes, block.data(), bytes);
        std::fill (block.begin() + (std::ptrdiff_t) got, block.begin() + (std::ptrdiff_t) bytes, uint8_t (0));   // a file that shrank

        float* out = dest + done;
        switch (layout.encoding)
        {
            case Encoding::unsigned8: mixEncoded<Encoding::unsigned8> (layout.bigEndian, block.data(), n, layout.channels, out); break;
            case Encoding::signed8: mixEncoded<Encoding::signed8> (layout.bigEndian, block.data(), n, layout.channels, out); break;
            case Encoding::int16: mixEncoded<Encoding::int16> (layout.bigEndian, block.data(), n, layout.channels, out); break;
            case Encoding::int24: mixEncoded<Encoding::int24> (layout.bigEndian, block.data(), n, layout.channels, out); break;
            case Encoding::int32: mixEncoded<Encoding::int32> (layout.bigEndian, block.data(), n, layout.channels, out); break;
            case Encoding::float32: mixEncoded<Encoding::float32> (layout.bigEndian, block.data(), n, layout.channels, out); break;
        }
        done += n;
    }
}
} // namespace vond::sampleFile
