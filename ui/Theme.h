#pragma once
// The look every painted surface shares: four UI colours, the one display typeface, two
// procedurally generated textures (fixed seeds, so every run paints the same grain and brushing)
// with the routine that tiles them into a shape, and a small cache of pre-rendered part images
// (knob bodies, jack sockets) that the part painters fill and reuse.
//
// Message thread only: everything here is called from paint calls.

#include "engine/ModuleSpec.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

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

//==============================================================================
// The painters of every piece of hardware the rack shows. Coordinates are logical pixels of the
// component being painted (3 px per mm); angles are radians, 0 straight up, growing clockwise.
// They leave the last fill set on g and close every clip or layer they open.

// A cross-head panel screw; panels pass radius 4.65 px.
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float angle);

// A dark recessed glass window (displays, selectors).
void drawGlass (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

// A lamp lit to brightness 0..1 (clamped); a halo only above 0.02.
void drawLed (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float brightness);

// A knob with its value arc (from straight up when bipolar, else from the left end stop) and
// pointer; value is normalised and clamped to 0..1. Large and medium bodies come from the part
// cache; small knobs are drawn in their own colour each time.
void drawKnob (juce::Graphics& g, juce::Point<float> centre, float radius, KnobSize size, float value,
               juce::Colour colour, bool bipolar);

// A jack socket: the cached plain socket, or drawn directly with an accent halo when glow > 0.01.
void drawJack (juce::Graphics& g, juce::Point<float> centre);
void drawJackShape (juce::Graphics& g, juce::Point<float> centre, float glow);

// A brushed mounting rail with a screw hole every HP, the first 7.62 px (half an HP) in.
void drawRail (juce::Graphics& g, juce::Rectangle<float> area);

// A wooden side cheek, lit on its outer edge; cached per side and size.
void drawWood (juce::Graphics& g, juce::Rectangle<float> area, bool leftCheek);

// Adds a job that renders the wood of such a cheek when the cache lacks it (ui/RenderJobs.h), so
// that drawWood, called from other jobs once it has run, finds it; adds nothing when cached.
void prepareWood (juce::Rectangle<float> area, bool leftCheek, std::vector<std::function<void()>>& jobs);

// The head of a cable plug (radius 9.75 px).
void drawPlug (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour);

// A cable hanging between two jacks with a plug at each end. It sags by (|to - from| x 0.32 + 24)
// x slack px at its control points, so even equal ends dip 18 px; below alpha 0.999 the cable
// and its plugs fade as one object.
void drawCable (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour,
                float thickness, float alpha, float slack);

// The eight cable colours (Amber, Red, Blue, Green, Yellow, Purple, Pink, White); the index is
// clamped to 0..7, so a damaged patch never reads outside the table.
juce::Colour cableColour (int index);
} // namespace vond::theme
