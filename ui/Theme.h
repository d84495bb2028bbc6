#pragma once
// The look every painted surface shares: four UI colours, the one display typeface, two
// procedurally generated textures (fixed seeds, so every run paints the same grain and brushing)
// with the routine that tiles them into a shape, and a small cache of pre-rendered part images
// (knob bodies, jack sockets) that the part painters fill and reuse.
//
// Message thread only: everything here is called from paint calls.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vond::theme
{
inline const juce::Colour background { 0xFF121214 };   // window and empty-rack background
inline const juce::Colour text { 0xFFECE6DA };         // main text
inline const juce::Colour dimText { 0xFF8D8780 };      // hints, idle symbols, scale labels
inline const juce::Colour accent { 0xFFFFA63D };       // amber highlight

// The display typeface at a height in pixels (JUCE font height). The typeface is embedded and
// holds every glyph the program prints (·, –, —, −, ←, →, ×, …, ★); JUCE 7 has no fallback for
// an embedded face, and restyling the font (bold, italic) would lose it, so callers only change
// height and kerning.
juce::Font nexa (float height);

// 256 x 256 salt-and-pepper grain (alpha bytes 0..20) and 512 x 128 horizontally streaked
// brushing (alpha bytes 0..51), each white or black, built once on first use.
const juce::Image& grainTexture();
const juce::Image& brushedTexture();

// Fresh copies of the two textures, built as the accessors build theirs.
juce::Image makeGrainTexture();
juce::Image makeBrushedTexture();

// Tiles the texture over the inside of the path at the given opacity. The tiling is anchored at
// the origin of g's coordinate space, so textures of neighbouring shapes continue seamlessly.
// g's state is left as it was.
void fillTexture (juce::Graphics& g, const juce::Path& path, const juce::Image& texture, float opacity);

// The part image cached under name + "@" + scale (two decimals), rendered on a miss: a square of
// size x scale pixels (at least 1) on which painter draws, in logical pixels, around the point
// (size / 2, size / 2). Everything that changes the picture (a knob's radius and size class) must
// be in the name. A miss with 64 images cached empties the cache first. The reference is valid
// until the next miss: draw the image at once. Used by the knob and jack painters.
const juce::Image& cachedPart (const juce::String& name, float size, float scale,
                               const std::function<void (juce::Graphics&, juce::Point<float>)>& painter);
} // namespace vond::theme
