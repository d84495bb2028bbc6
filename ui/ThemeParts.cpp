// The panel hardware: screws, glass windows, lamps, knobs, jack sockets, rails and the wooden
// cheeks. Knob bodies and jack sockets come from the part cache (Theme.cpp), the cheeks from a
// cache of their own, so a repaint of the rack's hundreds of knobs and jacks is mostly image draws.

#include "ui/Theme.h"

#include <cmath>
#include <map>

namespace vond::theme
{
namespace
{
using Point = juce::Point<float>;

// A value of 0.5 maps to -2.36 + 4.72 x 0.5 = 0, which is straight up.
constexpr float knobStartAngle = -2.36f;   // rad; the end stops are at +-2.36
constexpr float knobSweep = 4.72f;

// The unit vector at an angle: 0 points up, angles grow clockwise.
Point direction (float angle) { return { std::sin (angle), -std::cos (angle) }; }

void fillCircle (juce::Graphics& g, Point c, float r) { g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r); }

void strokeCircle (juce::Graphics& g, Point c, float r, float width)
{
    g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, width);
}

juce::ColourGradient linear (juce::Colour from, Point p, juce::Colour to, Point q)
{
    return juce::ColourGradient (from, p, to, q, false);
}

// The second point lies radius to the right of centre, so the outer colour is reached at that
// distance in every direction.
juce::ColourGradient radial (juce::Colour inner, Point centre, float radius, juce::Colour outer)
{
    return juce::ColourGradient (inner, centre, outer, centre + Point (radius, 0.0f), true);
}

// Draws a cached part at its logical size around centre, sharp at the context's pixel scale.
void drawCachedPart (juce::Graphics& g, const juce::String& name, float size, Point centre,
                     const std::function<void (juce::Graphics&, Point)>& painter)
{
    // For example, this is 2 on a display with two physical pixels per logical pixel. The scale
    // goes into the cache key, so each scale renders its own image.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& image = cachedPart (name, size, scale, painter);
    // Nothing is drawn when the image is null or the clip is empty.
    if (image.isNull() || g.isClipEmpty())
        return;

    // drawImageTransformed uses the current opacity, which the colour of an earlier fill may have
    // left below 1.
    g.setOpacity (1.0f);
    // The 1 / scale factor brings the image back to logical size, and the translation puts its
    // centre on centre. For example, at size 27 and scale 2, a 54-pixel image is drawn 27 px wide,
    // starting 13.5 px left of and above centre.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale)
                                       .translated (centre.x - size / 2.0f, centre.y - size / 2.0f));
}

// Three translucent discs, each offset by the same amount; their overlaps darken towards the
// middle, which gives the shadow a soft edge.
void knobShadow (juce::Graphics& g, Point p, float r)
{
    g.setColour (juce::Colour (0x1F000000));
    for (const float k : { 1.18f, 1.12f, 1.06f })
        fillCircle (g, p + Point (0.08f * r, 0.22f * r), k * r);
}

