#pragma once
// The rack's cached images drawn on several cores at once. When a paint finds many caches to
// render (the first paint of a window: the case behind the panels, the wooden cheeks, every
// panel's face, the cables), it hands them out as jobs to a small pool of worker threads and
// waits, working on jobs itself meanwhile; the picture is the same as drawn one after another.
//
// A job draws into images of its own, or into its own bands of an ImageBands cache while other
// jobs draw other bands of it, always through a JobRenderer (ImageBands' bands do): JUCE's own
// renderer keeps the glyphs of text for all threads unguarded (JobRenderer.h). It may read shared
// images that no one writes meanwhile (the textures) and draw text in the display face, whose
// glyphs load under a lock (EmbeddedTypeface.h). Of the rest of the program it reads only what
// the message thread set up before the batch and leaves alone until the batch has run: component
// sizes, the modules' descriptions, and copies of what it needs of the rack's model (the rows and
// width for the case, the settled cables for the cable layer), taken on the message thread.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace vond::render
{
// Runs every job, on the pool's threads and the calling thread, and returns when all have run.
// One batch at a time: call from the message thread only.
void runAll (std::vector<std::function<void()>>& jobs);

// An image cached a band of rows at a time: a paint renders only the bands it shows, the rest
// come when they are shown. Bands are bandHeight image rows, the last one shorter. Message
// thread only, except renderBand.
class ImageBands
{
public:
    static constexpr int bandHeight = 64;

    // The image rows that a paint of area (logical pixels) draws from an image rendered at the
    // scale and drawn at the origin, with two to spare on each side for the resampling of an
    // image drawn at a fraction of a pixel.
    static juce::Range<int> rowsShowing (juce::Rectangle<int> area, float scale);

    // A cleared ARGB image of the size (at least 1 x 1), with no band rendered.
    void reset (int width, int height);

    // No image at all.
    void clear();

    const juce::Image& image() const { return pixels; }
    bool isNull() const { return pixels.isNull(); }

    // The bands overlapping the image rows that are not rendered yet, as image rectangles; they
    // count as rendered from now on, so render each one before the image is drawn.
    std::vector<juce::Rectangle<int>> takeMissing (juce::Range<int> rows);

    // Whether every band overlapping the rows is rendered.
    bool isRendered (juce::Range<int> rows) const;

    // Draws into one band of the image: paint gets a Graphics clipped to the band and scaled by
    // scale, so that it draws in logical pixels and sets the pixels drawing the whole image at
    // that scale would set there. Safe for different bands on different threads at once.
    void renderBand (juce::Rectangle<int> band, float scale, const std::function<void (juce::Graphics&)>& paint) const;

private:
    juce::Range<int> bandsOf (juce::Range<int> rows) const;

    juce::Image pixels;
    juce::uint8* data = nullptr;   // the pixels' memory, taken once on the message thread
    int lineStride = 0;
    std::vector<bool> rendered;
};
} // namespace vond::render
