#pragma once
// A typeface made from font data held in memory (the program's embedded display face), with the
// glyphs, advances and kerning pairs JUCE's own FreeType typeface gives the same data
// (juce::Typeface::createSystemTypefaceFor), so text looks and spaces exactly alike.
//
// The difference is the kerning: JUCE's typeface asks FreeType for the kerning of each loaded
// glyph against every character of the font (some 6000 calls per glyph, most of the cost of the
// first text a window paints). This one reads the font's kerning table once and asks FreeType
// only about the pairs the table lists; a pair the table leaves out has no kerning in FreeType
// either. A font whose table it cannot read is asked about every character, as JUCE does.
//
// Glyphs load on first use, under a lock, so that jobs on several threads may draw text in it at
// once (ui/RenderJobs.h); a plain juce::CustomTypeface would load a glyph twice or lose one.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace vond
{
// Null when FreeType cannot read the data. The data must outlive the typeface (embedded data
// does).
juce::Typeface::Ptr makeEmbeddedTypeface (const void* data, size_t size);
} // namespace vond
