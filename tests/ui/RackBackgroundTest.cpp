// The case behind the panels: bus connectors per row by the rack's width, the cached image that
// only a new size or display scale renders again, a band of rows at a time as paints show them,
// and the drop target while a panel is moved.

#include "tests/ui/CableTestRack.h"
#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

#include <cmath>

namespace vond
{
namespace
{
using test::EditorWindow;

std::function<void (VondrelAudioProcessor&)> emptyRack (int rows, int width)
{
    return [rows, width] (VondrelAudioProcessor& p)
    {
        p.loadEmptyRack();
        p.rack.setRackSize (rows, width);
        p.uiState.setProperty ("zoom", 1.0, nullptr);
    };
}

const juce::Colour connectorBody { 0xFF050505 }, busBoard { 0xFF0D1A14 };

juce::Colour backgroundPixel (const RackView& view, juce::Point<float> inView)
{
    const float s = view.backgroundScale;
    return view.background.image().getPixelAt ((int) std::floor (inView.x * s), (int) std::floor (inView.y * s));
}

TEST (RackBackgroundTest, EachRowHasABusConnectorEvery90PxAlongTheRack)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { int width; int connectors; };
    const Case cases[] = { { 84, 14 }, { 20, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        EditorWindow window (emptyRack (2, c.width));
        auto& view = window.editor().rackView;
        ASSERT_TRUE (window.pumpUntil ([&] { return view.background.image().isValid(); }));
        window.snapshot ("bus");

        for (int r = 0; r < 2; ++r)
        {
            // The bus board's top lies 36 px below the row's middle; between the two pin rows
            // (18.3 and 23.7 px down) a connector shows only its body.
            const float board = (float) r * geometry::rowPitch + geometry::topMargin + geometry::rowHeight / 2.0f + 36.0f;
            int found = 0;
            for (float x = 87.0f; x < (float) view.getWidth(); x += 90.0f)
            {
                if (test::colourNear (backgroundPixel (view, { x, board + 21.0f }), connectorBody, 2))
                    ++found;
                else
                    EXPECT_TRUE (test::colourNear (backgroundPixel (view, { x, board + 21.0f }), busBoard, 2)
                                 || x > (float) c.width * geometry::hpPx) << "at x " << x;
                // Between two connectors: the board.
                if (x + 45.0f < (float) c.width * geometry::hpPx + 10.0f)
                    EXPECT_TRUE (test::colourNear (backgroundPixel (view, { x + 45.0f, board + 21.0f }), busBoard, 2)) << "at x " << x + 45.0f;
            }
            EXPECT_EQ (found, c.connectors) << "row " << r;
        }
    }
}

TEST (RackBackgroundTest, ImageIsRenderedAgainOnlyForANewSizeOrScale)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (emptyRack (4, 84));
    auto& view = window.editor().rackView;
    ASSERT_TRUE (window.pumpUntil ([&] { return view.background.image().isValid(); }));
    const float scale = view.backgroundScale;
    const auto* first = view.background.image().getPixelData();
    EXPECT_EQ (view.background.image().getWidth(), juce::roundToInt ((float) view.getWidth() * scale));

    view.repaint();
    window.pump();
    EXPECT_EQ (view.background.image().getPixelData(), first);

    // Painted at twice the scale: twice the size each way; back on the window, the window's scale.
    view.createComponentSnapshot (view.getLocalBounds(), false, 2.0f * scale);
    EXPECT_EQ (view.background.image().getWidth(), juce::roundToInt ((float) view.getWidth() * 2.0f * scale));
    EXPECT_EQ (view.background.image().getHeight(), juce::roundToInt ((float) view.getHeight() * 2.0f * scale));
    view.repaint();
    window.pump();
    EXPECT_FLOAT_EQ (view.backgroundScale, scale);
    const auto* second = view.background.image().getPixelData();

