#pragma once
// A knob: dragged up or right to turn it (260 px of upward travel sweep the whole range, 1500 px
// with Shift; horizontal travel counts 0.3 as much), reset by a double-click, stepped by the
// wheel, with a context menu on a right-click. While the mouse is over it and while it turns, the
// rack view's value bubble shows "LABEL  value". A drag, a wheel step and a reset are each one
// undo step and one host gesture on the macro the parameter follows.

#include "ui/ControlComponent.h"

namespace vond
{
class KnobComponent : public ControlComponent
{
public:
    using ControlComponent::ControlComponent;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    // The painted radius (px) of a knob of each size; the component is a little larger.
    static float radiusFor (KnobSize size);

    // "LABEL  value", as the value bubble shows it.
    juce::String valueText() const;

    float dragStart = 0.0f;   // normalised value at the press that started the drag
    bool dragging = false;    // a drag started by a plain press is in progress

private:
    void showValueText();
    void hideValueText();
};
} // namespace vond
