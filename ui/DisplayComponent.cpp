// The display base: polling, and the four displays drawn from display values and parameters
// (voice lamps, envelope, level meter, lamp). The wavetable view and the scope are in
// DisplayTraces.cpp.

#include "ui/DisplayComponent.h"
#include "engine/DisplayKinds.h"
#include "modules/sequencing/ScopeSource.h"
#include "modules/tables/WavetableSource.h"
#include "ui/ModulePanel.h"
#include "ui/Theme.h"

#include <cmath>

namespace vond
{
namespace
{
constexpr float valueTolerance = 0.0001f;
constexpr float paramTolerance = 0.000001f;
constexpr float litTolerance = 0.01f;     // of a segment: its alpha moves by 0.009
constexpr float peakFallPerTick = 0.86f;   // about 39 dB/s at 30 Hz
constexpr float clipFadePerTick = 0.03f;   // dark again after 34 ticks
constexpr int meterSegments = 14;
// The envelope display reads parameters 0..4 as attack ms, decay ms, sustain level, release ms and
// a curve switch (on above 0.5).
constexpr int envelopeParams = 5;
constexpr int envelopeSteps = 24;

// Display values 0..1: a stored float is taken whole.
float take (std::atomic<float>& value) { return value.exchange (0.0f); }

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// The curved envelope's decay and release: 1 at t = 0 falling to 0 at t = 1.
float fall (float t) { return (std::exp (-4.6f * t) - std::exp (-4.6f)) / (1.0f - std::exp (-4.6f)); }
float rise (float t) { return (1.0f - std::exp (-1.466f * t)) / (1.0f - std::exp (-1.466f)); }
} // namespace

DisplayComponent::DisplayComponent (ModulePanel& owner, int displayKind)
    : panel (owner), kind (displayKind)
{
    // The display takes no clicks, so they reach the panel beneath it.
    setInterceptsMouseClicks (false, false);
}

DisplayComponent::~DisplayComponent() = default;

Module& DisplayComponent::module() const { return *panel.module; }

//==============================================================================
bool DisplayComponent::refresh()
{
    auto& m = module();
    bool changed = false;

    if (kind == DisplayKind::meter)
    {
        // The shown peak is the larger of the decayed old peak and the newest one. With no new
        // peak, 1.0 becomes 0.86 on the next tick.
        const float left = std::max (peaks[0] * peakFallPerTick, take (m.displayValues[MeterDisplay::peakLeft]));
        const float right = std::max (peaks[1] * peakFallPerTick, take (m.displayValues[MeterDisplay::peakRight]));
        // A clip flag above 0.5 relights the lamp fully; otherwise it dims by 0.03 a tick, down to
        // 0.
        const float glow = take (m.displayValues[MeterDisplay::clip]) > 0.5f ? 1.0f : std::max (0.0f, clipGlow - clipFadePerTick);

        // What the bars show, not the peaks: a falling peak keeps repainting until its bar is
        // dark (a peak's own steps shrink with it and would stop above the bar's floor), and a
        // dark meter repaints no more.
        const auto moved = [] (float before, float after) { return std::abs (litSegments (after) - litSegments (before)) > litTolerance; };
        changed = moved (peaks[0], left) || moved (peaks[1], right) || glow != clipGlow;
        // Stored even when nothing moved, so the decay continues tick by tick.
        peaks = { left, right };
        clipGlow = glow;
    }
    else
    {
        for (size_t i = 0; i < lastValues.size(); ++i)
        {
            // Other kinds load without clearing, because these slots hold states rather than
            // one-off events. Every slot is compared, including ones this kind never draws.
            const float v = m.displayValues[i].load();
            if (std::abs (v - lastValues[i]) > valueTolerance)
            {
                lastValues[i] = v;
                changed = true;
            }
        }

        if (kind == DisplayKind::scope)
            if (const auto* scope = dynamic_cast<const ScopeSource*> (&m))
                if (scope->writePosition() != lastWritePosition)
                {
                    // A moved write position means new samples have arrived, even if all the
                    // display values are unchanged.
                    lastWritePosition = scope->writePosition();
                    changed = true;
                }

        if (kind == DisplayKind::wavetable)
            if (const auto* source = dynamic_cast<const WavetableSource*> (&m))
                if (const auto* table = source->currentTable(); table != lastTable || table->key != lastTableKey)
                {
                    lastTable = table;
                    lastTableKey = table->key;
                    changed = true;
                }

        // The envelope repaints on its parameters as well, since its curve is drawn from them
        // rather than from display values.
        if (kind == DisplayKind::envelope)
            for (int j = 0; j < envelopeParams; ++j)
                if (std::abs (m.param (j) - lastParams[(size_t) j]) > paramTolerance)
                {
                    lastParams[(size_t) j] = m.param (j);
                    changed = true;
                }
    }

    if (changed)
        repaint();
    return changed;
}

//==============================================================================
void DisplayComponent::paint (juce::Graphics& g)
{
    // An unknown kind draws nothing, not even the glass.
    if (kind < 0 || kind >= DisplayKind::count)
        return;
    if (kind != DisplayKind::lamp)
        theme::drawGlass (g, getLocalBounds().toFloat(), 3.6f);

    switch (kind)
    {
        case DisplayKind::voiceLamps: paintVoiceLamps (g); break;
        case DisplayKind::envelope: paintEnvelope (g); break;
        case DisplayKind::meter: paintMeter (g); break;
        case DisplayKind::lamp: paintLamp (g); break;
        case DisplayKind::wavetable: paintWavetable (g); break;
        case DisplayKind::scope: paintScope (g); break;
        default: break;
    }
}

void DisplayComponent::paintVoiceLamps (juce::Graphics& g)
{
    // The lamp grid is inset 7.8 px left and right and 7.2 px top and bottom.
    const float iw = std::max (0.0f, (float) getWidth() - 15.6f);
    const float ih = std::max (0.0f, (float) getHeight() - 14.4f);
    const juce::Colour k (module().spec.accent);

    for (int i = 0; i < VoiceLampsDisplay::slotCount; ++i)
    {
        // Eight columns per row: slots 0..7 sit at 28% of the inner height and later slots at 78%.
        // For example, slot 10 is column 2 of the lower row, at x = 2.5 * iw / 8 + 7.8.
        const juce::Point<float> c (((float) (i % 8) + 0.5f) * iw / 8.0f + 7.8f, (i < 8 ? 0.28f : 0.78f) * ih + 7.2f);
        const float v = lastValues[(size_t) (VoiceLampsDisplay::firstVoice + i)];
        if (v > 0.0f)
        {
            // Any voice with a positive value gets an LED, lit only above 0.5; 0 or below falls to
            // the faint dot instead.
            theme::drawLed (g, c, 2.55f, k, v > 0.5f ? 1.0f : 0.0f);
        }
        else
        {
            g.setColour (juce::Colour (0x0FFFFFFF));   // a voice beyond the voice count
            g.fillEllipse (c.x - 1.65f, c.y - 1.65f, 3.3f, 3.3f);
        }
    }
}

std::array<float, 4> DisplayComponent::envelopeWidths (float attackMs, float decayMs, float releaseMs)
{
    // 1 ms (or less) gives 0.15, 10 ms gives 0.4 and 1000 ms gives 0.9, so width grows by 0.25 per
    // decade.
    const auto width = [] (float ms) { return std::log10 (std::max (ms, 1.0f)) * 0.25f + 0.15f; };
    return { width (attackMs), width (decayMs), 0.45f, width (releaseMs) };
}

void DisplayComponent::paintEnvelope (juce::Graphics& g)
{
    const float iw = std::max (0.0f, (float) getWidth() - 13.2f);
    const float ih = std::max (0.0f, (float) getHeight() - 13.2f);
    const float left = 6.6f, top = 6.6f, b = ih + 6.6f;
    const float sustain = lastParams[2];
    const bool curved = lastParams[4] > 0.5f;

    const auto w = envelopeWidths (lastParams[0], lastParams[1], lastParams[3]);
    // u is pixels per width unit, so the four segments fill iw exactly. For example, attack 10 ms
    // (0.4), decay 100 ms (0.65), sustain 0.45 and release 1000 ms (0.9) sum to 2.4; with iw =
    // 120, u = 50 and xA = 6.6 + 20 = 26.6.
    const float u = iw / (w[0] + w[1] + w[2] + w[3]);
    const float xA = left + w[0] * u, xD = xA + w[1] * u, xS = xD + w[2] * u, xR = xS + w[3] * u;

    const juce::Colour k (module().spec.accent);
    const auto light = k.brighter (0.5f);
    if (iw > 0.0f)
    {
        g.setColour (light.withAlpha ((juce::uint8) 0x12));
        // Three faint gridlines at quarters of the inner height.
        for (int q = 1; q <= 3; ++q)
            g.fillRect (left, (float) juce::roundToInt (ih * (float) q / 4.0f + top), iw, 1.0f);
    }

    const auto yOf = [&] (float level) { return b - level * ih; };
    juce::Path curve;
    curve.startNewSubPath (left, b);
    for (int s = 1; s <= envelopeSteps; ++s)
    {
        const float t = (float) s / (float) envelopeSteps;
        curve.lineTo (left + t * (xA - left), yOf (curved ? rise (t) : t));
    }
    for (int s = 1; s <= envelopeSteps; ++s)
    {
        const float t = (float) s / (float) envelopeSteps;
        // Decay runs from full level down to the sustain level.
        curve.lineTo (xA + t * (xD - xA), yOf (curved ? sustain + (1.0f - sustain) * fall (t) : 1.0f - t * (1.0f - sustain)));
    }
    // Sustain is a flat line across its fixed-width segment.
    curve.lineTo (xS, yOf (sustain));
    for (int s = 1; s <= envelopeSteps; ++s)
    {
        const float t = (float) s / (float) envelopeSteps;
        curve.lineTo (xS + t * (xR - xS), yOf (curved ? sustain * fall (t) : sustain * (1.0f - t)));
    }

    // The filled area is the curve closed back along the baseline to its start.
    auto area = curve;
    area.lineTo (xR, b);
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (light.withAlpha ((juce::uint8) 0x40), 0.0f, top, light.withAlpha ((juce::uint8) 0), 0.0f, b, false));
    g.fillPath (area);

