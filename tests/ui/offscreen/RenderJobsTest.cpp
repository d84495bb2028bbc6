// The rack's cached images rendered as jobs on several threads (ui/RenderJobs.h), drawn without
// a window: the case, every panel's face and the cables of a first paint at once on the workers,
// each the image the message thread renders alone; and text drawn for a job, JUCE's own to the
// pixel. ./test.sh runs the first under ThreadSanitizer too: the jobs draw text at once.

#include "engine/PluginProcessor.h"
#include "ui/JobRenderer.h"
#include "ui/RackView.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vond
{
namespace
{
// Pixels that differ between two ARGB images of one size.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + b.getWidth() * b.getHeight();
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto* la = reinterpret_cast<const juce::uint32*> (pa.getLinePointer (y));
        const auto* lb = reinterpret_cast<const juce::uint32*> (pb.getLinePointer (y));
        for (int x = 0; x < a.getWidth(); ++x)
            differing += la[x] != lb[x] ? 1 : 0;
    }
    return differing;
}

// A strip of the view (view px) whose paint at the scale renders image band `band` of a banded
// cache and no later band: it ends two image rows (and a pixel of rounding in the clip) short of
// the next band. The earlier bands must be rendered already.
juce::Rectangle<int> stripEndingIn (int band, float scale, juce::Rectangle<int> view)
{
    const int nextBand = (band + 1) * render::ImageBands::bandHeight;
    const int bottom = std::min (view.getBottom(), (int) std::floor ((float) (nextBand - 2) / scale) - 1);
    return view.withTop (std::max (0, bottom - 2)).withBottom (bottom);
}

TEST (RenderJobsConcurrency, CachesRenderedAtOnceOnTheWorkersAreThoseTheMessageThreadRendersAlone)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    VondrelAudioProcessor processor;   // the starter patch: four rows of panels and their cables
    RackView view (processor.rack, [] (int) -> juce::RangedAudioParameter* { return nullptr; });
    ASSERT_GE (view.panels.size(), 20u);

    const float scale = 1.0f;   // most screens'; the text at other scales is checked below
    juce::Image target (juce::Image::ARGB, juce::roundToInt ((float) view.getWidth() * scale),
                        juce::roundToInt ((float) view.getHeight() * scale), true);
    const auto paint = [&] (juce::Component& c, juce::Rectangle<int> area)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (area);
        c.paint (g);
    };

    // The first paint finds every cache cold: all of it is rendered at once, as jobs on the
    // workers and the message thread.
    paint (view, view.getLocalBounds());
    const auto caseAtOnce = view.background.image();
    const auto cablesAtOnce = view.cableLayer.cache.image();
    std::vector<juce::Image> facesAtOnce;
    for (const auto& panel : view.panels)
        facesAtOnce.push_back (panel->face);

    // Then alone on the message thread: each face by itself, the cables and the case a band
    // at a time, each band's paint a batch of one job.
    for (size_t i = 0; i < view.panels.size(); ++i)
    {
        auto& panel = *view.panels[i];
        panel.renderFace (scale);
        EXPECT_EQ (differingPixels (facesAtOnce[i], panel.face), 0) << panel.module->spec.title;
    }
    const int bands = (caseAtOnce.getHeight() + render::ImageBands::bandHeight - 1) / render::ImageBands::bandHeight;
    view.cableLayer.cacheValid = false;
    for (int b = 0; b < bands; ++b)
        paint (view.cableLayer, stripEndingIn (b, scale, view.getLocalBounds()));
    view.background.reset (caseAtOnce.getWidth(), caseAtOnce.getHeight());
    for (int b = 0; b < bands; ++b)
        paint (view, stripEndingIn (b, scale, view.getLocalBounds()));

    EXPECT_TRUE (view.background.isRendered ({ 0, caseAtOnce.getHeight() }));
    EXPECT_TRUE (view.cableLayer.cache.isRendered ({ 0, cablesAtOnce.getHeight() }));
    EXPECT_EQ (differingPixels (caseAtOnce, view.background.image()), 0) << "case";
    EXPECT_EQ (differingPixels (cablesAtOnce, view.cableLayer.cache.image()), 0) << "cables";
}

// Pixels with any ink (alpha above 0).
int inkedPixels (const juce::Image& image)
{
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    return inked;
}

TEST (RenderJobsTest, TextDrawnForAJobIsWhatJucesRendererDraws)
{
    // Every size and spacing the rack prints in, on light and dark finishes.
    const juce::Font fonts[] = { theme::nexa (13.2f), theme::nexa (5.85f).withExtraKerningFactor (0.18f),
                                 theme::nexa (6.45f).withExtraKerningFactor (0.06f), theme::nexa (5.55f),
                                 theme::nexa (5.1f).withExtraKerningFactor (0.2f), theme::nexa (6.0f).withExtraKerningFactor (0.2f),
                                 theme::nexa (31.0f) };
    const juce::Colour inks[] = { juce::Colour (0xFF17181B), juce::Colour (0xFFF0EBE2), juce::Colour (0x9EE4EBF6) };
    const juce::String text = juce::CharPointer_UTF8 ("VONDREL  BUS  -12V +5V  Tamberlow 3 OSC \xc2\xb7 FM \xe2\x80\x93 \xc3\x97" "2 \xe2\x80\xa6 \xe2\x98\x85");

    struct Case
    {
        const char* name;
        juce::AffineTransform transform;
        bool inLayer;
    };
    const Case cases[] = {
        { "as drawn", {}, false },
        { "moved by whole pixels", juce::AffineTransform::translation (3.0f, 5.0f), false },
        { "moved between pixels", juce::AffineTransform::translation (0.37f, 0.61f), false },
        { "display scale 1.5", juce::AffineTransform::scale (1.5f), false },
        { "zoomed to 2", juce::AffineTransform::scale (2.0f), false },
        { "zoomed to 0.8", juce::AffineTransform::scale (0.8f), false },
        { "stretched", juce::AffineTransform::scale (1.3f, 1.0f), false },
        { "rotated", juce::AffineTransform::rotation (0.2f, 200.0f, 150.0f), false },
        { "in a transparency layer", juce::AffineTransform::scale (1.5f), true },
    };

    const auto draw = [&] (juce::Graphics& g, const Case& c)
    {
        g.addTransform (c.transform);
        if (c.inLayer)
            g.beginTransparencyLayer (0.6f);
        float y = 3.3f;
        for (const auto& font : fonts)
            for (const auto ink : inks)
            {
                g.setFont (font);
                g.setColour (ink);
                g.drawText (text, juce::Rectangle<float> (1.7f, y, 380.0f, font.getHeight() + 1.0f), juce::Justification::centred, false);
                y += font.getHeight() * 0.8f + 1.3f;
            }
        if (c.inLayer)
            g.endTransparencyLayer();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image byJuce (juce::Image::ARGB, 600, 400, true), forJob (juce::Image::ARGB, 600, 400, true);
        {
            juce::Graphics g (byJuce);
            draw (g, c);
        }
        {
            render::JobRenderer renderer (forJob);
            juce::Graphics g (renderer);
            draw (g, c);
        }
        EXPECT_GT (inkedPixels (byJuce), 5000);
        EXPECT_EQ (differingPixels (byJuce, forJob), 0);
    }
}
} // namespace
} // namespace vond
