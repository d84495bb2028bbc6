/*
 * Paints the button as a dark disc with a drop shadow, a faint rim and a curved arrow that is
 * mirrored around the centre for redo.
 */
#include "app/UndoArrowButton.h"
#include "ui/Theme.h"

#include <cmath>

UndoArrowButton::UndoArrowButton (const juce::String& buttonName, bool isRedo)
    : juce::Button (buttonName), redo (isRedo)
{
}

void UndoArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The disc is inset 1 px on each side, so a 30 by 30 button gives a 28 by 28 ellipse at (1,
    // 1).
    const float bw = (float) getWidth() - 2.0f, bh = (float) getHeight() - 2.0f;
    const bool enabled = isEnabled();   // false also when a parent is disabled

    g.setColour (juce::Colour (0x80000000));
    // The shadow is the same ellipse 1.5 px lower than the body, so it shows only along the bottom
    // edge.
    g.fillEllipse (1.0f, 2.5f, bw, bh);

    const juce::Colour body (0xFF2B2B30);
    // Hovering brightens the top only while the button is enabled, and pressing darkens the bottom
    // further.
    g.setGradientFill (juce::ColourGradient (body.brighter (highlighted && enabled ? 0.25f : 0.1f), 1.0f, 1.0f,
                                             body.darker (down ? 0.5f : 0.25f), 1.0f, (float) getHeight() - 1.0f, false));
    g.fillEllipse (1.0f, 1.0f, bw, bh);

    g.setColour (juce::Colour (0x24FFFFFF));
    g.drawEllipse (1.5f, 1.5f, bw - 1.0f, bh - 1.0f, 1.0f);

    // A curved arrow: an arc around a point a little below the centre, with its head at the
    // arc's start. Angles run clockwise from 12 o'clock.
    const float s = 0.22f * bw;
    const float cx = 1.0f + bw / 2.0f, cy = 1.0f + bh / 2.0f;
    const float start = -2.2f;

    juce::Path arc;
    arc.addCentredArc (cx, cy + 0.25f * s, s, s, 0.0f, start, 1.2f, true);

    // The arc's start point uses the same centre and radius as the arc: sin gives x, and minus cos
    // gives y, because angles run clockwise from 12 o'clock.
    const juce::Point<float> a (cx + s * std::sin (start), cy + 0.25f * s - s * std::cos (start));
    juce::Path head;
    head.addTriangle (a + juce::Point<float> (-0.55f, -0.05f) * s, a + juce::Point<float> (0.35f, -0.6f) * s,
                      a + juce::Point<float> (0.3f, 0.45f) * s);

    if (redo)
    {
        // This flips x around cx, so the mirrored arrow stays centred.
        const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f, cx, 0.0f);
        arc.applyTransform (mirror);
        head.applyTransform (mirror);
    }

    g.setColour (enabled ? vond::theme::text : vond::theme::dimText.withAlpha ((juce::uint8) 0x80));
    g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillPath (head);
}
