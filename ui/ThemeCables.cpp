// Patch cables: the eight cable colours, the plug head and a cable sagging between two jacks.

#include "ui/Theme.h"

#include <array>

namespace vond::theme
{
namespace
{
using Point = juce::Point<float>;

// The head radius in logical pixels; the plug's drop shadow is 2.24 x this wide.
constexpr float plugRadius = 9.75f;   // px

juce::ColourGradient linear (juce::Colour from, Point p, juce::Colour to, Point q)
{
    return juce::ColourGradient (from, p, to, q, false);
}
} // namespace

juce::Colour cableColour (int index)
{
    static const std::array<juce::Colour, 8> colours {
        juce::Colour (0xFFFFB13B),   // Amber
        juce::Colour (0xFFE8433A),   // Red
        juce::Colour (0xFF3D9DF2),   // Blue
        juce::Colour (0xFF4FD17C),   // Green
        juce::Colour (0xFFF2E14C),   // Yellow
        juce::Colour (0xFFB06CF0),   // Purple
        juce::Colour (0xFFFF6FAE),   // Pink
        juce::Colour (0xFFF2F0EA),   // White
    };
    // Indices outside 0..7 are clamped, so -3 gives Amber and 12 gives White.
    return colours[(size_t) juce::jlimit (0, 7, index)];
}

void drawPlug (juce::Graphics& g, Point c, juce::Colour k)
{
    const float R = plugRadius;

    // The shadow is offset down and to the right, by 0.2R and 0.45R.
    g.setColour (juce::Colour (0x59000000));
    g.fillEllipse (juce::Rectangle<float> (2.24f * R, 2.24f * R).withCentre (c + Point (0.2f * R, 0.45f * R)));

    g.setGradientFill (linear (k.brighter (0.3f), c - Point (R, R), k.darker (0.9f), c + Point (R, R)));
    g.fillEllipse (c.x - R, c.y - R, 2.0f * R, 2.0f * R);

    // Twenty ticks 18 degrees apart, each running from 0.74R to 0.98R out from the centre.
    g.setColour (juce::Colour (0x38000000));   // knurling
    for (int i = 0; i < 20; ++i)
    {
        const float t = (float) i * juce::MathConstants<float>::twoPi / 20.0f;
        const Point dir (std::sin (t), -std::cos (t));
        g.drawLine ({ c + dir * 0.74f * R, c + dir * 0.98f * R }, 1.0f);
    }

    g.setColour (juce::Colour (0x8C000000));
    g.drawEllipse (c.x - R, c.y - R, 2.0f * R, 2.0f * R, 1.0f);

    // The cap is 1.4R across. Its top left q sits 0.7R up and left of c, so the cap is centred on
    // the plug.
    const float d = 1.4f * R;
    const Point q = c - Point (0.7f * R, 0.7f * R);
    g.setGradientFill (linear (k.brighter (0.55f), q, k.darker (0.35f), q + Point (d, d)));
    g.fillEllipse (q.x, q.y, d, d);
    g.setColour (juce::Colour (0x59FFFFFF));
    g.fillEllipse (q.x + 0.18f * d, q.y + 0.12f * d, 0.42f * d, 0.28f * d);
}

void drawCable (juce::Graphics& g, Point from, Point to, juce::Colour k, float thickness, float alpha, float slack)
{
    // Always hangs downwards on screen; with slack 0 the cable is straight.
    const float sag = (from.getDistanceFrom (to) * 0.32f + 24.0f) * slack;
    // Worked example: jacks 100 px apart with slack 1 give (32 + 24) x 1 = 56 px of sag, added to
    // the y of both control points, at 22% and 78% of the span.
    const Point span = to - from;
    juce::Path path;
    path.startNewSubPath (from);
    path.cubicTo (from + span * 0.22f + Point (0.0f, sag), from + span * 0.78f + Point (0.0f, sag), to);

    // The layer is composited once at alpha, so the overlapping strokes and plugs do not show
    // through each other while they fade.
    const bool translucent = alpha < 0.999f;
    if (translucent)
        g.beginTransparencyLayer (alpha);

    // Every stroke follows the same path, only translated. The order below draws the shadows
    // first, then the jacket, core and sheen, each on top of the last.
    const auto stroke = [&] (juce::Colour colour, float width, Point shift)
    {
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (shift));
    };
    const float t = thickness;
    stroke (juce::Colour (0x38000000), 1.25f * t, { 3.0f, 7.2f });    // near shadow
    stroke (juce::Colour (0x24000000), 2.0f * t, { 3.9f, 9.6f });     // far shadow
    stroke (k.darker (0.85f), t, {});                                 // jacket
    stroke (k, 0.7f * t, {});                                         // core
    stroke (k.brighter (0.8f).withAlpha ((juce::uint8) 0x99), 0.2f * t, { -0.12f * t, -0.16f * t });   // sheen

    // The plugs are drawn last, inside the layer, so they cover the cable ends and fade with the
    // cable.
    drawPlug (g, from, k);
    drawPlug (g, to, k);

    if (translucent)
        g.endTransparencyLayer();
}
} // namespace vond::theme
