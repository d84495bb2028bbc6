#include "ui/KnobComponent.h"
#include "ui/ModulePanel.h"
#include "ui/RackView.h"
#include "ui/Theme.h"

#include <cmath>

namespace vond
{
namespace
{
constexpr float pixelsPerRange = 260.0f;       // upward travel for the whole range
constexpr float finePixelsPerRange = 1500.0f;  // the same with Shift held
constexpr float horizontalShare = 0.3f;        // rightward travel counts this much of upward
constexpr float continuousWheelStep = 0.01f;   // normalised, per wheel event
constexpr float negligibleWheel = 0.0001f;
} // namespace

float KnobComponent::radiusFor (KnobSize size)
{
    switch (size)
    {
        case KnobSize::large: return 22.2f;
        case KnobSize::small: return 10.5f;
        case KnobSize::medium: break;
    }
    return 15.3f;
}

juce::String KnobComponent::valueText() const
{
    return paramSpec().label + "  " + paramSpec().format (plainValue());
}

void KnobComponent::showValueText() { panel->owner->showValue (*this, valueText()); }

void KnobComponent::hideValueText() { panel->owner->valueBubble.setVisible (false); }

//==============================================================================
void KnobComponent::mouseEnter (const juce::MouseEvent&) { showValueText(); }

void KnobComponent::mouseExit (const juce::MouseEvent&)
{
    if (! dragging)   // a drag keeps the bubble while the mouse leaves the knob
        hideValueText();
}

void KnobComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        showMenu();
        return;
    }

    dragStart = module().getParamNormalised (index);
    dragging = true;
    rack().checkpoint();   // the whole drag is one undo step
    inGesture = true;
    beginGesture();
    showValueText();
}

void KnobComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Always from the press point and the start value, never accumulated: changing Shift moves
    // the value to where the other scale puts it, and returning to the press point restores it.
    const auto offset = e.position - e.mouseDownPosition;
    const float dx = (float) juce::roundToInt (offset.x), dy = (float) juce::roundToInt (offset.y);
    const float scale = e.mods.isShiftDown() ? finePixelsPerRange : pixelsPerRange;
    setNormalised (dragStart + (horizontalShare * dx - dy) / scale);
    showValueText();
}

void KnobComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    dragging = false;
    hideValueText();

    // JUCE delivers a double-click after the release of its second press. The host gesture that
    // press opened stays open until the double-click has reset the knob inside it, so the host
    // sees begin (press), begin and end (reset), end (release).
    if (e.getNumberOfClicks() >= 2)
        return;
    inGesture = false;
    endGesture();
}

void KnobComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A pop-up click never does the left-click action, also when it comes twice.
    if (e.mods.isPopupMenu())
        return;

    const bool pressGestureOpen = inGesture;
    resetToDefault();
    if (pressGestureOpen)
        endGesture();
    showValueText();
}

void KnobComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One step per event, whatever its size: a choice of a stepped parameter, else 1 %.
    const auto& range = paramSpec().range;
    const float span = range.end - range.start;
    const float step = range.interval >= 1.0f ? (span > 1.0f ? 1.0f / span : 1.0f) : continuousWheelStep;

    float delta = wheel.deltaX + wheel.deltaY;
    if (wheel.isReversed)
        delta = -delta;
    if (std::abs (delta) < negligibleWheel)
        return;

    rack().checkpoint();
    inGesture = true;
    beginGesture();
    setNormalised (module().getParamNormalised (index) + (delta > 0.0f ? step : -step));
    inGesture = false;
    endGesture();
    showValueText();
}

//==============================================================================
void KnobComponent::paint (juce::Graphics& g)
{
    const auto& p = paramSpec();
    lastValue = plainValue();
    lastMacro = module().macroForParam[(size_t) index];

    const juce::Point<float> c (getWidth() * 0.5f, getHeight() * 0.5f);
    const float r = radiusFor (p.size);
    const juce::Colour k (module().spec.accent);
    const bool bipolar = p.range.start < 0.0f && p.range.end > 0.0f;
    theme::drawKnob (g, c, r, p.size, juce::jlimit (0.0f, 1.0f, module().getParamNormalised (index)), k, bipolar);

    if (lastMacro >= 0)
    {
        // The badge of the followed macro, lower right, in the theme's amber. At the knob's lower
        // right it would reach up to 3.4 px past the component's right edge and lose the macro
        // number's last digit ("M1" for Macro 12), so it is kept inside.
        constexpr float badgeWidth = 16.8f, badgeHeight = 7.5f;
        const juce::Rectangle<float> box (std::min (c.x + 0.9f * r - 8.4f, (float) getWidth() - badgeWidth),
                                          std::min (c.y + 0.95f * r - 3.75f, (float) getHeight() - badgeHeight),
                                          badgeWidth, badgeHeight);
        g.setColour (juce::Colour (0xFF111113));
        g.fillRoundedRectangle (box, 3.6f);
        g.setColour (theme::accent);
        g.drawRoundedRectangle (box, 3.6f, 1.0f);
        g.setFont (theme::nexa (5.4f));
        g.drawText ("M" + juce::String (lastMacro + 1), box.translated (0.0f, 0.3f), juce::Justification::centred, false);
    }
}
} // namespace vond
