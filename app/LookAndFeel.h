#pragma once
// The program's style for JUCE's stock widgets: pill-shaped text buttons with a gradient, a drop
// shadow and a faint rim (in the accent colour when the button's "primary" property is true),
// the display typeface for buttons, alerts and menus, dark popup menus and colours that fit the
// dark theme. The editor owns one, sets it on itself and as the desktop default, so menus and
// alerts opened anywhere use it.

#include <juce_gui_basics/juce_gui_basics.h>

class VondLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VondLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // Menus take no keyboard focus as they open: each is handed to the editor's watch of the
    // program's windows from the start (ui/FocusReturn.h), the shell's Options menu included.
    void preparePopupMenuWindow (juce::Component& window) override;

    // Whether the component carries the "primary" property (drawn in the accent colour).
    static bool isPrimary (const juce::Component& c);
};