// The body of a large or medium knob: shadow, skirt with grip lines, cap.
void paintKnobBody (juce::Graphics& g, Point p, float r, int gripLines)
{
    knobShadow (g, p, r);

    g.setGradientFill (linear (juce::Colour (0xFF3C3C41), p - Point (r, r), juce::Colour (0xFF09090A), p + Point (r, r)));
    fillCircle (g, p, r);

    // Brightest towards the upper left, where the light comes from.
    for (int i = 0; i < gripLines; ++i)
    {
        const float t = (float) i * juce::MathConstants<float>::twoPi / (float) gripLines;
        // The alpha runs from 0.04 to 0.17. It peaks where cos(t + 0.8) = 1, at t = 2π - 0.8,
        // which points to the upper left.
        const float alpha = 0.04f + 0.13f * (0.5f + 0.5f * std::cos (t + 0.8f));
        g.setColour (juce::Colours::white.withAlpha (alpha));
        // Lines are at least 1 px wide, so small radii still show grip.
        g.drawLine ({ p + direction (t) * 0.8f * r, p + direction (t) * 0.985f * r }, std::max (0.045f * r, 1.0f));
    }

    g.setColour (juce::Colour (0xCC000000));
    g.drawEllipse (juce::Rectangle<float> (p.x - r, p.y - r, 2.0f * r, 2.0f * r).reduced (0.3f), 1.0f);

    // With an inset of 0.24r on each side, the cap diameter is 1.52r; for r = 20 that is an inset
    // of 4.8 and d = 30.4.
    const float inset = 0.24f * r, d = 2.0f * r - 2.0f * inset;
    const Point q = p - Point (r, r) + Point (inset, inset);
    g.setColour (juce::Colour (0x80000000));
    // A dark disc slightly larger than the cap and 0.04r lower forms the cap's shadow ring.
    fillCircle (g, q + Point (d / 2.0f, d / 2.0f + 0.04f * r), (d + 0.08f * r) / 2.0f);
    g.setGradientFill (linear (juce::Colour (0xFF4A4A50), q, juce::Colour (0xFF141416), q + Point (d, d)));
    g.fillEllipse (q.x, q.y, d, d);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x38FFFFFF), q + Point (0.32f * d, 0.25f * d),
                                             juce::Colour (0x00FFFFFF), q + Point (0.32f * d, 0.85f * d), true));
    g.fillEllipse (q.x, q.y, d, d);
}

// Small knobs are tinted with their own colour, so they are painted on every call instead of going
// through the part cache.
void paintSmallKnobBody (juce::Graphics& g, Point c, float r, juce::Colour k)
{
    knobShadow (g, c, r);

    g.setGradientFill (linear (k.brighter (0.45f), c - Point (r, r), k.darker (0.55f), c + Point (r, r)));
    fillCircle (g, c, r);
    g.setColour (juce::Colour (0x73000000));
    g.drawEllipse (juce::Rectangle<float> (c.x - r, c.y - r, 2.0f * r, 2.0f * r).reduced (0.4f), 1.0f);

    const float d = 1.6f * r;
    const Point q = c - Point (r, r) + Point (0.2f * r, 0.2f * r);
    g.setGradientFill (linear (k.brighter (0.25f), q, k.darker (0.25f), q + Point (d, d)));
    g.fillEllipse (q.x, q.y, d, d);
    g.setColour (juce::Colour (0x47FFFFFF));
    g.fillEllipse (q.x + 0.2f * d, q.y + 0.12f * d, 0.4f * d, 0.25f * d);
}

// A hexagon of circumradius 9 px, with corners 60 degrees apart starting 0.52 rad from +x. One
// corner therefore points straight down and one straight up.
juce::Path jackNut (Point c)
{
    juce::Path nut;
    for (int k = 0; k < 6; ++k)
    {
        const float a = 0.52f + (float) k * juce::MathConstants<float>::pi / 3.0f;   // from +x towards +y
        const Point corner (c.x + 9.0f * std::cos (a), c.y + 9.0f * std::sin (a));
        if (k == 0)
            nut.startNewSubPath (corner);
        else
            nut.lineTo (corner);
    }
    nut.closeSubPath();
    return nut;
}

