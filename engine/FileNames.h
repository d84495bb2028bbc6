#pragma once
// The names in a file's path, for the program to keep and show: taken from the path's bytes and
// made valid text (text::validUnicode). A name on disk is any bytes but "/" and NUL, and JUCE's
// File finds a separator or a dot by decoding the path but steps to it by lead bytes alone, so
// around bytes that are no UTF-8 (a name in Latin-1, say) it cuts names in the wrong place, can
// give a folder as its own parent (File::isAChildOf then recurses until the stack runs out), and
// copies a name holding a stray continuation byte past the end of the string it allocated
// (File::getFileName and its kin). Never use those on a path from outside.

#include <juce_core/juce_core.h>

namespace vond::text
{
// The last component of the path.
juce::String fileName (const juce::File& file);

// That, up to its last dot (a name whose only dot is its first character is kept whole).
juce::String fileNameWithoutExtension (const juce::File& file);

// The path up to its last "/": "/" for a file at the root.
juce::File parentFolder (const juce::File& file);

// Whether the file lies anywhere below the folder, by the bytes of their paths.
bool isInside (const juce::File& file, const juce::File& folder);
} // namespace vond::text
