/*
 * Sets the colours that the stock widgets look up and overrides the drawing of text buttons,
 * alerts and popup menus. The "primary" property, read through isPrimary, picks both the face
 * colour and the text colour of a button. Every popup menu window is passed to the focus watch as
 * it is prepared.
 */
#include "app/LookAndFeel.h"
#include "ui/FocusReturn.h"
#include "ui/Theme.h"

VondLookAndFeel::VondLookAndFeel()
{
    using namespace vond;
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF17171A));
    setColour (juce::PopupMenu::textColourId, theme::text);
    setColour (juce::PopupMenu::headerTextColourId, theme::accent);
    // The accent at alpha 0xD9, about 85 % opaque, so the menu background shows faintly through
    // the highlight.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::accent.withAlpha ((juce::uint8) 0xD9));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xFF17171A));
    setColour (juce::AlertWindow::textColourId, theme::text);
    setColour (juce::TextButton::textColourOffId, theme::text);
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF000000));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFF4A4A50));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xFF121214));
}

bool VondLookAndFeel::isPrimary (const juce::Component& c)
{
    // A component without the property counts as not primary.
    return (bool) c.getProperties().getWithDefault ("primary", false);
}

void VondLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    // A 1 px inset on each side leaves room for the shadow and the rim. The size is clamped at
    // zero so a button under 2 px draws nothing. With a corner of half the height, a 30 px high
    // button gets h = 28 and a corner of 14, which gives fully rounded ends.
    const float w = std::max (0.0f, (float) button.getWidth() - 2.0f);
    const float h = std::max (0.0f, (float) button.getHeight() - 2.0f);
    const float corner = h / 2.0f;

    g.setColour (juce::Colour (0x80000000));
    // The shadow is the face's shape drawn 1.5 px lower, so it shows only as a dark edge under the
    // bottom.
    g.fillRoundedRectangle (1.0f, 2.5f, w, h, corner);

    const auto base = isPrimary (button) ? vond::theme::accent : juce::Colour (0xFF2B2B30);
    // A vertical gradient over the face's height. Hovering brightens the top more and pressing
    // darkens the bottom more; the colour the button passes in is not used.
    g.setGradientFill (juce::ColourGradient (base.brighter (highlighted ? 0.25f : 0.1f), 1.0f, 1.0f,
                                             base.darker (down ? 0.5f : 0.25f), 1.0f, 1.0f + h, false));
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, corner);

    g.setColour (juce::Colour (0x24FFFFFF));
    // The rim sits on half-pixel coordinates so that its 1 px line covers whole pixels, and it is
    // shrunk by 1 px to stay inside the face.
    g.drawRoundedRectangle (1.5f, 1.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), corner, 1.0f);
}

juce::Font VondLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return vond::theme::nexa (13.0f).withExtraKerningFactor (0.08f);
}

void VondLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Dark text on primary buttons, to stand out against the accent face.
    g.setColour (isPrimary (button) ? juce::Colour (0xFF1A1206) : vond::theme::text);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // The text area starts 1 px down, matching the face, which is drawn from y = 1.
    g.drawText (button.getButtonText(), juce::Rectangle<int> (0, 1, button.getWidth(), button.getHeight()),
                juce::Justification::centred, false);
}

juce::Font VondLookAndFeel::getAlertWindowTitleFont()
{
    return vond::theme::nexa (18.0f);
}

juce::Font VondLookAndFeel::getAlertWindowMessageFont()
{
    return vond::theme::nexa (14.0f);
}

void VondLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colour (0x14FFFFFF));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font VondLookAndFeel::getPopupMenuFont()
{
    return vond::theme::nexa (15.0f);
}

void VondLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    vond::focus::watch (window);
}