// Renders at w x h pixels, each at least 1. The cache keys pass the width and the absolute height.
juce::Image renderWood (int w, int h, bool leftCheek)
{
    juce::Image image (juce::Image::ARGB, std::max (1, w), std::max (1, h), true);
    juce::Graphics g (image);
    const float W = (float) w, H = (float) h;

    g.setGradientFill (linear (juce::Colour (0xFF6B4329), { 0.0f, 0.0f }, juce::Colour (0xFF3A2215), { W, 0.0f }));
    g.fillAll();

    // Seventy grain lines, each a slow sine with a slower wobble; seven draws per line, in order.
    juce::Random random (leftCheek ? 11 : 23);
    // Each line sways by 0.6 to 3.2 px plus a 1.5 px slow wobble. The seed depends on the side, so
    // each side's cheek is the same on every run.
    for (int line = 0; line < 70; ++line)
    {
        const float x0 = random.nextFloat() * W;
        const float amplitude = random.nextFloat() * 2.6f + 0.6f;
        const float frequency = random.nextFloat() * 0.01f + 0.002f;
        const float phase = random.nextFloat() * 6.28f;

        juce::Path grain;
        grain.startNewSubPath (x0, 0.0f);
        // The line gets one point every 6 px; H = 600 gives 101 points. The first point, at y = 0,
        // repeats the start.
        for (float y = 0.0f; y <= H; y += 6.0f)
            grain.lineTo (x0 + amplitude * std::sin (frequency * y * 6.28f + phase) + 1.5f * std::sin (0.031f * y + 2.0f * phase), y);

        // About 65% of the lines are dark and the rest are light.
        const auto colour = juce::Colour (random.nextFloat() < 0.65f ? 0xFF241208u : 0xFF9A6A44u);
        const float alpha = random.nextFloat() * 0.22f + 0.1f;
        const float width = random.nextFloat() * 1.6f + 0.6f;
        g.setColour (colour.withAlpha (alpha));
        g.strokePath (grain, juce::PathStrokeType (width));
    }

    juce::Path whole;
    whole.addRectangle (0.0f, 0.0f, W, H);
    fillTexture (g, whole, grainTexture(), 0.8f);

    // Light on the outer edge, shade towards the rack.
    const float outer = leftCheek ? 0.0f : W, outerEnd = leftCheek ? 0.4f * W : 0.6f * W;
    // The left cheek is lit from x = 0, fading out by 0.4W; the right cheek from x = W, fading out
    // by 0.6W.
    g.setGradientFill (linear (juce::Colour (0x29FFFFFF), { outer, 0.0f }, juce::Colour (0x00FFFFFF), { outerEnd, 0.0f }));
    g.fillAll();
    const float innerStart = leftCheek ? 0.6f * W : 0.4f * W, inner = leftCheek ? W : 0.0f;
    // The shade builds from the inner 40% to alpha 0x73 at the edge facing the rack.
    g.setGradientFill (linear (juce::Colour (0x00000000), { innerStart, 0.0f }, juce::Colour (0x73000000), { inner, 0.0f }));
    g.fillAll();
    return image;
}
} // namespace

//==============================================================================
void drawScrew (juce::Graphics& g, Point c, float r, float angle)
{
    // The shadow is 1.25r in radius and sits 0.15r lower than the head.
    g.setColour (juce::Colour (0x73000000));
    fillCircle (g, { c.x, c.y + 0.15f * r }, 1.25f * r);

    g.setGradientFill (linear (juce::Colour (0xFFE9E9EC), { c.x - r, c.y - r }, juce::Colour (0xFF5D5E63), { c.x + r, c.y + r }));
    fillCircle (g, c, r);
    g.setColour (juce::Colour (0x59000000));
    strokeCircle (g, c, r, 0.8f);

    juce::Path slot;
    // Two bars 1.24r long and 0.28r wide, centred on the origin, so the rotation below turns the
    // cross about its own middle.
    slot.addRectangle (-0.62f * r, -0.14f * r, 1.24f * r, 0.28f * r);
    slot.addRectangle (-0.14f * r, -0.62f * r, 0.28f * r, 1.24f * r);
    g.setColour (juce::Colour (0xFF2A2A2E));
    // The rotation is applied before the translation; the other order would swing the cross around
    // the component's origin.
    g.fillPath (slot, juce::AffineTransform::rotation (angle).translated (c));
}