    g.setColour (light.withAlpha ((juce::uint8) 0x2E));
    // A wide faint stroke under a thin bright one gives the line a glow.
    g.strokePath (curve, roundStroke (3.3f));
    g.setColour (light.withAlpha (k.getAlpha()));
    g.strokePath (curve, roundStroke (1.05f));

    // The most recently triggered voice, where it is now.
    const int stage = juce::roundToInt (lastValues[EnvelopeDisplay::stage]);
    if (stage > 0)
    {
        const float p = lastValues[EnvelopeDisplay::progress];
        const float x = stage == 1 ? left + p * (xA - left)
                      : stage == 2 ? xA + p * (xD - xA)
                      : stage == 3 ? (xD + xS) / 2.0f
                                   : xS + p * (xR - xS);
        theme::drawLed (g, { x, yOf (lastValues[EnvelopeDisplay::level]) }, 2.4f, light.withAlpha (k.getAlpha()), 1.0f);
    }
}

float DisplayComponent::litSegments (float peak)
{
    // Silence would otherwise stand in as -12 dB and light most of the meter.
    constexpr float floorDb = -60.0f;
    // For example, peak 0.5 is about -6.02 dB.
    const float db = peak > 0.0f ? std::max (floorDb, 20.0f * std::log10 (peak)) : floorDb;
    // -48 dB maps to 0 and 0 dB to 14, so -6.02 dB lights (41.98 / 48) * 14, about 12.24 segments.
    // The -60 dB floor lies below -48, so silence lights none.
    return juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f) * (float) meterSegments;
}

