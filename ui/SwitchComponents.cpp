/*
 * Draws three panel controls and handles their mouse input: a selector that shows a choice's text
 * between two arrows, a toggle lever, and a sequencer step button. Each control reads its value
 * with plainValue, writes with setValue and records lastValue when painting. The selector and the
 * step button extend refresh to repaint on changes other than the value (the module's display
 * text, the playing step) before calling ControlComponent::refresh. The selector's menu can also
 * send the module to the RackView's file chooser.
 */
#include "ui/SwitchComponents.h"
#include "engine/DisplayKinds.h"
#include "ui/ModulePanel.h"
#include "ui/RackView.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
// Each RGB byte c becomes 255 - (1 - f) x (255 - c), truncated; alpha unchanged.
juce::Colour lightened (juce::Colour k, float f)
{
    // With f = 1/6, a byte of 64 becomes 255 − (5/6) × 191 ≈ 95.8, truncated to 95. f = 0 leaves
    // the colour unchanged and f = 1 gives white.
    const auto towardsWhite = [f] (juce::uint8 c) { return (juce::uint8) (255.0f - (1.0f - f) * (255.0f - (float) c)); };
    return juce::Colour (towardsWhite (k.getRed()), towardsWhite (k.getGreen()), towardsWhite (k.getBlue()), k.getAlpha());
}

// Curved joints and rounded ends.
juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Toggles and step buttons flip between 0 and 1.
float flipped (float plain) { return plain > 0.5f ? 0.0f : 1.0f; }

// A negative id matches neither loadItem nor any choice, so the callback ignores it.
constexpr int noItem = -2;     // the disabled line naming a loaded file
// This id sits above the choice ids 1..n as long as there are fewer than 1000 choices.
constexpr int loadItem = 1000;
} // namespace

//==============================================================================
void SelectorComponent::mouseDown (const juce::MouseEvent& e)
{
    const int n = paramSpec().choices.size();
    const int w = getWidth();
    // The menu opens for a right-click, for no choices, or for a click in the middle third. For a
    // width of 90, x below 30 steps back. An x of exactly 30 or 60 falls through to the forward
    // step.
    if (e.mods.isPopupMenu() || n < 1 || (e.x > w / 3 && e.x < 2 * w / 3))
    {
        showChoices();
        return;
    }

    const int current = juce::roundToInt (plainValue());
    // n − 1 steps forward is one step back modulo n. With n 4 and current 0, (0 + 3) % 4 = 3.
    const int step = e.x < w / 3 ? n - 1 : 1;   // back is forward by n - 1
    setValue ((float) ((current + step) % n));
}

void SelectorComponent::showChoices()
{
    const auto& p = paramSpec();
    const int n = p.choices.size();
    const int current = juce::roundToInt (plainValue());
    const auto displayText = module().getDisplayText (index);
    // menuTexts replace the choice names only when the counts match.
    const auto& labels = p.menuTexts.size() == n ? p.menuTexts : p.choices;

    juce::PopupMenu menu;
    // Ids are offset by one because 0 means dismissed. No choice is ticked while a file's name is
    // shown, since the loaded file is then the current choice.
    for (int i = 0; i < n; ++i)
        menu.addItem (i + 1, labels[i], true, i == current && displayText.isEmpty());

    // A loaded file is the current choice: named, disabled and ticked.
    if (p.allowsUserFile)
    {
        menu.addSeparator();
        if (displayText.isNotEmpty())
            menu.addItem (noItem, displayText, false, true);
        menu.addItem (loadItem, "Load your own (.wav)...");
    }

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<SelectorComponent> (this)] (int result)
                        {
                            // A null SafePointer means the selector was deleted while the menu was
                            // open.
                            if (safe == nullptr)
                                return;
                            if (result == loadItem)
                                safe->panel->owner->chooseFileFor (safe->panel->module);
                            else if (result > 0 && result <= safe->paramSpec().choices.size())
                                safe->setValue ((float) (result - 1));
                        });
}

void SelectorComponent::refresh()
{
    auto text = module().getDisplayText (index);
    // Only a change of display text triggers a repaint here; value changes are left to
    // ControlComponent::refresh.
    if (text != lastText)
    {
        lastText = std::move (text);
        repaint();
    }
    ControlComponent::refresh();
}

void SelectorComponent::paint (juce::Graphics& g)
{
    const auto& p = paramSpec();
    const float value = plainValue();
    lastValue = value;

    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Colour k (module().spec.accent);
    theme::drawGlass (g, { 0.0f, 0.0f, w, h }, 3.0f);

    // lastText is also set here, so refresh compares against what was last drawn.
    lastText = module().getDisplayText (index);
    auto text = lastText;
    if (text.isEmpty())
        text = p.format (value);

    g.setFont (theme::nexa (7.8f).withExtraKerningFactor (0.08f));
    // The glow box is 1.2 wider and taller. Its centre, x −0.6 + (w + 1.2)/2 and y 0.15 + (h +
    // 1.2)/2 = 0.75 + h/2, matches the main text's box.
    g.setColour (k.withAlpha ((juce::uint8) 0x40));   // a soft glow, one pixel larger, same centre
    g.drawText (text, juce::Rectangle<float> (-0.6f, 0.15f, std::max (0.0f, w + 1.2f), std::max (0.0f, h + 1.2f)),
                juce::Justification::centred, false);
    g.setColour (lightened (k, 1.0f / 6.0f));
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.75f, w, h), juce::Justification::centred, false);

    g.setColour (k.withAlpha ((juce::uint8) 0x8C));
    juce::Path arrows;
    // The left arrow has its base at x 8.7 and its tip at 3.3. The right arrow mirrors it from the
    // right edge.
    arrows.addTriangle (8.7f, h / 2.0f - 2.7f, 8.7f, h / 2.0f + 2.7f, 3.3f, h / 2.0f);
    arrows.addTriangle (w - 8.7f, h / 2.0f - 2.7f, w - 8.7f, h / 2.0f + 2.7f, w - 3.3f, h / 2.0f);
    g.fillPath (arrows);
}

