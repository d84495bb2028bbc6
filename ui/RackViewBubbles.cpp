// The rack view's floating labels: the value bubble over a knob, and the painting of both bubbles
// (the help bubble is filled in RackViewHelp.cpp).

#include "ui/RackView.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
constexpr int valueBubbleHeight = 17;   // px
constexpr int valueBubbleGap = 18;      // px between the bubble's top and the anchor's top

// A bubble's frame inside (1, 1, w, h): a shadow dropped by shadowDrop px, the body and its outline.
void drawFrame (juce::Graphics& g, float w, float h, float corner, float shadowDrop, juce::Colour shadow,
                juce::Colour body, juce::Colour outline, float outlineWidth)
{
    g.setColour (shadow);
    g.fillRoundedRectangle (1.0f, 1.0f + shadowDrop, w, h, corner);
    g.setColour (body);
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, corner);
    g.setColour (outline);
    g.drawRoundedRectangle (1.0f, 1.0f, w, h, corner, outlineWidth);
}
} // namespace

void RackView::showValue (juce::Component& anchor, const juce::String& text)
{
    const auto a = getLocalArea (&anchor, anchor.getLocalBounds());
    // Measured at 8.5 px but painted at 7.5: the pill always has room left and right.
    const int bw = juce::roundToInt (theme::nexa (8.5f).getStringWidthFloat (text)) + 25;
    valueBubble.text = text;

    int x = a.getX() + a.getWidth() / 2 - bw / 2;
    x = x < 0 ? 0 : std::min (x, std::max (getWidth() - bw, 0));
    int y = a.getY() - valueBubbleGap;
    y = y < 0 ? 0 : std::min (y, std::max (getHeight(), valueBubbleHeight) - valueBubbleHeight);

    valueBubble.setBounds (x, y, std::min (bw, getWidth()), std::min (valueBubbleHeight, getHeight()));
    valueBubble.setVisible (true);
    valueBubble.repaint();
}

void RackView::ValueBubble::paint (juce::Graphics& g)
{
    const float w = std::max ((float) getWidth() - 2.0f, 0.0f), h = std::max ((float) getHeight() - 2.0f, 0.0f);
    drawFrame (g, w, h, h / 2.0f, 2.0f, juce::Colour (0x66000000), juce::Colour (0xF0101012),   // a pill
               theme::accent.withAlpha ((juce::uint8) 0xCC), 1.2f);

    g.setColour (theme::text);
    g.setFont (theme::nexa (h / 2.0f));
    g.drawText (text, juce::Rectangle<float> (1.0f, 2.0f, w, h), juce::Justification::centred, false);
}

void RackView::HelpBubble::paint (juce::Graphics& g)
{
    const float w = std::max ((float) getWidth() - 2.0f, 0.0f), h = std::max ((float) getHeight() - 2.0f, 0.0f);
    drawFrame (g, w, h, 5.4f, 3.0f, juce::Colour (0x73000000), juce::Colour (0xF4141417),
               theme::accent.withAlpha ((juce::uint8) 0xD9), 1.4f);

    g.setColour (theme::accent);
    g.setFont (theme::nexa (8.7f).withExtraKerningFactor (0.05f));
    g.drawText (title, juce::Rectangle<float> (10.6f, 8.68f, w - 19.2f, 10.8f), juce::Justification::centredLeft, true);

    layout.draw (g, { 10.6f, 23.2f, w - 19.2f, layout.getHeight() });

    g.setColour (theme::dimText);
    g.setFont (theme::nexa (6.9f));
    g.drawText (footer, juce::Rectangle<float> (10.6f, h - 14.96f, w - 19.2f, 9.0f), juce::Justification::centredLeft, true);
}
} // namespace vond
