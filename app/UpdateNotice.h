#pragma once
// The strip under the editor's header that offers a newer release: a headline naming the
// version, WHAT'S NEW (the release page), DOWNLOAD and a small skip button. Hidden until show();
// the editor gives it 34 px under the header while it is visible and lays the window out again
// through onLayoutChanged when it appears or goes. The links open through vond::launcher, with
// the maker's site standing in for an address the release does not give.

#include "app/Updates.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class UpdateNotice : public juce::Component
{
public:
    UpdateNotice();

    // Offers the release; the first offer makes the strip visible and calls onLayoutChanged.
    void show (const vond::updates::Release& offered);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // What DOWNLOAD opens: on macOS the installer, else the release page (there is no Linux
    // installer), else the maker's site. WHAT'S NEW opens the page, else the site.
    juce::String downloadAddress() const;
    juce::String whatsNewAddress() const;

    std::function<void (const juce::String& version)> onSkip;
    std::function<void()> onLayoutChanged;
    vond::updates::Release release;
    juce::TextButton downloadButton { "DOWNLOAD" };
    juce::TextButton whatsNewButton { "WHAT'S NEW" };
    juce::TextButton skipButton { juce::String::charToString (0x00D7) };   // a multiplication sign

private:
    void skip();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
};