//==============================================================================
void ToggleComponent::mouseDown (const juce::MouseEvent& e)
{
    // A popup-menu click leaves the toggle unchanged.
    if (! e.mods.isPopupMenu())
        setValue (flipped (plainValue()));
}

void ToggleComponent::paint (juce::Graphics& g)
{
    const float value = plainValue();
    lastValue = value;
    const bool on = value > 0.5f;
    const juce::Point<float> c (getWidth() / 2.0f, getHeight() / 2.0f);

    g.setColour (juce::Colour (0x66000000));
    // The shadow disc is the face's size, shifted 0.6 right and 1.4 down.
    g.fillEllipse (c.x - 6.3f, c.y - 5.5f, 13.8f, 13.8f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFEEEEF0), c.x - 6.9f, c.y - 6.9f,
                                             juce::Colour (0xFF66676C), c.x + 6.9f, c.y + 6.9f, false));
    g.fillEllipse (c.x - 6.9f, c.y - 6.9f, 13.8f, 13.8f);
    g.setColour (juce::Colour (0xFF2A2A2E));
    g.fillEllipse (c.x - 3.9f, c.y - 3.9f, 7.8f, 7.8f);

    // The lever leans right when on, left when off, its tip a little above the nut.
    const float a = on ? 1.0f : -1.0f;
    // a is ±1 radian. The tip lands about 8.7 × sin 1 ≈ 7.3 px sideways and 8.7 × 0.55 × cos 1 ≈
    // 2.6 px above the centre.
    const juce::Point<float> tip (c.x + 8.7f * std::sin (a), c.y - 8.7f * 0.55f * std::cos (a));
    juce::Path lever;
    lever.startNewSubPath (c);
    lever.lineTo (tip);

    g.setColour (juce::Colour (0x59000000));
    // A darker copy of the lever stroked 0.8 right and 2 down serves as its shadow.
    g.strokePath (lever, roundStroke (3.9f), juce::AffineTransform::translation (0.8f, 2.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFF7F7F9), c.x, c.y - 6.0f, juce::Colour (0xFF7A7B80), c.x, c.y + 3.0f, false));
    g.strokePath (lever, roundStroke (3.45f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFFFFFFF), tip.x - 2.85f, tip.y - 2.85f,
                                             juce::Colour (0xFF8A8B90), tip.x + 2.85f, tip.y + 2.85f, false));
    g.fillEllipse (tip.x - 2.85f, tip.y - 2.85f, 5.7f, 5.7f);
}

//==============================================================================
void StepButtonComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        setValue (flipped (plainValue()));
}

void StepButtonComponent::refresh()
{
    // Two atomics read each on its own: a step and a running flag of different blocks can meet
    // for one tick.
    const auto& shown = module().displayValues;
    // The button shows playing only while the module runs and the current step, rounded, equals
    // this button's stepIndex.
    const bool now = shown[StepDisplay::playing].load() > 0.5f
                     && juce::roundToInt (shown[StepDisplay::currentStep].load()) == paramSpec().stepIndex;
    // The button repaints only when the playing state changes.
    if (now != playing)
    {
        playing = now;
        repaint();
    }
    ControlComponent::refresh();
}

void StepButtonComponent::paint (juce::Graphics& g)
{
    const float value = plainValue();
    lastValue = value;
    const bool on = value > 0.5f;
    const juce::Colour k (module().spec.accent);
    // The body is inset by 2 px and clamped at zero for tiny sizes.
    const float w = std::max ((float) getWidth() - 2.0f, 0.0f), h = std::max ((float) getHeight() - 2.0f, 0.0f);

    g.setColour (juce::Colour (0x80000000));
    g.fillRoundedRectangle (1.0f, 2.5f, w, h, 2.7f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A3A40), 1.0f, 1.0f, juce::Colour (0xFF17171A), 1.0f, h + 1.0f, false));
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 2.7f);

    // The lamp is inset a further 5.4. A 20 × 20 button gives an 18 body and a 12.6 lamp.
    const float lampW = std::max (w - 5.4f, 0.0f), lampH = std::max (h - 5.4f, 0.0f);
    // When off, the lamp is the accent dimmed to between 18% and 10% brightness.
    auto top = k.withMultipliedBrightness (0.18f), bottom = k.withMultipliedBrightness (0.1f);
    if (on)
    {
        g.setColour (k.withAlpha ((juce::uint8) 0x59));
        // The glow reaches 2.1 px past the lamp on every side: it starts at 1.6 against the lamp's
        // 3.7 and is 4.2 larger.
        g.fillRoundedRectangle (1.6f, 1.6f, lampW + 4.2f, lampH + 4.2f, 2.4f);
        top = lightened (k, 1.0f / 3.0f);
        bottom = k;
    }
    g.setGradientFill (juce::ColourGradient (top, 3.7f, 3.7f, bottom, 3.7f, lampH + 3.7f, false));
    g.fillRoundedRectangle (3.7f, 3.7f, lampW, lampH, 1.5f);

    const juce::Rectangle<float> ring (1.5f, 1.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));
    if (playing)
    {
        // The playing ring is brighter on a lit step than on an unlit one.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (on ? 242 : 153)));
        g.drawRoundedRectangle (ring, 2.7f, 1.8f);
    }
    else
    {
        g.setColour (juce::Colour (0x1FFFFFFF));
        g.drawRoundedRectangle (ring, 2.7f, 1.0f);
    }
}
} // namespace vond
