// The printed face of a module panel, rendered once per display scale: the finish with its
// texture, sheen and bevel, the screws, title, subtitle and accent bar, the scales and labels of
// the controls and dice, the jack labels with the inverted plates of the outputs, and the maker's
// mark. Everything is read from the module's description; positions there are millimetres.

#include "ui/JobRenderer.h"
#include "ui/KnobComponent.h"
#include "ui/ModulePanel.h"
#include "ui/RackGeometry.h"
#include "ui/Theme.h"

#include <cmath>

namespace vond
{
namespace
{
struct FinishLook
{
    juce::Colour base;   // the panel's colour
    juce::Colour text;   // all printing on it
    bool brushed;        // brushed metal, else grain
};

FinishLook lookOf (Finish finish)
{
    switch (finish)
    {
        case Finish::aluminium: return { juce::Colour (0xFFC4C6CA), juce::Colour (0xFF17181B), true };
        case Finish::navy:      return { juce::Colour (0xFF1C2A47), juce::Colour (0xFFE4EBF6), false };
        case Finish::cream:     return { juce::Colour (0xFFE6DCC4), juce::Colour (0xFF2B261F), false };
        case Finish::graphite:  return { juce::Colour (0xFF3B3C41), juce::Colour (0xFFF0EBE2), true };
        case Finish::burgundy:  return { juce::Colour (0xFF4B1B20), juce::Colour (0xFFF4E6DC), false };
        case Finish::green:     return { juce::Colour (0xFF1F3A2E), juce::Colour (0xFFE8EFE6), false };
        case Finish::purple:    return { juce::Colour (0xFF35223F), juce::Colour (0xFFF0E6F2), false };
        case Finish::black:     break;
    }
    return { juce::Colour (0xFF1C1C1F), juce::Colour (0xFFEBE5DA), false };
}

using Point = juce::Point<float>;

Point centreOf (float xMm, float yMm) { return { geometry::mm (xMm), geometry::mm (yMm) }; }

void centredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.drawText (text, area, juce::Justification::centred, false);
}

// Eleven ticks around a knob from end stop to end stop; the ends (and the middle of a bipolar
// range) are major.
void knobScale (juce::Graphics& g, Point c, float r, bool bipolar, juce::Colour ink)
{
    for (int i = 0; i <= 10; ++i)
    {
        const float a = (float) i / 10.0f * 4.72f - 2.36f;
        const Point dir (std::sin (a), -std::cos (a));
        const bool major = i == 0 || i == 10 || (i == 5 && bipolar);
        const float outer = major ? r + 6.3f : r + 4.8f;
        g.setColour (ink.withAlpha ((juce::uint8) juce::roundToInt ((major ? 0.75f : 0.4f) * 255.0f)));
        g.drawLine ({ c + dir * (r + 3.0f), c + dir * outer }, major ? 1.3f : 1.0f);
    }
}
} // namespace

