// The two displays that draw curves from a module's own memory: the wavetable oscillator's stack
// of frames (read through WavetableSource) and SCOPE's traces (read through ScopeSource).

#include "ui/DisplayComponent.h"
#include "modules/sequencing/ScopeSource.h"
#include "modules/tables/WavetableSource.h"
#include "ui/ModulePanel.h"
#include "ui/Theme.h"

#include <cmath>

namespace vond
{
namespace
{
constexpr int stackDepth = 20;             // frames shown in the wavetable view
// Frames are read at this one mip level whatever the display's size.
constexpr int viewLevel = 4;               // the mip level drawn: 256 samples per frame
// 81 points give 80 line segments per frame.
constexpr int curvePoints = 81;
constexpr int minScopeSamples = 16;
constexpr int maxScopeSamples = 131072;    // half a ring
// At gain 1, a sample of 5 reaches the top edge and -5 the bottom.
constexpr float traceVolts = 5.0f;         // audio level that fills the height at gain 1

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Where the wavetable view draws a frame at depth z (0 front, 1 back) in a w x h display: deeper
// frames move up and to the right.
struct FrameGeometry
{
    FrameGeometry (float w, float h)
        : iw (std::max (0.0f, w - 12.0f)), ih (std::max (0.0f, h - 10.8f)), fw (0.78f * iw), fh (0.62f * ih) {}

    juce::Path curve (const Wavetable& table, int frame, float z) const
    {
        // The back frame (z = 1) moves right by 0.22 * iw, so its right end is 6 + 0.22 iw + 0.78
        // iw = 6 + iw, the far inner edge. It also rises by 0.38 * ih.
        const float ox = 6.0f + z * 0.22f * iw;
        const float oy = 0.69f * ih + 5.4f - z * 0.38f * ih;
        juce::Path path;
        for (int k = 0; k < curvePoints; ++k)
        {
            const float t = (float) k / (float) (curvePoints - 1);
            const float phase = t > 0.9999f ? 255.974396f / 256.0f : t;   // stays inside the cycle
            // The table value is scaled by 0.45 * fh, with positive values drawn upward.
            const juce::Point<float> p (ox + t * fw, oy - 0.45f * fh * table.read (frame, viewLevel, phase));
            if (k == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        return path;
    }

    float iw, ih, fw, fh;
};

// Returns null for a module without WavetableSource, and then leaves position untouched; otherwise
// position is limited to 0..1.
const Wavetable* tableOf (const Module& m, float& position)
{
    const auto* source = dynamic_cast<const WavetableSource*> (&m);
    if (source == nullptr)
        return nullptr;
    position = juce::jlimit (0.0f, 1.0f, source->currentPosition());
    return source->currentTable();
}
} // namespace

//==============================================================================
int DisplayComponent::stackFrame (int j, int frames)
{
    // Frames are spread across the whole table. For 256 frames, 20 are shown: j = 19 gives z = 1
    // and frame 255, and j = 1 gives 255 / 19, about 13.4, so frame 13. For 5 frames, j = 2 gives
    // frame 2.
    const int shown = std::min (stackDepth, frames);
    const float z = shown > 1 ? (float) j / (float) (shown - 1) : 0.0f;
    return juce::roundToInt (z * (float) (frames - 1));
}

void DisplayComponent::paintWavetable (juce::Graphics& g)
{
    float position = 0.0f;
    const auto* table = tableOf (module(), position);
    // With no table, or an empty one, only the glass is drawn.
    if (table == nullptr || table->frames < 1)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    const FrameGeometry geometry (w, h);
    const juce::Colour k (module().spec.accent);
    const int frames = table->frames;

    // The back stack: rendered once per table and display scale.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The image is rebuilt when the table's pointer or key changes, or when the pixel scale moves
    // by more than 0.01, such as on moving to another screen.
    if (tableImage.isNull() || tableImageSource != table || tableImageKey != table->key || std::abs (scale - tableImageScale) > 0.01f)
    {
        // The image is sized in physical pixels, at least 1 x 1, and starts clear.
        tableImage = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt (scale * w)), std::max (1, juce::roundToInt (scale * h)), true);
        juce::Graphics ig (tableImage);
        ig.addTransform (juce::AffineTransform::scale (scale));
        const int shown = std::min (stackDepth, frames);
        // Drawn back to front so nearer frames cover deeper ones. Alpha goes from 0.1 at the back
        // to 0.22 at the front.
        for (int j = shown - 1; j >= 0; --j)
        {
            const float z = shown > 1 ? (float) j / (float) (shown - 1) : 0.0f;
            ig.setColour (k.withAlpha ((1.0f - z) * 0.12f + 0.1f));
            ig.strokePath (geometry.curve (*table, stackFrame (j, frames), z), roundStroke (1.0f));
        }
        tableImageSource = table;
        tableImageKey = table->key;
        tableImageScale = scale;
    }
    // Scaling by 1 / tableImageScale maps the physical-pixel image back onto logical coordinates.
    g.drawImageTransformed (tableImage, juce::AffineTransform::scale (1.0f / tableImageScale));