    // A rack resize changes the view's size, and with it the image.
    ASSERT_TRUE (window.processor().rack.setRackSize (3, 60));
    view.syncWithRack (true);
    view.repaint();
    window.pump (100);
    EXPECT_NE (view.background.image().getPixelData(), second);
    EXPECT_EQ (view.background.image().getWidth(), juce::roundToInt ((float) geometry::viewWidth (60) * scale));
    EXPECT_EQ (view.background.image().getHeight(), juce::roundToInt ((float) geometry::viewHeight (3) * scale));
}

// The case and the cables are cached a band of rows at a time, rendered as paints show them: a
// view painted a strip at a time, strips that straddle the bands, shows what it shows painted at
// once, and ends with the same caches. The knobs and jacks on the panels may differ by a few
// levels with the clip (JUCE's drawing), an unrendered row by far more.
TEST (RackBackgroundTest, ViewPaintedStripByStripShowsWhatItShowsPaintedAtOnce)
{
    VOND_REQUIRE_DISPLAY();
    test::CableTestRack t;
    t.patch (t.vco, test::CableTestRack::vcoSaw, t.vcf, test::CableTestRack::vcfIn, 2);
    t.patch (t.vco, test::CableTestRack::vcoSqr, t.vcf, test::CableTestRack::vcfCv, 5);
    auto& view = t.view();
    const auto bounds = view.getLocalBounds();
    const float scale = 2.0f * view.backgroundScale;   // not the window's: the caches start over

    // Strips 45 px high: 90 image rows, never a whole number of bands.
    juce::Image stitched (juce::Image::ARGB, juce::roundToInt ((float) bounds.getWidth() * scale),
                          juce::roundToInt ((float) bounds.getHeight() * scale), true);
    {
        juce::Graphics g (stitched);
        for (int y = 0; y < bounds.getHeight(); y += 45)
        {
            const auto strip = bounds.withY (y).withHeight (std::min (45, bounds.getHeight() - y));
            g.drawImageAt (view.createComponentSnapshot (strip, true, scale), 0, juce::roundToInt ((float) y * scale));
        }
    }
    const auto caseByStrips = view.background.image().createCopy();
    const auto cablesByStrips = view.cableLayer.cache.image().createCopy();

    view.createComponentSnapshot (bounds, true, 1.5f * scale);   // at another scale: the caches start over
    const auto whole = view.createComponentSnapshot (bounds, true, scale);

    struct Case { const char* name; juce::Image byStrips, atOnce; int tolerance; };
    const Case cases[] = { { "window", stitched, whole, 8 },
                           { "case", caseByStrips, view.background.image(), 0 },
                           { "cables", cablesByStrips, view.cableLayer.cache.image(), 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (c.byStrips.getBounds(), c.atOnce.getBounds());
        int differing = 0;
        for (int y = 0; y < c.atOnce.getHeight(); ++y)
            for (int x = 0; x < c.atOnce.getWidth(); ++x)
                differing += test::colourNear (c.byStrips.getPixelAt (x, y), c.atOnce.getPixelAt (x, y), c.tolerance) ? 0 : 1;
        EXPECT_EQ (differing, 0);
    }
}

TEST (RackBackgroundTest, DropTargetFramesTheSlotAPanelWouldTake)
{
    VOND_REQUIRE_DISPLAY();
    int vco = 0;
    EditorWindow window ([&vco] (VondrelAudioProcessor& p)
                         {
                             emptyRack (4, 84) (p);
                             vco = p.rack.addModule ("vco", 0, 20);
                         });
    auto& view = window.editor().rackView;
    auto* panel = test::panelOf (view, vco);
    ASSERT_NE (panel, nullptr);

    // Grabbed on its title, moved so that its top-left is at (90, 410): row 1, HP 4.
    const juce::Point<float> grab ((float) panel->getX() + 40.0f, (float) panel->getY() + 25.0f);
    const juce::Point<float> to = grab + (juce::Point<float> (90.0f, 410.0f) - panel->getPosition().toFloat());
    window.mouseDown (window.inPeer (view, grab));
    for (int i = 1; i <= 6; ++i)
        window.mouseDrag (window.inPeer (view, grab + (to - grab) * ((float) i / 6.0f)));
    window.pump();
    ASSERT_EQ (view.dragPanel, panel);
    EXPECT_EQ (view.dropRow, 1);
    EXPECT_EQ (view.dropHp, 4);
    EXPECT_TRUE (view.dropValid);

    // The target: x = 4 x 15.24 + 34 = 94.96, y = 409.5 + 1 = 410.5, 150.4 x 383.5, its outline
    // 2 px wide in green at 80 %, drawn over the panel that is being moved.
    const auto image = window.snapshot ("drop-target");
    const juce::Rectangle<float> target (94.96f, 410.5f, 150.4f, 383.5f);
    for (const auto p : { juce::Point<float> (target.getX(), target.getCentreY()), { target.getRight(), target.getCentreY() },
                          { target.getCentreX(), target.getY() }, { target.getCentreX(), target.getBottom() } })
    {
        const auto at = window.inPeer (view, p);
        if (! image.getBounds().contains (at.toInt()))
            continue;   // below the window's view of the rack
        const auto c = test::pixelAt (image, at.toInt());
        EXPECT_GT (c.getGreen(), c.getRed() + 40) << p.toString();
        EXPECT_GT (c.getGreen(), c.getBlue() + 40) << p.toString();
    }

    window.mouseUp (window.inPeer (view, to));
    window.pump();
    const juce::ScopedLock hold (window.processor().rack.lock);
    const auto* placement = window.processor().rack.findPlacement (vco);
    EXPECT_EQ (placement->row, 1);
    EXPECT_EQ (placement->hp, 4);
}
} // namespace
} // namespace vond
