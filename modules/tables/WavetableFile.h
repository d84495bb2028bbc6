#pragma once
// Reading a wavetable from a WAV or AIFF file: the samples are mixed to mono, cut into frames
// (of the size a "clm " marker gives, else 2048 or the whole file), at most 256 frames spread
// over the file, each stretched to 2048 samples, and built into a normalised table.
//
// Files come from the user (a chooser, a drop, a patch): they are read by our own code
// (modules/tables/SampleFile.h), which looks at nothing but the format and the samples, and only
// the frames the table takes are read, so a hostile or huge file costs no more time or memory
// than a real table.

#include "modules/tables/Wavetable.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace vond::wavetableFile
{
inline const char* const unreadable = "That file isn't a WAV or AIFF Vondrel can read.";
inline const char* const tooShort = "That file is too short to be a wavetable.";

constexpr int maxSamples = 1048576;   // per channel; the rest of a longer file is not read
constexpr int minSamples = 16;
constexpr int headerBytes = 65536;    // searched for the "clm " marker

// The frame size a "clm " chunk's "<!>" marker gives (its leading digits), or 0 when the bytes
// hold no such marker. Only the bytes given are read.
int markerFrameSize (const char* bytes, size_t size);

// The table in a file (named after the file, not yet in the library), or null with the text the
// user is shown in `error`.
std::unique_ptr<Wavetable> read (const juce::File& file, juce::String& error);
} // namespace vond::wavetableFile