void drawGlass (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (juce::Colour (0x1AFFFFFF));   // a faint lit lip just below the window
    // Shifted down half a pixel and 1 px wider, so the lip shows below the window's edge.
    g.drawRoundedRectangle (x - 0.5f, y + 0.5f, w + 1.0f, h + 1.0f, cornerSize, 1.0f);

    juce::Path body;
    body.addRoundedRectangle (area, cornerSize);
    g.setGradientFill (linear (juce::Colour (0xFF06070A), { x, y }, juce::Colour (0xFF10131A), { x, y + h }));
    g.fillPath (body);

    {
        // The save state ends at this block's close, so the final border below is not clipped to
        // the body.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (body);
        // A shade 7 px deep along the window's top.
        g.setGradientFill (linear (juce::Colour (0xB2000000), { x, y }, juce::Colour (0x00000000), { x, y + 7.0f }));
        g.fillRect (x, y, w, 7.0f);

        juce::Path glare;
        // A faint slanted band covering the left part of the window, 0.55w wide at the top and
        // 0.35w at the bottom.
        glare.addQuadrilateral (x, y, x + 0.55f * w, y, x + 0.35f * w, y + h, x, y + h);
        g.setColour (juce::Colour (0x06FFFFFF));
        g.fillPath (glare);
    }

    g.setColour (juce::Colour (0xE6000000));
    // Reduced by half a pixel, so the 1 px border lies inside area.
    g.drawRoundedRectangle (area.reduced (0.5f), cornerSize, 1.0f);
}

void drawLed (juce::Graphics& g, Point c, float r, juce::Colour k, float brightness)
{
    const float b = juce::jlimit (0.0f, 1.0f, brightness);

    if (b > 0.02f)
    {
        // The halo reaches 3.2r, and its alpha scales with b; at b = 0.5 the centre alpha is
        // 0.225.
        g.setGradientFill (radial (k.withAlpha (0.45f * b), c, 3.2f * r, k.withAlpha (0.0f)));
        fillCircle (g, c, 3.2f * r);
    }

    g.setColour (juce::Colour (0x99000000));
    fillCircle (g, c, 1.35f * r);

    // The lens colour runs from this dim tone at b = 0 to k.brighter (0.3) at b = 1.
    const auto unlit = k.withMultipliedBrightness (0.22f).withMultipliedSaturation (0.6f);
    const auto lens = unlit.interpolatedWith (k.brighter (0.3f), b);
    g.setGradientFill (linear (lens.brighter (0.4f), c - Point (r, r), lens.darker (0.4f), c + Point (r, r)));
    fillCircle (g, c, r);

    // The highlight alpha runs from 0.25, unlit, to 0.6, fully lit.
    g.setColour (juce::Colours::white.withAlpha (0.25f + 0.35f * b));
    g.fillEllipse (c.x - 0.55f * r, c.y - 0.65f * r, 0.7f * r, 0.5f * r);
}

