#pragma once
// A user table as patches keep it: the "tableData" attribute holds the table's 16-bit preview
// samples (2048 per frame, little-endian) in JUCE's base-64 form, "<byte count>." and the digits.

#include "modules/tables/Wavetable.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vond::tableData
{
// The most a patch may hold: 256 frames of 2048 16-bit samples (bytes).
constexpr int maxBytes = Wavetable::maxFrames * Wavetable::previewSize * 2;

// 16-bit samples as a "tableData" text (a table's are previewSamples (table)).
juce::String encode (const std::vector<int16_t>& samples);

// The 16-bit samples of the whole frames a "tableData" text holds (2048 per frame, at most 256
// frames), or none. JUCE's decoder sizes its block from the "<byte count>." prefix before
// looking at the rest ("-1." throws, "2147483647." takes 2 GB), so the text is first held to its
// own form: a prefix of digits of at most maxBytes, followed by exactly the base-64 digits that
// many bytes need.
std::vector<int16_t> decode (const juce::String& text);

// Decoded samples as the frames a table is built from: 2048 per frame, each sample / 32767.
std::vector<std::vector<float>> framesOf (const std::vector<int16_t>& samples);
} // namespace vond::tableData
