#pragma once
// The samples of a WAV or AIFF file a user hands us, read by our own code. Such a file is
// hostile, and so are third-party readers with it (JUCE's parse every metadata chunk without
// bounds), so no byte of it reaches a parser we have not bounded: only the container's chunk
// headers, its format chunk ("fmt " or "COMM") and its sample chunk ("data" or "SSND") are read,
// every other chunk is skipped unread, and every length is checked against the file's size.
//
// Read: RIFF and RF64 WAV of 8-bit unsigned, 16-, 24- and 32-bit integer or 32-bit float samples
// (WAVE_FORMAT_EXTENSIBLE too); AIFF and AIFC of 8-, 16-, 24- and 32-bit integer samples,
// big-endian ("NONE", "twos") or little-endian ("sowt"), or 32-bit big-endian float ("fl32").

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vond::sampleFile
{
constexpr int maxChannels = 64;
constexpr int maxChunks = 1024;   // chunk headers looked at before the walk gives up

// A regular file read at any offset through the descriptor that was checked, so it cannot be
// swapped for a pipe or a device in between. Pipes, devices and folders are refused: opening is
// non-blocking, since opening a pipe would wait for a writer.
class RegularFile
{
public:
    static std::unique_ptr<RegularFile> open (const juce::File& file);
    ~RegularFile();

    int64_t size() const { return length; }

    // Up to `bytes` bytes from `offset`; fewer at the end of the file or on an error.
    size_t read (int64_t offset, void* dest, size_t bytes) const;

private:
    RegularFile (int descriptor, int64_t size) : fd (descriptor), length (size) {}

    const int fd;
    const int64_t length;

    JUCE_DECLARE_NON_COPYABLE (RegularFile)
};

enum class Encoding { unsigned8, signed8, int16, int24, int32, float32 };

// Where a file's samples lie and how they are written.
struct Layout
{
    int channels = 0;           // 1..maxChannels
    Encoding encoding = Encoding::int16;
    bool bigEndian = false;
    int64_t dataStart = 0;      // byte offset of the first frame
    int64_t frames = 0;         // whole frames the file holds there, whatever its header claims

    int bytesPerFrame() const;
};

// The layout of a WAV or AIFF file, or nothing for any other file or a format not read here. A
// file without a sample chunk has 0 frames.
std::optional<Layout> layoutOf (const RegularFile& file);

// Frames first .. first + count - 1 mixed to mono into dest: the mean of the channels' samples
// (integers scaled to -1..1), taken in double, so any finite samples give a finite mean; a
// sample that is not finite counts as 0, and frames past the end of the file read 0.
void readMono (const RegularFile& file, const Layout& layout, int64_t first, int count, float* dest);
} // namespace vond::sampleFile
