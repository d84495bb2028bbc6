/*
 * Builds the shared display font, two seeded noise textures and a bounded cache of rendered part
 * images. The font and both textures are created once, in function-local statics, on their first
 * call. fillTexture clips a Graphics to a path and tiles a texture through it. cachedPart looks
 * images up by name and pixel scale and runs the painter only on a miss, so a caller must draw the
 * returned image before anything can cause another miss.
 */
#include "ui/Theme.h"
#include "ui/EmbeddedTypeface.h"

#include <BinaryData.h>

#include <cmath>
#include <map>

namespace vond::theme
{
namespace
{
// True as soon as the path has a line or curve segment; a path made only of moves makes
// fillTexture skip its fillPath.
bool hasDrawingSegment (const juce::Path& path)
{
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
            || it.elementType == juce::Path::Iterator::cubicTo)
            return true;
    return false;
}

// Zero and negative values give black; only values above zero give white.
juce::Colour whiteOrBlack (float v, float alpha)
{
    return (v > 0.0f ? juce::Colours::white : juce::Colours::black).withAlpha (alpha);
}
} // namespace

juce::Font nexa (float height)
{
    // Ours rather than JUCE's FreeType typeface: the same glyphs and spacing, without asking
    // FreeType about thousands of kerning pairs for every glyph loaded (EmbeddedTypeface.h).
    static const juce::Typeface::Ptr typeface = []
    {
        const void* data = BinaryData::DejaVuSansBold_ttf;
        const auto size = (size_t) BinaryData::DejaVuSansBold_ttfSize;
        auto face = makeEmbeddedTypeface (data, size);
        // When makeEmbeddedTypeface returns null, JUCE's own typeface is built from the same font
        // bytes instead.
        return face != nullptr ? face : juce::Typeface::createSystemTypefaceFor (data, size);
    }();
    return juce::Font (typeface).withHeight (height);
}

juce::Image makeGrainTexture()
{
    juce::Image image (juce::Image::ARGB, 256, 256, true);
    // The fixed seed gives the same grain on every run. Since |v| is at most 0.5, the alpha is at
    // most 0.08, about 20 in bytes.
    juce::Random random (77);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const float v = random.nextFloat() - 0.5f;
            image.setPixelAt (x, y, whiteOrBlack (v, std::abs (v) * 0.16f));
        }
    return image;
}

juce::Image makeBrushedTexture()
{
    juce::Image image (juce::Image::ARGB, 512, 128, true);
    juce::Random random (99);
    for (int y = 0; y < 128; ++y)
    {
        const float rowOffset = random.nextFloat() * 2.0f - 1.0f;   // each row its own brightness
        float smoothed = 0.0f;                                       // one-pole low-pass along the row
        for (int x = 0; x < 512; ++x)
        {
            const float n = random.nextFloat() * 2.0f - 1.0f;
            // A one-pole low-pass gives horizontal streaks. The alpha grows as 0.11 x |v| and is
            // capped at 0.2 (51 in bytes) once |v| reaches about 1.82; |v| itself can reach 2.8 +
            // 0.6 = 3.4.
            smoothed = 0.94f * smoothed + 0.06f * n;
            const float v = 2.8f * smoothed + 0.6f * rowOffset;
            image.setPixelAt (x, y, whiteOrBlack (v, std::min (0.11f * std::abs (v), 0.2f)));
        }
    }
    return image;
}

const juce::Image& grainTexture()
{
    static const juce::Image image = makeGrainTexture();
    return image;
}

const juce::Image& brushedTexture()
{
    static const juce::Image image = makeBrushedTexture();
    return image;
}

void fillTexture (juce::Graphics& g, const juce::Path& path, const juce::Image& texture, float opacity)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (path);
    // The tile origin is (0, 0) of g's current coordinate space, not the path's bounds.
    g.setTiledImageFill (texture, 0, 0, opacity);
    if (! g.isClipEmpty() && hasDrawingSegment (path))
        g.fillPath (path);
}

const juce::Image& cachedPart (const juce::String& name, float size, float scale,
                               const std::function<void (juce::Graphics&, juce::Point<float>)>& painter)
{
    // No usage tracking: the cap bounds memory, and a full cache is simply emptied.
    static std::map<juce::String, juce::Image> cache;
    constexpr size_t capacity = 64;

    const auto key = name + "@" + juce::String (scale, 2);
    // Only a miss clears the cache, and only when 64 entries are held, so every reference returned
    // earlier is invalidated. A hit never clears.
    if (cache.size() >= capacity && cache.find (key) == cache.end())
        cache.clear();

    // On a miss, operator[] inserts an empty image, which is filled below.
    auto& image = cache[key];
    if (image.isValid())
        return image;

    // For example, size 27 at scale 2 gives a 54-pixel square.
    const int side = std::max (1, juce::roundToInt (size * scale));
    image = juce::Image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    // The painter works in logical units, and the transform maps them to physical pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    painter (g, { size / 2.0f, size / 2.0f });
    return image;
}
} // namespace vond::theme
