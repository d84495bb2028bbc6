// The theme's typeface, textures, texture fill and part cache. Images are drawn in software, so
// these need no display.

#include "tests/ui/UiHarness.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
// Compares two images exactly. Different bounds fail at once; otherwise every pixel's packed ARGB
// must match, so one differing channel value anywhere makes the result false.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

// Building a texture twice must give identical pixels, and the accessor must hold the same pixels
// as a fresh build. The last check requires the accessor to hand back the same object on every
// call.
TEST (ThemeTest, TexturesAreTheSameEveryRun)
{
    EXPECT_TRUE (samePixels (theme::makeGrainTexture(), theme::makeGrainTexture()));
    EXPECT_TRUE (samePixels (theme::makeGrainTexture(), theme::grainTexture()));
    EXPECT_TRUE (samePixels (theme::makeBrushedTexture(), theme::makeBrushedTexture()));
    EXPECT_TRUE (samePixels (theme::makeBrushedTexture(), theme::brushedTexture()));
    EXPECT_EQ (&theme::grainTexture(), &theme::grainTexture());
}

TEST (ThemeTest, TexturesAreFaintWhiteAndBlack)
{
    // maxAlpha is the ceiling on any pixel's alpha. The test also requires the peak to exceed half
    // of it, so a texture that is too faint fails as well as one that is too strong.
    struct Case { const char* name; const juce::Image& image; int width, height, maxAlpha; };
    const Case cases[] = {
        { "grain", theme::grainTexture(), 256, 256, 20 },     // |v| x 0.16 <= 0.08
        { "brushed", theme::brushedTexture(), 512, 128, 51 },  // at most 0.2
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (c.image.getWidth(), c.width);
        ASSERT_EQ (c.image.getHeight(), c.height);
        EXPECT_TRUE (c.image.hasAlphaChannel());

        // Only visible pixels are counted by colour. Fully transparent ones are skipped before the
        // colour check, because their RGB is not constrained.
        int maxAlpha = 0, white = 0, black = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const auto p = c.image.getPixelAt (x, y);
                maxAlpha = std::max (maxAlpha, (int) p.getAlpha());
                if (p.getAlpha() == 0)
                    continue;
                // Masking off the top byte leaves the RGB, and every visible pixel must be pure
                // white or pure black.
                const auto rgb = p.getARGB() & 0xFFFFFFu;
                ASSERT_TRUE (rgb == 0xFFFFFFu || rgb == 0u) << x << ", " << y;
                (rgb == 0 ? black : white)++;
            }

        // For the grain texture the peak alpha must lie in 11..20. At 256 x 256, white and black
        // must each cover more than 16384 pixels, so the texture both lightens and darkens.
        EXPECT_LE (maxAlpha, c.maxAlpha);
        EXPECT_GT (maxAlpha, c.maxAlpha / 2);
        EXPECT_GT (white, c.width * c.height / 4);
        EXPECT_GT (black, c.width * c.height / 4);
        test::writeArtifact (c.image, c.name);
    }
}

// Splitting at x = 137, which is not a multiple of the 256 px tile, means the two fills only
// reproduce the single fill if the tiling is anchored at the image origin and not at each path's
// bounds.
TEST (ThemeTest, FillTextureTilesFromTheOriginAndOnlyInsideItsPath)
{
    const auto& texture = theme::grainTexture();
    juce::Image whole (juce::Image::ARGB, 300, 100, true), halves (juce::Image::ARGB, 300, 100, true);
    {
        juce::Path all;
        all.addRectangle (0.0f, 0.0f, 300.0f, 100.0f);
        juce::Graphics g (whole);
        theme::fillTexture (g, all, texture, 1.0f);
    }
    {
        // Two neighbours painted apart continue the same tiling.
        juce::Path left, right;
        left.addRectangle (0.0f, 0.0f, 137.0f, 100.0f);
        right.addRectangle (137.0f, 0.0f, 163.0f, 100.0f);
        juce::Graphics g (halves);
        theme::fillTexture (g, left, texture, 1.0f);
        theme::fillTexture (g, right, texture, 1.0f);
    }
    EXPECT_TRUE (samePixels (whole, halves));
    // With opacity 1 on a transparent image, a filled pixel equals the texture pixel exactly, so
    // (3, 7) matching (3, 7) places the tile origin at (0, 0).
    EXPECT_EQ (whole.getPixelAt (3, 7).getARGB(), texture.getPixelAt (3, 7).getARGB());
    EXPECT_EQ (whole.getPixelAt (259, 7).getARGB(), texture.getPixelAt (3, 7).getARGB());   // wrapped at 256
}

TEST (ThemeTest, FillTextureOfAPathWithoutSegmentsPaintsNothing)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);

    // A subpath that is started but never extended has no segments, and the texture fill must
    // leave every pixel of the 40 x 40 image transparent.
    juce::Path point;
    point.startNewSubPath (10.0f, 10.0f);
    theme::fillTexture (g, point, theme::brushedTexture(), 1.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    // The fill and the clip are what they were.
    g.fillAll();
    // Red at opposite corners shows the colour set before the call still applies and no clip was
    // left behind to shrink the drawable area.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (39, 39), juce::Colours::red);
}

// ---------------------------------------------------------------------------------------------
// Part cache

