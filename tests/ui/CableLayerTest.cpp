// The cable layer's pixels: each cable in its colour along its computed curve, thick while its
// output carries several voices, the settled cables at the cable opacity and the one in the hand
// at 85 % at least, a lifted cable left out of the cached image, bad colour indices clamped.

#include "tests/ui/CableTestRack.h"
#include "ui/Theme.h"

#include <cmath>

namespace vond
{
namespace
{
using test::CableTestRack;

// The middle of the cable's curve from a to b (t = 0.5 of the cubic whose control points sag
// by (|b - a| x 0.32 + 24) x slack), and the slope dy/dx of the curve there.
juce::Point<float> curveMiddle (juce::Point<float> a, juce::Point<float> b, float slack = 1.0f)
{
    const float sag = (a.getDistanceFrom (b) * 0.32f + 24.0f) * slack;
    return a + (b - a) * 0.5f + juce::Point<float> (0.0f, 0.75f * sag);
}

float slopeAtMiddle (juce::Point<float> a, juce::Point<float> b) { return (b.y - a.y) / (b.x - a.x); }

// The layer painted alone at a scale: transparent where no cable is.
juce::Image layerAt (RackView& view, float scale)
{
    return view.cableLayer.createComponentSnapshot (view.cableLayer.getLocalBounds(), true, scale);
}

juce::Colour layerPixel (const juce::Image& image, juce::Point<float> inView, float scale)
{
    return image.getPixelAt ((int) std::floor (inView.x * scale), (int) std::floor (inView.y * scale));
}

// The vertical extent (view px) of the opaque part of a cable through a point of an image of
// the layer at a scale: the shadows below it stay under half opacity.
float opaqueRun (const juce::Image& image, juce::Point<float> inView, float scale)
{
    const int x = (int) std::floor (inView.x * scale), y = (int) std::floor (inView.y * scale);
    int top = y, bottom = y;
    while (top > 0 && image.getPixelAt (x, top - 1).getAlpha() > 127)
        --top;
    while (bottom + 1 < image.getHeight() && image.getPixelAt (x, bottom + 1).getAlpha() > 127)
        ++bottom;
    return (float) (bottom - top + 1) / scale;
}

// A point just below the curve's middle: inside the core (3.78 px wide), clear of the sheen
// above the middle. Sampled at 4 x, a pixel there lies wholly in the core.
juce::Point<float> inCore (juce::Point<float> middle) { return middle + juce::Point<float> (0.0f, 0.9f); }

// Makes a change to what the patched outputs carry and waits until the view's 30 Hz poll has
// seen it (its hash of their channel counts moved) and so drawn the cables again: within a
// period of the poll, counted in the display's blanks (which a busy machine delays as much as
// the poll), and as many again of slack.
::testing::AssertionResult pollSees (CableTestRack& t, const std::function<void()>& change)
{
    const int before = t.view().channelHash;
    change();
    test::BlankCounter blanks (t.window.editor());
    if (! t.window.pumpUntil ([&] { return t.view().channelHash != before; }))
        return ::testing::AssertionFailure() << "the poll did not see the change";
    if (blanks.count > 2.0 * test::blankRate (t.view()) / 30.0)
        return ::testing::AssertionFailure() << "the poll saw the change after " << blanks.count << " blanks";
    return ::testing::AssertionSuccess();
}

// The audio thread reports a number of voices on the VCO's SAW output.
std::function<void()> sawCarries (CableTestRack& t, int voices)
{
    return [&t, voices]
    {
        const juce::ScopedLock hold (t.rack().lock);
        t.rack().findPlacement (t.vco)->module->outputChannels[CableTestRack::vcoSaw].store (voices);
    };
}

TEST (CableLayerTest, CableShowsItsColourAtTheMiddleOfItsCurve)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    t.view().cableOpacity = 1.0f;
    struct Case { int stored; int shown; };
    const Case cases[] = { { 2, 2 }, { 5, 5 }, { 12, 7 }, { -3, 0 } };   // out of range: clamped

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        t.patch (t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 0);
        {
            const juce::ScopedLock hold (t.rack().lock);
            t.rack().cables[0].colour = c.stored;   // as a damaged patch might hold it
        }
        t.view().invalidateCables();
        const auto middle = curveMiddle (t.centre (t.vco, true, CableTestRack::vcoSaw), t.centre (t.vcf, false, CableTestRack::vcfIn));
        const auto image = layerAt (t.view(), 4.0f);
        EXPECT_TRUE (test::colourNear (layerPixel (image, inCore (middle), 4.0f), theme::cableColour (c.shown), 6));
    }
    t.window.snapshot ("cable");
}

