#pragma once
// WAV, RF64, AIFF and AIFC files as bytes, written by hand so that every field can lie and any
// chunk can be added: the fixtures of the wavetable file tests, hostile ones included.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vond::test
{
struct AudioFileBytes
{
    enum class Kind { wav, rf64, aiff, aifc };

    Kind kind = Kind::wav;
    int channels = 1;
    int bits = 16;                             // 8, 24, 32; any other value is written as 16-bit samples
    bool isFloat = false;                      // 32-bit IEEE float (an AIFC then says "fl32")
    bool extensible = false;                   // WAV: WAVE_FORMAT_EXTENSIBLE
    const char* compression = "NONE";          // AIFC's compression type ("sowt": little-endian)
    int sampleRate = 48000;
    std::vector<float> samples;                // interleaved, -1..1 (floats are written as they are)
    std::vector<std::pair<std::string, std::string>> chunksBefore;   // id and body, before the samples
    std::vector<std::pair<std::string, std::string>> chunksAfter;    // and after them
    std::optional<uint32_t> claimedDataBytes;  // the sample chunk's length field, if not the truth
    std::optional<uint32_t> claimedFrames;     // AIFF: COMM's frame count, if not the truth
    std::optional<uint32_t> bytesPerSecond;    // WAV

    bool isWav() const { return kind == Kind::wav || kind == Kind::rf64; }
    bool littleEndian() const { return isWav() || std::string (compression) == "sowt"; }
    int bytesPerSample() const { return bits == 8 || bits == 24 || bits == 32 ? bits / 8 : 2; }
    uint32_t dataBytes() const { return (uint32_t) (samples.size() * (size_t) bytesPerSample()); }

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        if (isWav())
            writeWav (out);
        else
            writeAiff (out);

        // The container's length: RIFF's and AIFF's field, or RF64's in its "ds64" chunk.
        juce::MemoryBlock block (out.getData(), out.getDataSize());
        const auto size = (uint64_t) block.getSize() - 8;
        if (kind == Kind::rf64)
            block.copyFrom (&size, 20, 8);
        else if (isWav())
            block.copyFrom (&size, 4, 4);
        else
        {
            const auto bigEndian = juce::ByteOrder::swapIfLittleEndian ((uint32_t) size);
            block.copyFrom (&bigEndian, 4, 4);
        }
        return block;
    }

    // The file's bytes written to `file`.
    void writeTo (const juce::File& file) const
    {
        const auto block = bytes();
        file.replaceWithData (block.getData(), block.getSize());
    }

private:
    void word (juce::MemoryOutputStream& out, uint32_t x) const
    {
        if (isWav())
            out.writeInt ((int) x);
        else
            out.writeIntBigEndian ((int) x);
    }

    void half (juce::MemoryOutputStream& out, int x) const
    {
        if (isWav())
            out.writeShort ((short) x);
        else
            out.writeShortBigEndian ((short) x);
    }

    void chunk (juce::MemoryOutputStream& out, const std::string& id, const std::string& body) const
    {
        out.write (id.data(), 4);
        word (out, (uint32_t) body.size());
        out.write (body.data(), body.size());
        if (body.size() % 2 == 1)
            out.writeByte (0);
    }

    void writeSamples (juce::MemoryOutputStream& out) const
    {
        const int size = bytesPerSample();
        for (float s : samples)
        {
            uint32_t x = 0;
            if (isFloat)
                std::memcpy (&x, &s, 4);
            else if (size == 1)
                x = isWav() ? (uint32_t) std::lround (128.0 + 127.0 * s) : (uint32_t) std::lround (127.0 * s);
            else
                x = (uint32_t) (int64_t) std::llround (std::ldexp ((double) s, 8 * size - 1) * (1.0 - std::ldexp (1.0, 1 - 8 * size)));
            for (int b = 0; b < size; ++b)
                out.writeByte ((char) (x >> (8 * (littleEndian() ? b : size - 1 - b))));
        }
        if (dataBytes() % 2 == 1)
            out.writeByte (0);
    }

    void writeWav (juce::MemoryOutputStream& out) const
    {
        const bool rf64 = kind == Kind::rf64;
        out.write (rf64 ? "RF64" : "RIFF", 4);
        word (out, rf64 ? 0xffffffffu : 0u);   // RIFF's is patched in bytes()
        out.write ("WAVE", 4);
        if (rf64)
        {
            out.write ("ds64", 4);
            word (out, 28);
            out.writeInt64 (0);   // patched in bytes()
            out.writeInt64 ((juce::int64) claimedDataBytes.value_or (dataBytes()));
            out.writeInt64 ((juce::int64) (samples.size() / (size_t) std::max (1, channels)));
            word (out, 0);
        }

        const int frameBytes = channels * bytesPerSample();
        out.write ("fmt ", 4);
        word (out, extensible ? 40 : 16);
        half (out, extensible ? 0xfffe : isFloat ? 3 : 1);
        half (out, channels);
        word (out, (uint32_t) sampleRate);
        word (out, bytesPerSecond.value_or ((uint32_t) sampleRate * (uint32_t) frameBytes));
        half (out, frameBytes);
        half (out, bits);
        if (extensible)
        {
            half (out, 22);
            half (out, bits);
            word (out, 0);   // no speaker positions
            word (out, isFloat ? 3 : 1);   // the PCM or IEEE float sub-format GUID
            const uint8_t rest[] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            out.write (rest, sizeof (rest));
        }

        for (const auto& [id, body] : chunksBefore)
            chunk (out, id, body);
        out.write ("data", 4);
        word (out, rf64 ? 0xffffffffu : claimedDataBytes.value_or (dataBytes()));
        writeSamples (out);
        for (const auto& [id, body] : chunksAfter)
            chunk (out, id, body);
    }

    void writeAiff (juce::MemoryOutputStream& out) const
    {
        const bool aifc = kind == Kind::aifc;
        out.write ("FORM", 4);
        word (out, 0);   // patched in bytes()
        out.write (aifc ? "AIFC" : "AIFF", 4);
        if (aifc)
        {
            out.write ("FVER", 4);
            word (out, 4);
            word (out, 0xa2805140u);
        }

        out.write ("COMM", 4);
        word (out, aifc ? 24 : 18);
        half (out, channels);
        word (out, claimedFrames.value_or ((uint32_t) (samples.size() / (size_t) std::max (1, channels))));
        half (out, bits);
        // The rate as an 80-bit extended float: exponent, then the mantissa with its top bit set.
        const int exponent = sampleRate > 0 ? (int) std::floor (std::log2 ((double) sampleRate)) : -16383;
        half (out, 16383 + exponent);
        const auto mantissa = sampleRate > 0 ? (uint64_t) sampleRate << (63 - exponent) : 0;
        word (out, (uint32_t) (mantissa >> 32));
        word (out, (uint32_t) mantissa);
        if (aifc)
        {
            out.write (isFloat ? "fl32" : compression, 4);
            out.writeShort (0);   // an empty name, padded
        }

        for (const auto& [id, body] : chunksBefore)
            chunk (out, id, body);
        out.write ("SSND", 4);
        word (out, claimedDataBytes.value_or (8 + dataBytes()));
        word (out, 0);   // offset
        word (out, 0);   // block size
        writeSamples (out);
        for (const auto& [id, body] : chunksAfter)
            chunk (out, id, body);
    }
};
} // namespace vond::test
