#pragma once
// A jack on a module panel: an input or output socket, 25 x 25 px around the port's position.
// During a cable gesture (the rack view's gesture members) jacks that could take the cable glow,
// the one nearest the loose end brightest; a hovered jack glows faintly.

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
    void paint (juce::Graphics& g) override;

    // The jack's centre in the rack view's coordinates (the port's position, unrounded).
    juce::Point<float> centreInView() const;

    ModulePanel* panel;   // never null; the panel owns the jack
    bool isOutput;
    int index;            // into the description's outputs or inputs

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackComponent)
};
} // namespace vond
