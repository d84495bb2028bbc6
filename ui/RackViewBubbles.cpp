// The rack view's floating labels: the value bubble over a knob.

#include "ui/RackView.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
constexpr int valueBubbleHeight = 17;   // px
constexpr int valueBubbleGap = 18;      // px between the bubble's top and the anchor's top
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
    const float corner = h / 2.0f;   // a pill

    g.setColour (juce::Colour (0x66000000));
    g.fillRoundedRectangle (1.0f, 3.0f, w, h, corner);
    g.setColour (juce::Colour (0xF0101012));
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, corner);
    g.setColour (theme::accent.withAlpha ((juce::uint8) 0xCC));
    g.drawRoundedRectangle (1.0f, 1.0f, w, h, corner, 1.2f);

    g.setColour (theme::text);
    g.setFont (theme::nexa (h / 2.0f));
    g.drawText (text, juce::Rectangle<float> (1.0f, 2.0f, w, h), juce::Justification::centred, false);
}
} // namespace vond
