#include "ui/JackComponent.h"
#include "ui/ModulePanel.h"
#include "ui/RackGeometry.h"
#include "ui/RackView.h"
#include "ui/Theme.h"

#include <algorithm>
#include <utility>

namespace vond
{
namespace
{
constexpr float targetRadius = 13.8f;   // px: a loose end this close to a jack lands on it

constexpr int dragDistance = 5;        // px from the press, rounded: less is a click
constexpr float panelReach = 24.0f;    // px around a panel within which its jacks may glow

const PortSpec& portOf (const ModulePanel& panel, bool isOutput, int index)
{
    const auto& spec = panel.module->spec;
    return (isOutput ? spec.outputs : spec.inputs)[(size_t) index];
}

// The first port of a panel's module (inputs first) within targetRadius of p, as a direction
// and index; index -1 when there is none.
std::pair<bool, int> portNear (const ModulePanel& panel, juce::Point<float> p)
{
    const auto& spec = panel.module->spec;
    const auto topLeft = panel.getPosition().toFloat();
    for (const bool output : { false, true })
    {
        const auto& ports = output ? spec.outputs : spec.inputs;
        for (size_t k = 0; k < ports.size(); ++k)
            if ((topLeft + juce::Point<float> (geometry::mm (ports[k].x), geometry::mm (ports[k].y))).getDistanceFrom (p) < targetRadius)
                return { output, (int) k };
    }
    return { false, -1 };
}

// The jack a cable released at p (view coordinates) lands on: only the panel under p is asked,
// so a jack just across a panel edge never takes the cable. Null when there is none.
JackComponent* targetAt (RackView& view, juce::Point<float> p)
{
    for (auto& panel : view.panels)
    {
        if (! panel->getBounds().toFloat().contains (p))
            continue;
        const auto [output, index] = portNear (*panel, p);
        if (index < 0)
            continue;
        for (auto& jack : panel->jacks)
            if (jack->isOutput == output && jack->index == index)
                return jack.get();
        return nullptr;
    }
    return nullptr;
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

//==============================================================================
// Hovering: the view's poll shows the tip once the same jack has been hovered long enough.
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
        return;
    }

    // The second click of click-then-click.
    if (view.dragging && view.clickMode)
    {
        view.finishCable (this, false);
        return;
    }

    view.resetCableGesture();
    view.dragging = true;
    const int id = panel->module->id;
    {
        auto& rack = view.rack;
        const juce::ScopedLock hold (rack.lock);
        const auto patched = std::find_if (rack.cables.begin(), rack.cables.end(),
                                           [&] (const Cable& c) { return c.toModule == id && c.toPort == index; });
        if (! isOutput && patched != rack.cables.end())
        {
            // The cable is lifted off, but stays in the rack until the gesture ends.
            view.anchorIsOutput = true;
            view.anchorModule = patched->fromModule;
            view.anchorPort = patched->fromPort;
            view.dragColour = patched->colour;
            view.pickedIndex = (int) std::distance (rack.cables.begin(), patched);
            view.pickedModule = id;
            view.pickedPort = index;
        }
        else
        {
            view.anchorIsOutput = isOutput;
            view.anchorModule = id;
            view.anchorPort = index;
            view.dragColour = rack.nextCableColour % 8;   // taken when the cable is patched
        }
    }
    view.pendingEnd = view.jackCentre (id, isOutput, index);
    view.invalidateCables();
    view.repaint();
}

void JackComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto& view = *panel->owner;
    if (! view.dragging || view.clickMode)
        return;

    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) >= dragDistance)
        view.moved = true;

    const auto before = view.pendingBounds();
    view.pendingEnd = view.getLocalPoint (this, e.position);

    // Panels near the loose end repaint, so that their jacks show whether they would take it.
    for (auto& other : view.panels)
        if (other->getBounds().toFloat().expanded (panelReach).contains (view.pendingEnd))
            other->repaint();

    view.repaintPendingCable (before);
}

void JackComponent::mouseUp (const juce::MouseEvent& e)
{
    auto& view = *panel->owner;
    if (! view.dragging || view.clickMode)
        return;

    if (! view.moved)
    {
        // A click: the cable now hangs from the mouse; the view's poll moves its loose end.
        view.clickMode = true;
        view.repaint();
        return;
    }

    view.finishCable (targetAt (view, view.getLocalPoint (this, e.position)), true);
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
