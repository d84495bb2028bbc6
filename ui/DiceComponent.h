#pragma once
// A die on a module panel: one of the module's actions (randomise a sequencer's notes or steps).
// A left click performs the action's first option; a pop-up click offers every option in a menu.
// Each use rolls the die for eight frames at 40 Hz (random faces and tilts, decoration only);
// the action itself runs through ModulePanel::runAction as one undo step.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vond
{
class ModulePanel;

class DiceComponent : public juce::Component,
                      private juce::Timer
{
public:
    // Size, position, cursor and title are set by the panel builder (RackView::syncWithRack).
    DiceComponent (ModulePanel& panel, int action);
    ~DiceComponent() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    ModulePanel* panel;     // never null; the panel owns the die
    int action;             // index into the module description's actions
    int face;               // pips shown, 1..6
    int framesLeft = 0;     // roll frames still to show
    float angle = -0.12f;   // tilt, radians

    static constexpr int rollFrames = 8;
    static constexpr int rollHz = 40;

private:
    void timerCallback() override;
    void perform (int option);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceComponent)
};
} // namespace vond
