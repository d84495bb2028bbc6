#pragma once
// The round Undo and Redo buttons of the editor's header: a dark disc with a curved arrow,
// mirrored for redo, dimmed while disabled. Clicks, tooltips and enablement are the base
// button's.

#include <juce_gui_basics/juce_gui_basics.h>

class UndoArrowButton : public juce::Button
{
public:
    UndoArrowButton (const juce::String& buttonName, bool redo);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool redo;   // the arrow points the other way

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoArrowButton)
};