struct CountingPainter
{
    // The tests count painter invocations to tell whether cachedPart rendered a part or reused an
    // existing image.
    int calls = 0;
    std::function<void (juce::Graphics&, juce::Point<float>)> painter()
    {
        // The lambda captures this, so the CountingPainter must outlive every painter it hands
        // out. Each call paints a 6 px white disc around the centre it is given.
        return [this] (juce::Graphics& g, juce::Point<float> centre)
        {
            ++calls;
            g.setColour (juce::Colours::white);
            g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (centre));
        };
    }
};

TEST (ThemeTest, CachedPartIsRenderedOncePerNameAndScale)
{
    CountingPainter p;
    // Size 27 at scale 2 gives a 54 x 54 image, and the centre passed to the painter lands on
    // pixel (27, 27), where the disc is opaque.
    const auto& jack2 = theme::cachedPart ("test-jack", 27.0f, 2.0f, p.painter());
    EXPECT_EQ (jack2.getWidth(), 54);
    EXPECT_EQ (jack2.getHeight(), 54);
    EXPECT_EQ (jack2.getPixelAt (27, 27), juce::Colours::white);   // drawn around the centre
    EXPECT_EQ (jack2.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (p.calls, 1);

    // The same name and scale return the cached image without calling the painter again.
    theme::cachedPart ("test-jack", 27.0f, 2.0f, p.painter());
    EXPECT_EQ (p.calls, 1);

    // 1.999 prints as 2.00: the same key, the same image.
    theme::cachedPart ("test-jack", 27.0f, 1.999f, p.painter());
    EXPECT_EQ (p.calls, 1);

    // Scale 1 is a different key, so the part is rendered afresh at 27 x 27, which is the
    // painter's second call.
    const auto& jack1 = theme::cachedPart ("test-jack", 27.0f, 1.0f, p.painter());
    EXPECT_EQ (jack1.getWidth(), 27);
    EXPECT_EQ (p.calls, 2);

    // Nothing to draw still gives an image.
    const auto& empty = theme::cachedPart ("test-empty", 0.0f, 1.0f, p.painter());
    // A size of 0 must still yield an image of at least 1 x 1.
    EXPECT_EQ (empty.getWidth(), 1);
    EXPECT_EQ (empty.getHeight(), 1);
}

// Requesting a part beyond a full cache of 64 must empty the cache before the new part is stored.
TEST (ThemeTest, FullPartCacheIsEmptiedBeforeANewPart)
{
    CountingPainter p;
    // request reports whether the painter ran, by comparing the call count before and after.
    const auto request = [&] (const juce::String& name)
    {
        const int before = p.calls;
        theme::cachedPart (name, 10.0f, 1.0f, p.painter());
        return p.calls > before;   // whether it was rendered
    };

    // Fill the cache with exactly these 64 parts, whatever it held before: a pass that renders
    // nothing finds all of them.
    const auto part = [] (int i) { return "flush-" + juce::String (i); };
    // Suppose the cache held 10 other parts. Pass 0 renders flush-0..53 (64 entries), then
    // flush-54 empties the cache and 54..63 fill 10 slots. Pass 1 renders 0..53 again, reaching
    // 64. Pass 2 renders nothing. Three passes therefore cover any prior contents.
    for (int pass = 0;; ++pass)
    {
        ASSERT_LT (pass, 3);
        bool rendered = false;
        // The request sits first in the expression so it runs every time. With rendered first,
        // short-circuiting would skip every request after the first render.
        for (int i = 0; i < 64; ++i)
            rendered = request (part (i)) || rendered;
        if (! rendered)
            break;
    }

    EXPECT_FALSE (request (part (17)));        // a cached part comes back unchanged
    EXPECT_TRUE (request ("flush-new"));       // a 65th empties the cache first...
    EXPECT_FALSE (request ("flush-new"));      // ...and is kept,
    EXPECT_TRUE (request (part (0)));          // while the others are gone
}

// ---------------------------------------------------------------------------------------------
// Typeface

TEST (ThemeTest, NexaIsTheEmbeddedFaceWithEveryGlyphTheTextsUse)
{
    // The font must have the requested height, and two calls must share one typeface object, which
    // the test checks by pointer.
    const auto font = theme::nexa (25.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 25.0f);
    EXPECT_EQ (font.getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ (theme::nexa (10.0f).getTypefacePtr(), font.getTypefacePtr());   // created once

    const auto symbols = juce::String::fromUTF8 ("\xc2\xb7\xe2\x80\x93\xe2\x80\x94\xe2\x88\x92\xe2\x86\x90\xe2\x86\x92\xc3\x97\xe2\x80\xa6\xe2\x98\x85");
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // The test asks for exactly one glyph per character and treats an index of 0 as a missing
    // glyph.
    font.getTypefacePtr()->getGlyphPositions (symbols, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), symbols.length());
    for (int i = 0; i < glyphs.size(); ++i)
        EXPECT_GT (glyphs[i], 0) << "no glyph for U+" << juce::String::toHexString ((int) symbols[i]);

    // A strip of the texts' symbols, for a person to look at.
    juce::Image strip (juce::Image::ARGB, 420, 40, true);
    juce::Graphics g (strip);
    g.fillAll (theme::background);
    g.setColour (theme::text);
    g.setFont (font);
    g.drawText ("VCO " + symbols, strip.getBounds(), juce::Justification::centred, false);
    test::writeArtifact (strip, "glyphs");
}
} // namespace
} // namespace vond
