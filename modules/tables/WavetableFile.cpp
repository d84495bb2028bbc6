#include "modules/tables/WavetableFile.h"
#include "engine/FileNames.h"
#include "modules/tables/SampleFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vond::wavetableFile
{
namespace
{
constexpr int frameOut = Wavetable::previewSize;   // samples per frame handed to the table

// Where a table's frames lie in a signal of `length` samples (at least minSamples): frames of
// `markerSize` samples when that lies in 32..8192, otherwise of 2048, or the whole signal as one
// frame when it is no multiple of 2048 and at most 8192 long. At most 256, spread evenly over
// the signal.
struct FrameLayout
{
    int frameSize = 0;
    std::vector<int64_t> starts;   // the first sample of each frame the table takes
};

FrameLayout frameLayout (int64_t length, int markerSize)
{
    FrameLayout layout;
    layout.frameSize = markerSize;
    if (markerSize < 32 || markerSize > 8192)
        layout.frameSize = (int) ((length % 2048 == 0 || length > 8192) ? 2048 : length);

    const int64_t available = std::max<int64_t> (1, length / layout.frameSize);
    const int count = (int) std::min<int64_t> (available, Wavetable::maxFrames);
    for (int j = 0; j < count; ++j)
    {
        int64_t source = j;
        if (available > Wavetable::maxFrames)
            source = (int64_t) std::nearbyint ((double) j * (double) (available - 1) / (double) (count - 1));
        layout.starts.push_back (source * layout.frameSize);
    }
    return layout;
}

// One frame stretched to 2048 samples by linear interpolation, wrapping inside the frame.
std::vector<float> stretched (const std::vector<float>& frame)
{
    const auto size = (int64_t) frame.size();
    std::vector<float> out (frameOut);
    for (int i = 0; i < frameOut; ++i)
    {
        const double x = (double) i * (double) size / (double) frameOut;
        const auto k = (int64_t) x;
        const auto t = (float) (x - (double) k);
        const float a = frame[(size_t) (k % size)];
        const float b = frame[(size_t) ((k + 1) % size)];
        out[(size_t) i] = a + (b - a) * t;
    }
    return out;
}
} // namespace

int markerFrameSize (const char* bytes, size_t size)
{
    const char* const end = bytes + size;
    static constexpr char clm[] = "clm ", mark[] = "<!>";
    const char* const chunk = std::search (bytes, end, clm, clm + 4);
    if (chunk == end)
        return 0;
    const char* const marker = std::search (chunk, end, mark, mark + 3);
    if (marker == end || marker - chunk >= 16)
        return 0;

    // At most the five bytes after the marker, and only those that exist.
    char digits[6] {};
    const char* const from = marker + 3;
    std::copy (from, from + std::min<std::ptrdiff_t> (5, end - from), digits);
    return std::atoi (digits);
}

std::unique_ptr<Wavetable> read (const juce::File& file, juce::String& error)
{
    const auto source = sampleFile::RegularFile::open (file);
    const auto samples = source != nullptr ? sampleFile::layoutOf (*source) : std::nullopt;
    if (! samples)
    {
        error = unreadable;
        return nullptr;
    }

    const int64_t length = std::min<int64_t> (samples->frames, maxSamples);
    if (length < minSamples)
    {
        error = tooShort;
        return nullptr;
    }

    std::vector<char> header ((size_t) std::min<int64_t> (headerBytes, source->size()));
    header.resize (source->read (0, header.data(), header.size()));
    const auto layout = frameLayout (length, markerFrameSize (header.data(), header.size()));

    // Only the frames the table takes are read. A marker may claim more samples than the file
    // holds: past the end reads silence.
    std::vector<std::vector<float>> frames;
    for (const int64_t start : layout.starts)
    {
        auto& frame = frames.emplace_back ((size_t) layout.frameSize);
        const int count = (int) std::min<int64_t> (layout.frameSize, length - start);
        sampleFile::readMono (*source, *samples, start, count, frame.data());
    }

    // The table drops each frame's DC and is normalised anyway. Both are done here first, in
    // double: every frame loses its mean, and all are brought to a peak of 1 together (so they
    // keep their relative loudness). Samples as large as the largest float then cannot overflow
    // the stretch or the transform, a frame that holds nothing but such a constant (DC, which no
    // table keeps) cannot push the other frames down to nothing, and the smallest floats keep
    // their precision.
    std::vector<double> means;
    double peak = 0.0;
    for (const auto& frame : frames)
    {
        double sum = 0.0;
        for (const float x : frame)
            sum += (double) x;
        const double mean = sum / (double) frame.size();
        means.push_back (mean);
        for (const float x : frame)
            peak = std::max (peak, std::abs ((double) x - mean));
    }

    std::vector<std::vector<float>> out;
    for (size_t f = 0; f < frames.size(); ++f)
    {
        for (auto& x : frames[f])
            x = peak > 0.0 ? (float) (((double) x - means[f]) / peak) : 0.0f;
        out.push_back (stretched (frames[f]));
    }
    return Wavetable::fromFrames (text::fileNameWithoutExtension (file), out);
}
} // namespace vond::wavetableFile