TEST (CableLayerTest, PolyphonicSourceDrawsTheCableThickerWithinATick)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    t.patch (t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 3);
    auto& layer = t.view().cableLayer;
    const auto a = t.centre (t.vco, true, CableTestRack::vcoSaw), b = t.centre (t.vcf, false, CableTestRack::vcfIn);
    const auto middle = curveMiddle (a, b);
    const float slant = std::sqrt (1.0f + juce::square (slopeAtMiddle (a, b)));   // a vertical cut through a slanted cable

    const auto runInWindowCache = [&]
    {
        EXPECT_TRUE (t.window.pumpUntil ([&] { return layer.cacheValid; }));
        return opaqueRun (layer.cache.image(), middle, layer.cacheScale);
    };
    EXPECT_NEAR (runInWindowCache(), 5.4f * slant, 1.0f);

    // The audio thread reports two voices on the VCO's SAW: the poll notices it (33 ms).
    ASSERT_TRUE (pollSees (t, sawCarries (t, 2)));
    EXPECT_NEAR (runInWindowCache(), 7.5f * slant, 1.0f);
    t.window.snapshot ("polyphonic");

    // Finely measured, at four times the resolution.
    EXPECT_NEAR (opaqueRun (layerAt (t.view(), 4.0f), middle, 4.0f), 7.5f * slant, 0.5f);
    ASSERT_TRUE (pollSees (t, sawCarries (t, 1)));
    EXPECT_NEAR (opaqueRun (layerAt (t.view(), 4.0f), middle, 4.0f), 5.4f * slant, 0.5f);
}

TEST (CableLayerTest, SettledCablesShowAtTheCableOpacityAndTheDraggedOneAtLeast85Percent)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { float opacity; float settledAlpha; float draggedAlpha; };
    const Case cases[] = { { 0.3f, 0.3f, 0.85f }, { 1.0f, 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opacity);
        CableTestRack t;
        auto& view = t.view();
        view.cableOpacity = c.opacity;
        t.patch (t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 1);

        // A second cable in the hand, from the SQR output to a point right of the panels.
        const auto a = t.centre (t.vco, true, CableTestRack::vcoSqr);
        const juce::Point<float> end (a.x + 360.0f, a.y);
        t.window.mouseDown (t.at (t.vco, true, CableTestRack::vcoSqr));
        t.window.mouseDrag (t.at (end));
        ASSERT_TRUE (view.moved);

        const auto image = layerAt (view, 1.0f);
        const auto settled = curveMiddle (t.centre (t.vco, true, CableTestRack::vcoSaw), t.centre (t.vcf, false, CableTestRack::vcfIn));
        EXPECT_NEAR (layerPixel (image, inCore (settled), 1.0f).getFloatAlpha(), c.settledAlpha, 0.02f);
        EXPECT_NEAR (layerPixel (image, inCore (curveMiddle (a, end)), 1.0f).getFloatAlpha(), c.draggedAlpha, 0.02f);
        t.window.snapshot ("dragging");
        t.window.key (juce::KeyPress (juce::KeyPress::escapeKey));
        t.window.mouseUp (t.at (end));
    }
}

TEST (CableLayerTest, LiftedCableIsDrawnLiveAndNotFromTheImage)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    auto& view = t.view();
    view.cableOpacity = 1.0f;
    t.patch (t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 4);
    ASSERT_TRUE (pollSees (t, sawCarries (t, 3)));   // thick while settled

    const auto a = t.centre (t.vco, true, CableTestRack::vcoSaw);
    const auto settled = curveMiddle (a, t.centre (t.vcf, false, CableTestRack::vcfIn));
    const auto input = t.at (t.vcf, false, CableTestRack::vcfIn);

    // A press lifts it: it shows at once, live, from the VCO to the loose end.
    t.window.mouseDown (input);
    const juce::Point<float> end (a.x + 420.0f, a.y);
    t.window.mouseDrag (t.at (end));
    t.window.pump();
    EXPECT_EQ (layerPixel (layerAt (view, 1.0f), inCore (settled), 1.0f).getAlpha(), 0);   // not in the image
    ASSERT_TRUE (view.cableLayer.cacheValid);
    EXPECT_EQ (layerPixel (view.cableLayer.cache.image(), inCore (settled), view.cableLayer.cacheScale).getAlpha(), 0);

    const auto live = curveMiddle (a, end);
    const auto image = layerAt (view, 4.0f);
    EXPECT_TRUE (test::colourNear (layerPixel (image, inCore (live), 4.0f), theme::cableColour (4), 6));
    EXPECT_NEAR (opaqueRun (image, live, 4.0f), 5.4f * std::sqrt (1.0f + juce::square (slopeAtMiddle (a, end))), 0.5f);   // live: always thin

    // Escape puts it back into the image.
    EXPECT_TRUE (t.window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    t.window.mouseUp (t.at (end));
    EXPECT_TRUE (test::colourNear (layerPixel (layerAt (view, 4.0f), inCore (settled), 4.0f), theme::cableColour (4), 6));
}