void DisplayComponent::paintMeter (juce::Graphics& g)
{
    const float h = (float) getHeight();
    const float iw = std::max (0.0f, (float) getWidth() - 14.4f);
    // The bar height is the total height less 12, 13.8 and 7.8 px, clamped at 0 after each step.
    const float mh = std::max (0.0f, std::max (0.0f, std::max (0.0f, h - 12.0f) - 13.8f) - 7.8f);
    const float bb = 19.8f + mh;

    theme::drawLed (g, { 0.5f * iw + 7.2f, 11.1f }, 2.7f, juce::Colour (0xFFFF3B30), clipGlow);
    g.setColour (theme::dimText);
    g.setFont (theme::nexa (4.8f));
    g.drawText ("CLIP", juce::Rectangle<float> (0.62f * iw + 7.2f, 6.0f, std::max (0.0f, 0.38f * iw), 10.2f),
                juce::Justification::centredLeft, false);

    const float bw = 0.3f * iw;
    // st is the pitch of one segment; each segment fills 72% of it, with a 14% gap below.
    const float st = mh / (float) meterSegments;
    const float bars[] = { 0.12f * iw + 7.2f, 0.58f * iw + 7.2f };
    const char* letters[] = { "L", "R" };
    for (int side = 0; side < 2; ++side)
    {
        const float x = bars[side];
        const float lit = litSegments (peaks[(size_t) side]);
        for (int i = 0; i < meterSegments; ++i)
        {
            // The lowest nine segments share one colour, the next three another and the top two a
            // third.
            const juce::Colour rgb (i < 9 ? 0xFF53E07Au : i < 12 ? 0xFFFFD23Fu : 0xFFFF4A3Du);
            // f is how much of segment i is lit. With 12.24 lit, segments 0..11 are full, segment
            // 12 is at 0.24 and segment 13 is at 0.
            const float f = juce::jlimit (0.0f, 1.0f, lit - (float) i);
            const juce::Rectangle<float> segment (x, bb - (float) (i + 1) * st + 0.14f * st, bw, 0.72f * st);
            // Only segments more than half lit get the halo.
            if (f > 0.5f)
            {
                g.setColour (rgb.withAlpha ((juce::uint8) 0x40));
                g.fillRoundedRectangle (segment.expanded (1.5f), 2.0f);
            }
            // Alpha never drops below 0.1, so unlit segments stay faintly visible.
            g.setColour (rgb.withAlpha (0.1f + 0.9f * f));
            g.fillRoundedRectangle (segment, 1.0f);
        }

        g.setColour (theme::dimText);
        g.setFont (theme::nexa (5.1f));
        g.drawText (letters[side], juce::Rectangle<float> (x, bb + 1.2f, bw, 6.6f), juce::Justification::centred, false);
    }
}

void DisplayComponent::paintLamp (juce::Graphics& g)
{
    const float v = lastValues[LampDisplay::value];
    // A negative value switches to the other colour, at brightness |v|.
    const juce::Colour colour = v < 0.0f ? juce::Colour (0xFFFF5A5A) : juce::Colour (module().spec.accent);
    theme::drawLed (g, getLocalBounds().toFloat().getCentre(), 3.3f, colour, std::abs (v));
}
} // namespace vond
