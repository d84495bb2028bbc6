#pragma once
// A jack on a module panel: an input or output socket, 25 x 25 px around the port's position.
// Cables start here: a press begins a cable whose loose end follows the mouse (a press on a
// patched input lifts its cable off instead), and releasing over a jack of the other direction
// patches it. A click without movement leaves the cable hanging from the mouse until the next
// press. The gesture's state lives in the rack view, which the cable layer draws from.
//
// During a cable gesture jacks that could take the cable glow, the one nearest the loose end
// brightest; a hovered jack glows faintly. A popup click opens the jack's menu.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vond
{
class ModulePanel;

class JackComponent : public juce::Component
{
public:
    JackComponent (ModulePanel& panel, bool isOutput, int index);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The jack's centre in the rack view's coordinates (the port's position, unrounded).
    juce::Point<float> centreInView() const;

    ModulePanel* panel;   // never null; the panel owns the jack
    bool isOutput;
    int index;            // into the description's outputs or inputs

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackComponent)
};
} // namespace vond