TEST (CableLayerTest, AFreshPressShowsNoCableUntilItHangs)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    auto& view = t.view();
    const auto from = t.at (t.vco, true, CableTestRack::vcoSaw);

    const auto anyCable = [&]
    {
        const auto image = layerAt (view, 1.0f);
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    };

    t.window.mouseDown (from);
    EXPECT_TRUE (view.dragging);
    EXPECT_FALSE (anyCable());
    t.window.mouseUp (from);
    ASSERT_TRUE (view.clickMode);
    view.pendingEnd = t.centre (t.vco, true, CableTestRack::vcoSaw) + juce::Point<float> (200.0f, 0.0f);
    EXPECT_TRUE (anyCable());
    view.cancelCableDrag();
}

TEST (CableLayerTest, CacheIsRenderedAgainOnlyWhenStaleOrAtAnotherScale)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    auto& layer = t.view().cableLayer;
    ASSERT_TRUE (pollSees (t, [&] { t.patch (t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 1); }));   // the new cable's channels
    ASSERT_TRUE (t.window.pumpUntil ([&] { return layer.cacheValid; }));
    const auto* first = layer.cache.image().getPixelData();
    const float scale = layer.cacheScale;

    layer.repaint();
    t.window.pump();
    EXPECT_EQ (layer.cache.image().getPixelData(), first);   // same scale, nothing changed: reused

    layerAt (t.view(), 2.0f * scale);
    EXPECT_FLOAT_EQ (layer.cacheScale, 2.0f * scale);
    EXPECT_EQ (layer.cache.image().getWidth(), juce::roundToInt ((float) layer.getWidth() * 2.0f * scale));

    layer.repaint();
    t.window.pump();
    EXPECT_FLOAT_EQ (layer.cacheScale, scale);   // back on the window's display
}
// A repaint of a small place draws the cables there from the cache, wherever it falls on the
// cable's edges and shadows and at a zoom with fractional pixels; a place no cable crosses
// draws nothing of the cache.
TEST (CableLayerTest, SmallRepaintsShowExactlyTheCablesThere)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    auto& editor = t.window.editor();
    editor.zoom = 1.37f;
    editor.updateZoom();
    t.patch (t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 3);
    t.window.pump (200);

    const auto window = (unsigned long) (juce::pointer_sized_uint) t.window.peer().getNativeHandle();
    const auto middle = curveMiddle (t.centre (t.vco, true, CableTestRack::vcoSaw), t.centre (t.vcf, false, CableTestRack::vcfIn));
    const auto box = juce::Rectangle<float> (middle.x - 20.0f, middle.y - 14.0f, 40.0f, 44.0f).getSmallestIntegerContainer();
    const auto inWindow = editor.getLocalArea (&t.view(), box);
    const auto before = test::windowPixels (window, inWindow);
    ASSERT_TRUE (before.isValid());

    int differing = 0;
    for (int y = box.getY(); y < box.getBottom(); y += 5)
        for (int x = box.getX() + 3; x < box.getRight(); x += 11)
        {
            t.view().repaint (x, y, 3, 3);
            t.window.pump (40);
            const auto after = test::windowPixels (window, inWindow);
            for (int py = 0; py < after.getHeight(); ++py)
                for (int px = 0; px < after.getWidth(); ++px)
                    differing += test::colourNear (after.getPixelAt (px, py), before.getPixelAt (px, py), 3) ? 0 : 1;
        }
    EXPECT_EQ (differing, 0);

    auto& layer = t.view().cableLayer;
    EXPECT_TRUE (layer.cablesWithin (juce::Rectangle<int> (2, 2).withCentre (middle.toInt())));
    EXPECT_FALSE (layer.cablesWithin ({ t.view().getWidth() - 40, t.view().getHeight() - 40, 20, 20 }));
}

} // namespace
} // namespace vond
