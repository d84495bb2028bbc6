#include "app/PresetBar.h"
#include "engine/PluginProcessor.h"
#include "ui/Theme.h"

PresetBar::PresetBar (VondrelAudioProcessor& p) : processor (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PresetBar::paint (juce::Graphics& g)
{
    using namespace vond;
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, std::max (0.0f, (float) getWidth() - 1.0f),
                                              std::max (0.0f, (float) getHeight() - 1.0f));

    // Glass: a dark recessed window with a hard rim.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF06070A), area.getX(), area.getY(),
                                             juce::Colour (0xFF10131A), area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (0xE6000000));
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);

    // Category tag and name, centred as one block between the arrow zones.
    const auto category = processor.uiState.getProperty ("presetCategory").toString().toUpperCase();
    auto name = processor.getPresetName();
    if (processor.editCount() != processor.savedEditCount)
        name += "  *";

    const auto tagFont = theme::nexa (10.0f).withExtraKerningFactor (0.2f);
    const auto nameFont = theme::nexa (15.0f);
    const float tag = category.isEmpty() ? 0.0f : tagFont.getStringWidthFloat (category) + 12.0f;
    const float available = std::max (0.0f, area.getWidth() - 100.0f);
    const float block = std::min (nameFont.getStringWidthFloat (name) + tag, available);
    const float x = 50.5f + (available - block) / 2.0f;
    const float tagShown = std::min (block, tag);

    if (tag > 0.0f)
    {
        g.setColour (theme::accent);
        g.setFont (tagFont);
        g.drawText (category, juce::Rectangle<float> (x, 1.5f, tagShown, area.getHeight()),
                    juce::Justification::centredLeft, false);
    }

    g.setColour (theme::text);
    g.setFont (nameFont);
    g.drawText (name, juce::Rectangle<float> (x + tagShown, 1.5f, block - tagShown, area.getHeight()),
                juce::Justification::centredLeft, true);
}
