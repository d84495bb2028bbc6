#pragma once
// Replacing a file's content without ever leaving a damaged file behind: the bytes go to a
// temporary file beside it, every write is checked, the data is synced, and only then is the
// temporary file renamed over the old one. JUCE's own replaceWithData and XmlElement::writeTo
// take the same path but write through a buffered stream whose flush ignores a short write (a
// disk that fills up mid-file), and then rename the truncated file over the good one.

#include <juce_core/juce_core.h>

namespace vond::files
{
// Whether the data reaches the disk before the rename (fsync): the user's own files are synced,
// so that a crash right after a save leaves the old file or the new one, never an empty one.
enum class Sync { yes, no };

// False, with file as it was, when the temporary file cannot be written in full or renamed.
bool replaceWith (const juce::File& file, const void* data, size_t size, Sync sync = Sync::yes);

// The text as UTF-8 bytes, as they stand (line ends are not converted).
bool replaceWith (const juce::File& file, const juce::String& text, Sync sync = Sync::yes);
} // namespace vond::files