void ModulePanel::renderFace (float scale)
{
    const auto& spec = module->spec;
    const auto look = lookOf (spec.finish);
    const float w = (float) getWidth(), h = (float) getHeight();

    face = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt (w * scale)),
                        std::max (1, juce::roundToInt (h * scale)), true);
    faceScale = scale;

    render::JobRenderer renderer (face);   // a job may render it (ModulePanel.h)
    juce::Graphics g (renderer);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colour (0xFF0B0B0D));

    // The plate: a vertical light-to-shade gradient, the finish's texture and a faint sheen.
    juce::Path plate;
    plate.addRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 1.6f);
    g.setGradientFill (juce::ColourGradient (look.base.brighter (0.08f), 0.0f, 0.0f, look.base.darker (0.12f), 0.0f, h, false));
    g.fillPath (plate);
    theme::fillTexture (g, plate, look.brushed ? theme::brushedTexture() : theme::grainTexture(), look.brushed ? 1.0f : 0.7f);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plate);
        g.setGradientFill (juce::ColourGradient (juce::Colour (look.brushed ? 0x1AFFFFFFu : 0x0DFFFFFFu), 0.0f, 0.0f,
                                                 juce::Colour (0x00FFFFFFu), 0.9f * w, 0.5f * h, false));
        g.fillRect (0.0f, 0.0f, w, h);
    }

    // Bevel: lit top and left edges, shaded right and bottom ones.
    g.setColour (juce::Colour (0x29FFFFFF));
    g.drawLine (1.0f, 1.0f, 1.0f, h - 1.0f, 1.0f);
    g.drawLine (1.0f, 1.0f, w - 1.0f, 1.0f, 1.0f);
    g.setColour (juce::Colour (0x8C000000));
    g.drawLine (w - 0.8f, 1.0f, w - 0.8f, h, 1.4f);
    g.drawLine (0.0f, h - 0.8f, w, h - 0.8f, 1.4f);

    // Two screws on narrow panels, four from 10 HP; each slot at its own angle.
    constexpr float screwRadius = 4.65f;
    theme::drawScrew (g, { 22.5f, 9.0f }, screwRadius, (float) spec.widthHp + 0.4f);
    theme::drawScrew (g, { w - 22.5f, h - 9.0f }, screwRadius, 1.1f);
    if (spec.widthHp >= 10)
    {
        theme::drawScrew (g, { w - 22.5f, 9.0f }, screwRadius, 0.9f);
        theme::drawScrew (g, { 22.5f, h - 9.0f }, screwRadius, 0.2f);
    }

    // Title, subtitle and the module's accent bar under them.
    g.setColour (look.text);
    g.setFont (theme::nexa (13.2f));
    centredText (g, spec.title, { 0.0f, 16.8f, w, 15.0f });

    g.setColour (look.text.withAlpha ((juce::uint8) 0x9E));
    g.setFont (theme::nexa (5.85f).withExtraKerningFactor (0.18f));
    centredText (g, spec.subtitle, { 0.0f, 32.4f, w, 7.2f });

    g.setColour (juce::Colour (spec.accent));
    g.fillRoundedRectangle (w / 2.0f - 10.5f, 41.175f, 21.0f, 1.65f, 0.81f);

    // The controls' printing: a knob's scale and label above it, a toggle's two choices beside it.
    const auto labelFont = theme::nexa (6.45f).withExtraKerningFactor (0.06f);
    for (const auto& p : spec.params)
    {
        const auto c = centreOf (p.x, p.y);
        g.setFont (labelFont);
        g.setColour (look.text);
        switch (p.kind)
        {
            case ControlKind::knob:
            {
                const float r = KnobComponent::radiusFor (p.size);
                knobScale (g, c, r, p.range.start < 0.0f && p.range.end > 0.0f, look.text);
                g.setColour (look.text);
                centredText (g, p.label, { c.x - 24.0f, c.y - r - 13.5f, 48.0f, 7.8f });
                break;
            }
            case ControlKind::toggle:
            {
                centredText (g, p.label, { c.x - 24.0f, c.y - 19.5f, 48.0f, 7.8f });
                g.setColour (look.text.withAlpha ((juce::uint8) 0xCC));
                g.setFont (theme::nexa (5.55f));
                g.drawText (p.choices[0], juce::Rectangle<float> (c.x - 55.8f, c.y - 3.3f, 42.0f, 7.2f),
                            juce::Justification::centredRight, false);
                g.drawText (p.choices[1], juce::Rectangle<float> (c.x + 13.8f, c.y - 3.3f, 42.0f, 7.2f),
                            juce::Justification::centredLeft, false);
                break;
            }
            case ControlKind::selector:
            case ControlKind::stepButton:
                if (p.label.isNotEmpty())
                    centredText (g, p.label, { c.x - 24.0f, c.y - 18.9f, 48.0f, 7.8f });
                break;
        }
    }

    g.setFont (labelFont);
    g.setColour (look.text);
    for (const auto& action : spec.actions)
    {
        const auto c = centreOf (action.x, action.y);
        centredText (g, action.label, { c.x - 24.0f, c.y - 18.9f, 48.0f, 7.8f });
    }

    for (const auto& port : spec.inputs)
    {
        const auto c = centreOf (port.x, port.y);
        centredText (g, port.label, { c.x - 16.5f, c.y - 19.8f, 33.0f, 7.8f });
    }

    // Outputs sit on a plate of inverted colours that also holds their label.
    for (const auto& port : spec.outputs)
    {
        const auto c = centreOf (port.x, port.y);
        const float plateWidth = std::max (labelFont.getStringWidthFloat (port.label) + 4.8f, 29.1f);
        g.setColour (look.text);
        g.fillRoundedRectangle (c.x - plateWidth / 2.0f, c.y - 24.3f, plateWidth, 37.8f, 3.9f);
        g.setColour (look.base);
        centredText (g, port.label, { c.x - plateWidth / 2.0f, c.y - 22.2f, plateWidth, 7.8f });
    }

    g.setColour (look.text.withAlpha ((juce::uint8) 0x73));
    g.setFont (theme::nexa (5.1f).withExtraKerningFactor (0.2f));
    centredText (g, "TAMBERLOW", { 0.0f, h - 28.2f, w, 6.6f });
}
} // namespace vond
