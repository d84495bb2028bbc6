// The painters of panel parts and cables, drawn into software images and measured at computed
// places. No display needed.

#include "tests/ui/UiHarness.h"
#include "ui/Theme.h"

#include <cmath>

namespace vond
{
namespace
{
// An opaque white canvas to paint on.
juce::Image canvas (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    return image;
}

TEST (ThemePartsTest, CableColourIndicesAreClampedToTheTable)
{
    struct Case { int index; juce::uint32 argb; };
    const Case cases[] = { { -3, 0xFFFFB13B }, { 0, 0xFFFFB13B }, { 2, 0xFF3D9DF2 }, { 7, 0xFFF2F0EA }, { 12, 0xFFF2F0EA } };
    for (const auto& c : cases)
        EXPECT_EQ (theme::cableColour (c.index).getARGB(), c.argb) << c.index;
}

TEST (ThemePartsTest, CableWithEqualEndsStillSags18Px)
{
    // Both control points sit 24 px below the ends; a cubic reaches three quarters of that.
    auto image = canvas (100, 80);
    const juce::Colour blue = theme::cableColour (2);
    {
        juce::Graphics g (image);
        theme::drawCable (g, { 50.0f, 20.0f }, { 50.0f, 20.0f }, blue, 5.4f, 1.0f, 1.0f);
    }
    test::writeArtifact (image, "equal-ends");

    int lowestCore = -1;   // the lowest pixel of the core on the cable's axis
    for (int y = 0; y < image.getHeight(); ++y)
        if (test::colourNear (image.getPixelAt (50, y), blue, 12))
            lowestCore = y;
    EXPECT_NEAR (lowestCore, 20 + 18, 2);

    // The cable hangs below the plug (radius 9.75, its shadow a little further) and stops there.
    EXPECT_TRUE (test::colourNear (image.getPixelAt (50, 36), blue, 12));
    EXPECT_FALSE (test::colourNear (image.getPixelAt (50, 43), blue, 40));
}

TEST (ThemePartsTest, TranslucentCableFadesWithItsPlugs)
{
    auto solid = canvas (120, 60), faded = canvas (120, 60);
    const juce::Colour red = theme::cableColour (1);
    {
        juce::Graphics g (solid);
        theme::drawCable (g, { 20.0f, 20.0f }, { 100.0f, 20.0f }, red, 5.4f, 1.0f, 0.0f);
    }
    {
        juce::Graphics g (faded);
        theme::drawCable (g, { 20.0f, 20.0f }, { 100.0f, 20.0f }, red, 5.4f, 0.3f, 0.0f);
    }

    // Slack 0: a straight cable; at 30 % the core is mostly the white behind it.
    const auto core = solid.getPixelAt (60, 20), fadedCore = faded.getPixelAt (60, 20);
    EXPECT_TRUE (test::colourNear (core, red, 12)) << core.toDisplayString (true);
    EXPECT_TRUE (test::colourNear (fadedCore, juce::Colours::white.interpolatedWith (red, 0.3f), 12)) << fadedCore.toDisplayString (true);
}

TEST (ThemePartsTest, RailHasAHoleEveryHp)
{
    struct Case { float width; int holes; };
    const Case cases[] = { { 1280.16f, 84 }, { 7.0f, 0 }, { 15.24f, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto image = canvas ((int) std::ceil (c.width) + 4, 20);
        {
            juce::Graphics g (image);
            theme::drawRail (g, { 0.0f, 0.0f, c.width, 19.2f });
        }

        // Runs of hole-black pixels along the rail's middle line, and where the first one is centred.
        int holes = 0, runStart = -1, firstCentre = -1;
        for (int x = 0; x <= image.getWidth(); ++x)
        {
            const bool hole = x < image.getWidth() && test::colourNear (image.getPixelAt (x, 9), juce::Colour (0xFF0A0A0B), 6);
            if (hole && runStart < 0)
                runStart = x;
            if (! hole && runStart >= 0)
            {
                if (holes++ == 0)
                    firstCentre = (runStart + x - 1) / 2;
                runStart = -1;
            }
        }
        EXPECT_EQ (holes, c.holes);
        if (c.holes > 0)
            EXPECT_NEAR (firstCentre, 7, 1);   // 7.62 px: half an HP in
    }
}

TEST (ThemePartsTest, KnobArcStartsAtTheEndStopOrAtTheTop)
{
    // The arc runs on radius r + 1.65 from -2.36 rad (or from 0 when bipolar) to the value's angle.
    // Probes stay clear of the knob's drop shadow, which darkens the arc at the lower right.
    struct Case { const char* name; float value; bool bipolar; float probeAngle; bool lit; };
    const Case cases[] = {
        { "unipolar 0.5 covers the left half", 0.5f, false, -1.2f, true },
        { "bipolar 0.5 is a point at the top", 0.5f, true, -1.2f, false },
        { "bipolar 1 runs from the top to the right", 1.0f, true, 0.6f, true },
        { "bipolar 1 leaves the left half", 1.0f, true, -1.2f, false },
        { "unipolar 0 is a point at the end stop", 0.0f, false, -1.2f, false },
        { "values above 1 draw like 1", 3.0f, false, 0.6f, true },
        { "unipolar 0.5 stops at the top", 0.5f, false, 0.6f, false },
    };

    const juce::Colour k (0xFF3D9DF2);
    const float r = 15.3f;
    const juce::Point<float> c (30.0f, 30.0f);
    for (const auto& cs : cases)
    {
        SCOPED_TRACE (cs.name);
        auto image = canvas (60, 60);
        {
            juce::Graphics g (image);
            theme::drawKnob (g, c, r, KnobSize::medium, cs.value, k, cs.bipolar);
        }
        // The pixel nearest the accent among the 3 x 3 around the arc's line (it is 1.14 px wide).
        const auto probe = c + juce::Point<float> (std::sin (cs.probeAngle), -std::cos (cs.probeAngle)) * (r + 1.65f);
        bool lit = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                lit = lit || test::colourNear (image.getPixelAt ((int) probe.x + dx, (int) probe.y + dy), k, 40);
        EXPECT_EQ (lit, cs.lit);
    }
}

TEST (ThemePartsTest, LedHaloOnlyAboveTwoPercent)
{
    // A pixel 2.5 radii out lies in the halo only; the lens and bezel end at 1.35 r.
    const juce::Colour k (0xFF53E07A);
    struct Case { float brightness; bool halo; };
    const Case cases[] = { { 0.0f, false }, { 0.02f, false }, { 1.0f, true }, { 4.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.brightness);
        auto image = canvas (40, 40);
        {
            juce::Graphics g (image);
            theme::drawLed (g, { 20.0f, 20.0f }, 3.0f, k, c.brightness);
        }
        EXPECT_EQ (image.getPixelAt (20 + 7, 20) != juce::Colours::white, c.halo);
    }
}

TEST (ThemePartsTest, JackGlowsOnlyAboveOnePercent)
{
    const auto halo = [] (float glow)
    {
        auto image = canvas (50, 50);
        juce::Graphics g (image);
        theme::drawJackShape (g, { 25.0f, 25.0f }, glow);
        return image.getPixelAt (25 + 14, 25);   // outside the nut (9 px), inside the halo (19.8)
    };
    EXPECT_EQ (halo (0.0f), juce::Colours::white);
    EXPECT_EQ (halo (0.01f), juce::Colours::white);
    EXPECT_NE (halo (1.0f), juce::Colours::white);

    // The cached socket looks like the shape drawn without glow.
    auto cached = canvas (50, 50), direct = canvas (50, 50);
    {
        juce::Graphics g (cached);
        theme::drawJack (g, { 25.0f, 25.0f });
    }
    {
        juce::Graphics g (direct);
        theme::drawJackShape (g, { 25.0f, 25.0f }, 0.0f);
    }
    for (const auto& p : { juce::Point<int> (25, 25), { 25, 19 }, { 31, 25 }, { 18, 18 } })
        EXPECT_TRUE (test::colourNear (cached.getPixelAt (p.x, p.y), direct.getPixelAt (p.x, p.y), 24)) << p.toString();
}

TEST (ThemePartsTest, WoodCheeksDifferBySideAndAreLitOutside)
{
    auto image = canvas (66, 200);
    {
        juce::Graphics g (image);
        theme::drawWood (g, { 0.0f, 0.0f, 33.0f, 200.0f }, true);
        theme::drawWood (g, { 33.0f, 0.0f, 33.0f, 200.0f }, false);
    }
    test::writeArtifact (image, "cheeks");

    // The mirror image of the left cheek is not the right one: their grain comes from other seeds.
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 33; ++x)
            differing += image.getPixelAt (x, y) != image.getPixelAt (65 - x, y) ? 1 : 0;
    EXPECT_GT (differing, 33 * 200 / 4);

    // Outer edges brighter than inner edges, on average down the cheek.
    const auto columnBrightness = [&] (int x)
    {
        float sum = 0.0f;
        for (int y = 0; y < 200; ++y)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
        return sum / 200.0f;
    };
    EXPECT_GT (columnBrightness (1), columnBrightness (31));
    EXPECT_GT (columnBrightness (64), columnBrightness (34));
}
} // namespace
} // namespace vond
