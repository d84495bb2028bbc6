#pragma once
// The text of a ".vondpatch" file, as the editor saves it: the rack's "PATCH" tree with "name"
// and then "category" added to its root, written by JUCE's XML writer in its default format
// (the XML declaration for version 1.0 in UTF-8, an empty line, start tags wrapped after 60
// characters, CR LF line ends), characters beyond ASCII kept as UTF-8 (engine/TextWriting.h).
// The factory patches are stored in exactly this form, so that loading one and saving it
// unchanged gives the same text back.
//
// And why such a file did not open (engine/PatchFileReading.h), in words a musician reads in the
// preset bar and in an alert.

#include "engine/PatchFileReading.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vond::patch
{
// An empty text when the tree is invalid. Name and category come from file and folder names,
// whose bytes need not be valid text: they are written made valid (text::validUnicode).
juce::String fileText (const juce::ValueTree& patch, const juce::String& name, const juce::String& category);

// Writes that text to file through a temporary file beside it, renamed into place
// (files::replaceWith). False when the tree is invalid, the text is one the patch reader would
// refuse (text::xmlPassesGuard), or the write or the rename failed; the file is then as it was.
bool writeFile (const juce::File& file, const juce::ValueTree& patch, const juce::String& name, const juce::String& category);

// The problem as a short phrase for the preset bar ("not a Vondrel patch"), and as a sentence
// for an alert; empty for none.
juce::String phrase (Problem problem);
juce::String sentence (Problem problem);

// A file's name as a line of text on screen: control characters (a newline in a hostile name)
// shown as U+FFFD, and at most 80 characters, the rest cut with an ellipsis.
juce::String shownName (const juce::File& file);
} // namespace vond::patch
