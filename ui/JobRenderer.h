#pragma once
// The renderer a render job draws into an image with (ui/RenderJobs.h): JUCE's software renderer,
// pixel for pixel, except where it keeps the glyphs of text. JUCE's renderer keeps them in one
// cache for all threads and marks each glyph's last use outside that cache's lock, so two threads
// drawing text at once race there. This one keeps them in a cache of its own, made as JUCE's
// makes them (a glyph's outline filled once per typeface, height and stretch, at the origin) and
// drawn where JUCE's draws them, with every look-up and change under the cache's lock.
//
// Only text drawn through this renderer is safe on several threads at once: a job makes its
// juce::Graphics on one (ImageBands does), never on a juce::Image directly. Paints on the message
// thread keep JUCE's renderer, so JUCE's cache has that thread alone.

#include <juce_graphics/juce_graphics.h>

namespace vond::render
{
class JobRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit JobRenderer (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyph, const juce::AffineTransform& transform) override;
};
} // namespace vond::render
