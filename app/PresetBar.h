#pragma once
// The strip in the editor's header that names the current patch: its library category as an
// amber tag and its name, on a dark glass background. The editor places it and sets the three
// callbacks; loading neighbouring patches and the patch menu hang off the same callbacks.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VondrelAudioProcessor;

class PresetBar : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    explicit PresetBar (VondrelAudioProcessor& processor);

    void paint (juce::Graphics& g) override;

    std::function<void()> onPatchLoaded;     // after the bar loaded a patch
    std::function<void()> onSaveRequested;
    std::function<void()> onOpenRequested;

    VondrelAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