    // The frame playing now, live on top.
    const auto current = geometry.curve (*table, juce::roundToInt (position * (float) (frames - 1)), position);
    const auto light = k.brighter (0.4f);
    g.setColour (light.withAlpha ((juce::uint8) 0x40));
    g.strokePath (current, roundStroke (3.6f));
    g.setColour (light.withAlpha (k.getAlpha()));
    g.strokePath (current, roundStroke (1.2f));
}

//==============================================================================
DisplayComponent::ScopeWindow DisplayComponent::scopeWindow (const ScopeSource& source, float timeMs, bool trigger)
{
    // For example, 10 ms at 48000 Hz wants 480 samples.
    const double wanted = (double) timeMs * source.historyRate() * 0.001;
    const int n = (int) juce::jlimit ((double) minScopeSamples, (double) maxScopeSamples, wanted);
    const int end = source.writePosition();
    // Masking wraps a start that falls before ring index 0 back into the ring.
    ScopeWindow window { (end - n) & scopeHistoryMask, n };

    if (trigger)
    {
        // Backwards from the window's start, the newest rising zero crossing of input A.
        const float* a = source.history (0);
        // The search covers the n samples before the untriggered start, newest first. A found
        // window keeps length n, so it ends that many samples before the write position.
        for (int back = 0; back < n; ++back)
        {
            const int s = end - n - back;
            if (scopeSample (a, s - 1) <= 0.0f && scopeSample (a, s) > 0.0f)
            {
                window.start = s & scopeHistoryMask;
                break;
            }
        }
    }
    return window;
}

void DisplayComponent::paintScope (juce::Graphics& g)
{
    const auto* source = dynamic_cast<const ScopeSource*> (&module());
    if (source == nullptr)
        return;

    const float iw = std::max (0.0f, (float) getWidth() - 10.8f);
    const float ih = std::max (0.0f, (float) getHeight() - 10.8f);
    const float edge = 5.4f, yb = ih + edge, yc = 0.5f * ih + edge;

    // Nine vertical gridlines at tenths and three horizontal ones at quarters, then a brighter
    // centre line.
    g.setColour (juce::Colour (0x1453E07A));
    if (ih > 0.0f)
        for (int q = 1; q <= 9; ++q)
            g.fillRect ((float) juce::roundToInt (iw * (float) q / 10.0f + edge), edge, 1.0f, ih);
    if (iw > 0.0f)
    {
        for (int q = 1; q <= 3; ++q)
            g.fillRect (edge, (float) juce::roundToInt (ih * (float) q / 4.0f + edge), iw, 1.0f);
        g.setColour (juce::Colour (0x2E53E07A));
        g.fillRect (edge, (float) juce::roundToInt (ih * 0.5f + edge), iw, 1.0f);
    }

    const auto& m = module();
    const float timeMs = m.param (0), gain = m.param (1);
    // Parameter 0 is the window time in ms, 1 the gain, and 2 turns the trigger on above 0.5.
    const auto window = scopeWindow (*source, timeMs, m.param (2) > 0.5f);

    // One min-max pair per pixel column, whatever the window's length.
    const int columns = std::max (2, juce::roundToInt (iw));
    const float perColumn = (float) window.length / (float) columns;
    // Levels are clamped to the inner area. At gain 1, v = 5 gives yc - 0.5 * ih, which is the top
    // edge.
    const auto yOf = [&] (float v) { return juce::jlimit (edge, yb, yc - (v / traceVolts) * gain * ih * 0.5f); };
    const auto trace = [&] (int channel)
    {
        const float* ring = source->history (channel);
        juce::Path path;
        for (int j = 0; j < columns; ++j)
        {
            const int from = (int) (perColumn * (float) j);
            // Every column reads at least one sample. For example, 480 samples over 200 columns
            // gives 2.4 per column: column 0 reads 0..1 and column 1 reads 2..3.
            const int to = std::max ((int) (perColumn * (float) (j + 1)), from + 1);
            float hi = -1.0e30f, lo = 1.0e30f;
            for (int s = from; s < to; ++s)
            {
                const float v = scopeSample (ring, window.start + s);
                hi = std::max (hi, v);
                lo = std::min (lo, v);
            }
            const float x = (float) j + edge;
            if (j == 0)
                path.startNewSubPath (x, yOf (hi));
            else
                path.lineTo (x, yOf (hi));
            // A column of three or more samples also draws down to its minimum, so dense windows
            // show their full excursion as a vertical stroke.
            if (to - from >= 3)
                path.lineTo (x, yOf (lo));
        }
        return path;
    };

    const juce::Colour colours[] = { juce::Colour (0xFFFFB13B), juce::Colour (0xFF3D9DF2) };   // A, B
    // Channel B is drawn first, so A lies on top.
    for (int channel = 1; channel >= 0; --channel)
    {
        const auto path = trace (channel);
        g.setColour (colours[channel].withAlpha ((juce::uint8) 0x33));
        g.strokePath (path, roundStroke (2.7f));
        g.setColour (colours[channel]);
        g.strokePath (path, roundStroke (0.9f));
    }

    g.setColour (theme::dimText);
    g.setFont (theme::nexa (5.1f));
    // The time label uses the parameter's own formatting, placed at the top right.
    g.drawText (m.spec.params[0].format (timeMs), juce::Rectangle<float> (edge, edge, iw, 7.5f), juce::Justification::topRight, false);
}
} // namespace vond
