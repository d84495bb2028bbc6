/*
 * Builds the update strip. The constructor wires DOWNLOAD and WHAT'S NEW to open their addresses
 * through the launcher, and the skip button to skip(). show() stores the offered release and
 * redraws. skip() hides the strip and reports the version. resized() places the buttons, and
 * paint() fits the headline into the space left of WHAT'S NEW. The owner hears through
 * onLayoutChanged only when the strip appears or goes.
 */
#include "app/UpdateNotice.h"
#include "app/Launcher.h"
#include "ui/Theme.h"

namespace
{
const juce::Colour green (0xFF4FD17C);

juce::Font headlineFont() { return vond::theme::nexa (13.0f).withExtraKerningFactor (0.08f); }
} // namespace

UpdateNotice::UpdateNotice()
{
    downloadButton.getProperties().set ("primary", true);
    downloadButton.setTooltip ("Download the installer for this computer. Free update: install it over this version.");
    whatsNewButton.setTooltip ("What's new, on " + vond::updates::siteHost());
    skipButton.setTooltip ("Skip this version");

    downloadButton.onClick = [this] { vond::launcher::openAddressOrTell (downloadAddress()); };
    whatsNewButton.onClick = [this] { vond::launcher::openAddressOrTell (whatsNewAddress()); };
    skipButton.onClick = [this] { skip(); };

    for (auto* b : { &downloadButton, &whatsNewButton, &skipButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->setWantsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }
}

void UpdateNotice::show (const vond::updates::Release& offered)
{
    release = offered;
    // A second offer while the strip is visible only refreshes the strip. resized() is called
    // directly because the headline's version and the button positions used by paint depend on it.
    const bool wasVisible = isVisible();
    setVisible (true);
    resized();
    repaint();
    if (! wasVisible && onLayoutChanged)
        onLayoutChanged();
}

juce::String UpdateNotice::downloadAddress() const
{
#if JUCE_MAC
    // The mac field is empty when checked() rejected it, so an invalid installer address falls
    // back to the page.
    if (release.mac.isNotEmpty())
        return release.mac;
#endif
    return whatsNewAddress();
}

juce::String UpdateNotice::whatsNewAddress() const
{
    return release.page.isNotEmpty() ? release.page : vond::updates::siteAddress;
}

void UpdateNotice::skip()
{
    setVisible (false);
    // The strip is hidden before either callback, so a layout done in onLayoutChanged no longer
    // gives it room.
    if (onSkip)
        onSkip (release.version);
    if (onLayoutChanged)
        onLayoutChanged();
}

void UpdateNotice::resized()
{
    // Right to left: skip, DOWNLOAD, WHAT'S NEW, 5 px from the top and bottom, 14 px from the right.
    auto area = juce::Rectangle<int> (14, 5, std::max (getWidth() - 28, 0), std::max (getHeight() - 10, 0));
    // For a 600 by 34 strip, skip takes 28 px and DOWNLOAD 120, which leaves WHAT'S NEW at x 298
    // and the text 268 px. Each min keeps a narrow strip from giving widths beyond the area.
    skipButton.setBounds (area.removeFromRight (std::min (area.getWidth(), area.getHeight() + 4)));
    area.removeFromRight (8);
    downloadButton.setBounds (area.removeFromRight (std::min (area.getWidth(), 120)));
    area.removeFromRight (8);
    whatsNewButton.setBounds (area.removeFromRight (std::min (area.getWidth(), 124)));
}

void UpdateNotice::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xFF12201A));
    g.setColour (green);
    g.fillRect (0, 0, 4, h);
    if (w > 0)
    {
        g.setColour (juce::Colours::black);
        g.fillRect (0, h - 1, w, 1);
    }

    // The headline runs from x 18 to 12 px short of WHAT'S NEW and is cut off, not shortened.
    const auto text = juce::Rectangle<int> (18, 0, std::max (0, whatsNewButton.getX() - 12 - 18), h);
    const auto font = headlineFont();
    const auto headline = "VONDREL " + release.version + " IS AVAILABLE";
    g.setColour (green);
    g.setFont (font);
    g.drawText (headline, text, juce::Justification::centredLeft, false);

    // The second line starts 14 px after the headline's end and ends in an ellipsis if it must.
    const int indent = std::min (juce::roundToInt (font.getStringWidthFloat (headline)) + 14, text.getWidth());
    g.setColour (vond::theme::text);
    g.setFont (vond::theme::nexa (13.0f));
    g.drawText ("Free update: install it over this version.", text.withTrimmedLeft (indent), juce::Justification::centredLeft, true);
}
