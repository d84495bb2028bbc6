#include "app/UpdateNotice.h"
#include "ui/Theme.h"

void UpdateNotice::show (const vond::updates::Release& offered)
{
    release = offered;
    const bool wasVisible = isVisible();
    setVisible (true);
    resized();
    repaint();
    if (! wasVisible && onLayoutChanged)
        onLayoutChanged();
}

void UpdateNotice::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Colour green (0xFF4FD17C);
    g.fillAll (juce::Colour (0xFF12201A));
    g.setColour (green);
    g.fillRect (0, 0, 4, h);
    if (w > 0)
    {
        g.setColour (juce::Colours::black);
        g.fillRect (0, h - 1, w, 1);
    }

    g.setColour (green);
    g.setFont (vond::theme::nexa (13.0f).withExtraKerningFactor (0.08f));
    g.drawText ("VONDREL " + release.version + " IS AVAILABLE", juce::Rectangle<int> (18, 0, std::max (0, w - 36), h),
                juce::Justification::centredLeft, false);
}
