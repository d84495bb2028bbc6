#include "ui/JobRenderer.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace vond::render
{
namespace
{
// A glyph as JUCE's glyph cache keeps it: its outline filled at the origin at the font's height
// and stretch, and whether the typeface snaps it to whole pixels across.
struct Glyph
{
    std::shared_ptr<const juce::EdgeTable> shape;   // null: nothing to fill
    bool snap = false;
};

// Every glyph drawn by a job, shared by all threads. A full cache is emptied before the next
// glyph goes in; a glyph being drawn meanwhile stays alive through its shape's reference.
class GlyphShapes
{
public:
    // The rack prints some 150 glyphs at one display scale and zoom (about 1.5 kB each at 100 %);
    // every zoom level the user visits adds such a set.
    static constexpr size_t capacity = 1024;

    Glyph find (const juce::Font& font, int glyph)
    {
        auto typeface = font.getTypefacePtr();
        const float height = font.getHeight(), stretch = font.getHorizontalScale();
        const Key key { typeface.get(), glyph, height, stretch };

        const std::lock_guard<std::mutex> hold (lock);
        if (const auto found = glyphs.find (key); found != glyphs.end())
            return found->second.glyph;
        if (glyphs.size() >= capacity)
            glyphs.clear();

        const auto scale = juce::AffineTransform::scale (height * stretch, height);
        Glyph made { std::shared_ptr<const juce::EdgeTable> (typeface->getEdgeTableForGlyph (glyph, scale, height)),
                     typeface->isHinted() };
        return glyphs.emplace (key, Entry { std::move (typeface), std::move (made) }).first->second.glyph;
    }

private:
    using Key = std::tuple<const juce::Typeface*, int, float, float>;   // typeface, glyph, height, stretch

    struct Entry
    {
        juce::Typeface::Ptr typeface;   // keeps the key's typeface (and so its address) alive
        Glyph glyph;
    };

    std::mutex lock;
    std::map<Key, Entry> glyphs;
};

GlyphShapes& glyphShapes()
{
    static GlyphShapes shapes;
    return shapes;
}
} // namespace

void JobRenderer::drawGlyph (int glyph, const juce::AffineTransform& transform)
{
    auto& state = *stack;

    // A glyph turned, mirrored or given a transform of its own JUCE's renderer fills from its
    // outline each time, without its cache.
    if (state.clip == nullptr || ! transform.isOnlyTranslation() || state.transform.isRotated)
    {
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
        return;
    }

    juce::Point<float> position (transform.getTranslationX(), transform.getTranslationY());
    auto font = state.font;
    if (state.transform.isOnlyTranslated)
    {
        position += state.transform.offset.toFloat();
    }
    else
    {
        // Scaled: the glyph made at the scaled height, stretched (in place of the font's own
        // stretch, as JUCE does) when the scale is more than 1 % wider than high or the other
        // way round.
        const auto& scaled = state.transform.complexTransform;
        position = state.transform.transformed (position);
        font.setHeight (font.getHeight() * scaled.mat11);
        const float stretch = scaled.mat00 / scaled.mat11;
        if (std::abs (stretch - 1.0f) > 0.01f)
            font.setHorizontalScale (stretch);
    }

    const auto found = glyphShapes().find (font, glyph);
    if (found.snap)
        position.x = std::floor (position.x + 0.5f);
    if (found.shape != nullptr)
        state.fillEdgeTable (*found.shape, position.x, juce::roundToInt (position.y));
}
} // namespace vond::render
