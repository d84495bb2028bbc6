#pragma once
// The switch controls of a panel. Each edits through ControlComponent::setValue, so a run of
// clicks on one switch, each at most 800 ms after the last, is one undo step. Like every control
// they repaint only when what they show changed: the value, a selector's display text (a loaded
// file's name, which can change while the value stays the same), a step button's running light.
//
// A pop-up click is a right-click or a Ctrl-click (juce::ModifierKeys::isPopupMenu).

#include "ui/ControlComponent.h"

namespace vond
{
// A glass window showing the current choice between two arrows. A press on the left third steps
// back, on the right third forward, both wrapping around; the middle third or a pop-up click
// opens a menu of every choice.
class SelectorComponent : public ControlComponent
{
public:
    using ControlComponent::ControlComponent;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void refresh() override;

    // The menu of every choice (with a loaded file's name where the module has one).
    void showChoices();

    juce::String lastText;   // the module's display text shown at the last paint or repaint request
};

// A metal bat-lever switch flipping between 0 and 1; pop-up clicks do nothing.
class ToggleComponent : public ControlComponent
{
public:
    using ControlComponent::ControlComponent;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
};

// SEQ 16's per-step on/off button: a lamp in the module's colour, and a ring lit while the
// sequencer runs on this button's step (followed at the rack view's 30 Hz).
class StepButtonComponent : public ControlComponent
{
public:
    using ControlComponent::ControlComponent;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void refresh() override;

    bool playing = false;   // the sequencer is on this button's step
};
} // namespace vond