void drawKnob (juce::Graphics& g, Point c, float r, KnobSize size, float value, juce::Colour k, bool bipolar)
{
    const float v = juce::jlimit (0.0f, 1.0f, value);
    // For example, v = 0.25 gives -2.36 + 1.18 = -1.18 rad.
    const float a = knobStartAngle + knobSweep * v;
    const float s = bipolar ? 0.0f : knobStartAngle;

    juce::Path arc;
    // min and max order the arc's ends whichever side of s the value lies. A bipolar knob at v =
    // 0.25 gets an arc from -1.18 to 0. The arc radius is r + 1.65, just outside the body.
    arc.addCentredArc (c.x, c.y, r + 1.65f, r + 1.65f, 0.0f, std::min (s, a), std::max (s, a), true);
    // A wide faint stroke under a narrow full-colour stroke.
    g.setColour (k.withAlpha ((juce::uint8) 0x38));
    g.strokePath (arc, juce::PathStrokeType (2.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (k);
    g.strokePath (arc, juce::PathStrokeType (1.14f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const Point dir = direction (a);
    if (size == KnobSize::small)
    {
        paintSmallKnobBody (g, c, r, k);
        g.setColour (juce::Colours::white);
        g.drawLine ({ c + dir * 0.15f * r, c + dir * 0.92f * r }, std::max (0.16f * r, 1.5f));
        return;
    }

    const bool large = size == KnobSize::large;
    // The name carries the radius to two decimals and the size letter, so knobs that differ in
    // either get separate images. The 3r square fits the shadow, which reaches 0.22r + 1.18r =
    // 1.4r from the centre.
    drawCachedPart (g, "knob" + juce::String (r, 2) + (large ? "L" : "M"), 3.0f * r, c,
                    [r, large] (juce::Graphics& pg, Point p) { paintKnobBody (pg, p, r, large ? 36 : 28); });

    const juce::Line<float> pointer (c + dir * 0.18f * r, c + dir * 0.97f * r);
    g.setColour (juce::Colour (0x80000000));
    // The pointer's shadow, 1 px lower, drawn over the cached body.
    g.drawLine ({ pointer.getStart() + Point (0.0f, 1.0f), pointer.getEnd() + Point (0.0f, 1.0f) }, 0.11f * r);
    g.setColour (juce::Colour (0xFFF4F1EA));
    g.drawLine (pointer, 0.09f * r);
    g.setColour (k);
    // A small dot in the knob's colour near the pointer's tip.
    fillCircle (g, c + dir * 0.86f * r, 0.065f * r);
}

void drawJack (juce::Graphics& g, Point centre)
{
    // The cached socket is painted with glow 0; a halo of radius 19.8 would not fit the 27 px
    // square, whose half-side is 13.5.
    drawCachedPart (g, "jack", 27.0f, centre, [] (juce::Graphics& pg, Point p) { drawJackShape (pg, p, 0.0f); });
}

void drawJackShape (juce::Graphics& g, Point c, float glow)
{
    if (glow > 0.01f)
    {
        g.setGradientFill (radial (accent.withAlpha (0.55f * glow), c, 19.8f, accent.withAlpha (0.0f)));
        fillCircle (g, c, 19.8f);
    }

    const auto nut = jackNut (c);
    g.setColour (juce::Colour (0x73000000));
    // The nut's shadow, offset by 0.6 px right and 1.6 px down.
    g.fillPath (nut, juce::AffineTransform::translation (0.6f, 1.6f));
    const auto box = nut.getBounds();
    g.setGradientFill (linear (juce::Colour (0xFFF2F2F4), box.getTopLeft(), juce::Colour (0xFF6A6B70), box.getBottomRight()));
    g.fillPath (nut);
    g.setColour (juce::Colour (0x66000000));
    g.strokePath (nut, juce::PathStrokeType (0.8f));

    // Rings going inwards from the nut: collar 6.12 px, hole 4.59 px, faint inner ring 2.5704 px.
    const float collar = 6.12f;
    g.setGradientFill (linear (juce::Colour (0xFF5B5C61), c - Point (collar, collar), juce::Colour (0xFFD8D9DC), c + Point (collar, collar)));
    fillCircle (g, c, collar);
    g.setColour (juce::Colour (0xFF050506));
    fillCircle (g, c, 4.59f);
    g.setColour (juce::Colour (0x1FFFFFFF));
    strokeCircle (g, c, 2.5704f, 0.8f);
}

void drawRail (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setGradientFill (linear (juce::Colour (0xFFB9BBC0), { x, y }, juce::Colour (0xFF5D5F64), { x, y + h }));
    g.fillRect (area);
    juce::Path plate;
    plate.addRectangle (area);
    fillTexture (g, plate, brushedTexture(), 0.8f);

    // The dark channel spans 0.29h to 0.71h; the lit line below is drawn at its lower edge.
    const float channelTop = y + 0.29f * h, channelHeight = 0.42f * h;
    g.setGradientFill (linear (juce::Colour (0xFF1B1C1F), { x, channelTop }, juce::Colour (0xFF3A3B40), { x, channelTop + channelHeight }));
    g.fillRect (x, channelTop, w, channelHeight);

    g.setColour (juce::Colour (0x59FFFFFF));
    g.drawLine (x, y + 0.5f, x + w, y + 0.5f, 1.0f);
    g.drawLine (x, y + 0.71f * h + 0.5f, x + w, y + 0.71f * h + 0.5f, 1.0f);
    g.setColour (juce::Colour (0x80000000));
    g.drawLine (x, y + h - 0.5f, x + w, y + h - 0.5f, 1.0f);

    // One hole per HP, each position computed afresh so that 84 HP never drifts.
    const float holeRadius = 0.26f * h;
    // The loop ends at the first hole at or past the right edge. For 84 HP (w = 1280.16) the last
    // hole drawn is i = 83 at x + 1272.54, giving 84 holes.
    for (int i = 0;; ++i)
    {
        const float hx = x + 7.62f + (float) i * 15.24f;
        if (hx >= x + w)
            break;
        g.setColour (juce::Colour (0xFF8D8F94));
        fillCircle (g, { hx, y + 0.5f * h }, holeRadius + 1.0f);
        g.setColour (juce::Colour (0xFF0A0A0B));
        fillCircle (g, { hx, y + 0.5f * h }, holeRadius);
    }
}

namespace
{
// Keyed by side and size; the right cheek's key carries -H. Never emptied: one entry per cheek
// side and row count. Message thread only.
std::map<std::pair<int, int>, juce::Image>& woodCache()
{
    // Created on first use and kept for the whole run.
    static std::map<std::pair<int, int>, juce::Image> cache;
    return cache;
}

std::pair<int, int> woodKey (juce::Rectangle<float> area, bool leftCheek)
{
    // For example, a 30 x 600 area keys as (30, 600) for the left cheek and (30, -600) for the
    // right.
    const int h = juce::roundToInt (area.getHeight());
    return { juce::roundToInt (area.getWidth()), leftCheek ? h : -h };
}
} // namespace

void prepareWood (juce::Rectangle<float> area, bool leftCheek, std::vector<std::function<void()>>& jobs)
{
    // An empty area gets no entry and no job.
    if (area.isEmpty())
        return;
    const auto key = woodKey (area, leftCheek);
    auto& cache = woodCache();
    if (cache.find (key) != cache.end())
        return;

    // The entry is made here; the job only fills its image, so jobs may look up other entries.
    auto& image = cache[key];
    // std::map keeps references to its elements valid when other keys are inserted, so the
    // captured reference stays usable after later prepareWood calls.
    jobs.push_back ([&image, key, leftCheek] { image = renderWood (key.first, std::abs (key.second), leftCheek); });
}

void drawWood (juce::Graphics& g, juce::Rectangle<float> area, bool leftCheek)
{
    // An empty area draws nothing and creates no entry.
    if (area.isEmpty())
        return;

    const auto key = woodKey (area, leftCheek);
    auto& cache = woodCache();
    auto found = cache.find (key);
    // On a miss, the wood is rendered right here, during the paint call.
    if (found == cache.end())
        found = cache.emplace (key, renderWood (key.first, std::abs (key.second), leftCheek)).first;
    const auto& image = found->second;

    const int w = key.first, h = std::abs (key.second);
    // The scaling stretches the whole-pixel image to the exact area; an area 30.4 wide uses the 30
    // px image with sx ≈ 1.013.
    const float sx = area.getWidth() / (float) std::max (1, w), sy = area.getHeight() / (float) std::max (1, h);
    // Resets the opacity, which the previous fill's colour may have left below 1 and which
    // drawImageTransformed applies.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (sx, sy).translated (area.getX(), area.getY()));
}
} // namespace vond::theme
