#pragma once
// The strip under the editor's header that offers a newer release. Hidden until show(); the
// editor gives it 34 px under the header while it is visible and lays the window out again
// through onLayoutChanged when it appears or goes.

#include "app/Updates.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class UpdateNotice : public juce::Component
{
public:
    UpdateNotice() = default;

    // Offers the release; the first offer makes the strip visible and calls onLayoutChanged.
    void show (const vond::updates::Release& offered);

    void paint (juce::Graphics& g) override;

    std::function<void (const juce::String& version)> onSkip;
    std::function<void()> onLayoutChanged;
    vond::updates::Release release;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
};
