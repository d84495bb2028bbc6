#include "ui/ModulePanel.h"
#include "ui/RackView.h"
#include "ui/Theme.h"

#include <cmath>

namespace vond
{
namespace
{
struct FinishLook
{
    juce::Colour base;   // the panel's colour
    juce::Colour text;   // all printing on it
    bool brushed;        // brushed metal, else grain
};

FinishLook lookOf (Finish finish)
{
    switch (finish)
    {
        case Finish::aluminium: return { juce::Colour (0xFFC4C6CA), juce::Colour (0xFF17181B), true };
        case Finish::navy:      return { juce::Colour (0xFF1C2A47), juce::Colour (0xFFE4EBF6), false };
        case Finish::cream:     return { juce::Colour (0xFFE6DCC4), juce::Colour (0xFF2B261F), false };
        case Finish::graphite:  return { juce::Colour (0xFF3B3C41), juce::Colour (0xFFF0EBE2), true };
        case Finish::burgundy:  return { juce::Colour (0xFF4B1B20), juce::Colour (0xFFF4E6DC), false };
        case Finish::green:     return { juce::Colour (0xFF1F3A2E), juce::Colour (0xFFE8EFE6), false };
        case Finish::purple:    return { juce::Colour (0xFF35223F), juce::Colour (0xFFF0E6F2), false };
        case Finish::black:     break;
    }
    return { juce::Colour (0xFF1C1C1F), juce::Colour (0xFFEBE5DA), false };
}
} // namespace

ModulePanel::ModulePanel (RackView& ownerView, std::shared_ptr<Module> shown)
    : owner (&ownerView), module (std::move (shown))
{
    random.setSeedRandomly();
}

ModulePanel::~ModulePanel() = default;

void ModulePanel::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (face.isNull() || std::abs (scale - faceScale) > 0.01f)
        renderFace (scale);

    if (! g.isClipEmpty())
        g.drawImageTransformed (face, juce::AffineTransform::scale (1.0f / faceScale));
}

void ModulePanel::renderFace (float scale)
{
    const auto& spec = module->spec;
    const auto look = lookOf (spec.finish);
    const float w = (float) getWidth(), h = (float) getHeight();

    face = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt (w * scale)),
                        std::max (1, juce::roundToInt (h * scale)), true);
    faceScale = scale;

    juce::Graphics g (face);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colour (0xFF0B0B0D));

    // The plate: a vertical light-to-shade gradient, the finish's texture and a faint sheen.
    juce::Path plate;
    plate.addRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 1.6f);
    g.setGradientFill (juce::ColourGradient (look.base.brighter (0.08f), 0.0f, 0.0f, look.base.darker (0.12f), 0.0f, h, false));
    g.fillPath (plate);
    theme::fillTexture (g, plate, look.brushed ? theme::brushedTexture() : theme::grainTexture(), look.brushed ? 1.0f : 0.7f);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plate);
        g.setGradientFill (juce::ColourGradient (juce::Colour (look.brushed ? 0x1AFFFFFFu : 0x0DFFFFFFu), 0.0f, 0.0f,
                                                 juce::Colour (0x00FFFFFFu), 0.9f * w, 0.5f * h, false));
        g.fillRect (0.0f, 0.0f, w, h);
    }

    // Title, subtitle and the module's accent bar under them.
    g.setColour (look.text);
    g.setFont (theme::nexa (13.2f));
    g.drawText (spec.title, juce::Rectangle<float> (0.0f, 16.8f, w, 15.0f), juce::Justification::centred, false);

    g.setColour (look.text.withAlpha ((juce::uint8) 0x9E));
    g.setFont (theme::nexa (5.85f).withExtraKerningFactor (0.18f));
    g.drawText (spec.subtitle, juce::Rectangle<float> (0.0f, 32.4f, w, 7.2f), juce::Justification::centred, false);

    g.setColour (juce::Colour (spec.accent));
    g.fillRoundedRectangle (w / 2.0f - 10.5f, 41.175f, 21.0f, 1.65f, 0.81f);

    g.setColour (look.text.withAlpha ((juce::uint8) 0x73));
    g.setFont (theme::nexa (5.1f).withExtraKerningFactor (0.2f));
    g.drawText ("TAMBERLOW", juce::Rectangle<float> (0.0f, h - 28.2f, w, 6.6f), juce::Justification::centred, false);
}
} // namespace vond
