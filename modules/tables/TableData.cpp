/*
 * Converts 16-bit preview samples to JUCE base-64 text and back, and splits decoded samples into
 * frames. decode checks the text's form with isWellFormed before JUCE's decoder sees it, then
 * keeps only whole frames, up to Wavetable::maxFrames; framesOf scales each sample to float.
 */
#include "modules/tables/TableData.h"

namespace vond::tableData
{
namespace
{
// JUCE's base-64 digits.
bool isDigit64 (juce::juce_wchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '.';
}

bool isWellFormed (const juce::String& text)
{
    const int dot = text.indexOfChar ('.');
    // At most seven prefix digits, so getLargeIntValue cannot overflow before the maxBytes check.
    if (dot < 1 || dot > 7 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;
    const int64_t bytes = text.substring (0, dot).getLargeIntValue();
    if (bytes > maxBytes)
        return false;

    int64_t digits = 0;
    for (auto p = text.getCharPointer() + dot + 1; ! p.isEmpty(); ++digits)
        if (! isDigit64 (p.getAndAdvance()))
            return false;
    // Each digit carries 6 bits, rounded up: 4096 bytes are 32768 bits, (32768 + 5) / 6 = 5462
    // digits.
    return digits == (bytes * 8 + 5) / 6;
}
} // namespace

juce::String encode (const std::vector<int16_t>& samples)
{
    juce::MemoryBlock block (samples.size() * 2);
    auto* bytes = static_cast<uint8_t*> (block.getData());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Two's-complement bits written low byte first.
        const auto bits = (uint16_t) samples[i];
        bytes[2 * i] = (uint8_t) (bits & 0xff);
        bytes[2 * i + 1] = (uint8_t) (bits >> 8);
    }
    return block.toBase64Encoding();
}

std::vector<int16_t> decode (const juce::String& text)
{
    juce::MemoryBlock block;
    if (! isWellFormed (text) || ! block.fromBase64Encoding (text))
        return {};

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // A partial trailing frame is dropped: 5000 bytes give 2500 samples, one frame of 2048.
    const size_t frames = std::min (block.getSize() / 2 / Wavetable::previewSize, (size_t) Wavetable::maxFrames);
    std::vector<int16_t> samples (frames * Wavetable::previewSize);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t) (uint16_t) (bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

std::vector<std::vector<float>> framesOf (const std::vector<int16_t>& samples)
{
    std::vector<std::vector<float>> frames (samples.size() / Wavetable::previewSize);
    auto next = samples.begin();
    for (auto& frame : frames)
    {
        frame.reserve (Wavetable::previewSize);
        for (int i = 0; i < Wavetable::previewSize; ++i)
            frame.push_back ((float) *next++ / 32767.0f);
    }
    return frames;
}
} // namespace vond::tableData
