#include "ui/JackComponent.h"
#include "ui/ModulePanel.h"
#include "ui/RackGeometry.h"
#include "ui/RackView.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
constexpr float targetRadius = 13.8f;   // px: a loose end this close to a jack lands on it

const PortSpec& portOf (const ModulePanel& panel, bool isOutput, int index)
{
    const auto& spec = panel.module->spec;
    return (isOutput ? spec.outputs : spec.inputs)[(size_t) index];
}
} // namespace

JackComponent::JackComponent (ModulePanel& owner, bool output, int portIndex)
    : panel (&owner), isOutput (output), index (portIndex)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    const auto& port = portOf (owner, isOutput, index);
    const int cx = juce::roundToInt (geometry::mm (port.x)), cy = juce::roundToInt (geometry::mm (port.y));
    setBounds (cx - 12, cy - 12, 25, 25);
    setTitle (port.label);
}

juce::Point<float> JackComponent::centreInView() const
{
    const auto& port = portOf (*panel, isOutput, index);
    return panel->getPosition().toFloat() + juce::Point<float> (geometry::mm (port.x), geometry::mm (port.y));
}

// Hovering: the view's timer shows the tip once the same jack has been hovered long enough.
void JackComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
    auto& view = *panel->owner;
    view.hoverJack = this;
    view.hoverSince = juce::Time::getMillisecondCounterHiRes();
}

void JackComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
    auto& view = *panel->owner;
    view.hoverJack = nullptr;
    view.hoverSince = juce::Time::getMillisecondCounterHiRes();
    view.helpBubble.setVisible (false);
}

void JackComponent::mouseDown (const juce::MouseEvent& e)
{
    auto& view = *panel->owner;
    view.grabKeyboardFocus();
    view.valueBubble.setVisible (false);
    view.helpBubble.setVisible (false);
    // No tip until the mouse enters or leaves a jack again (ms).
    view.hoverSince = juce::Time::getMillisecondCounterHiRes() + 1.0e9;

    if (e.mods.isPopupMenu())
    {
        view.cancelCableDrag();
        view.showJackMenu (*this);
    }
}

void JackComponent::paint (juce::Graphics& g)
{
    const auto c = getLocalBounds().toFloat().getCentre();
    const auto& view = *panel->owner;

    if (! view.dragging)
    {
        if (isMouseOver (false))
            theme::drawJackShape (g, c, 0.45f);
        else
            theme::drawJack (g, c);
        return;
    }

    // A jack of the anchor's direction cannot take the cable.
    if (isOutput == view.anchorIsOutput)
    {
        theme::drawJack (g, c);
        return;
    }
    theme::drawJackShape (g, c, view.pendingEnd.getDistanceFrom (centreInView()) < targetRadius ? 1.0f : 0.3f);
}
} // namespace vond
