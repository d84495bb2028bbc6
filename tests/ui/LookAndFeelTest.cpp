// The program's look for JUCE's stock widgets, checked in pixels: pill buttons (accent with dark
// text when primary), their hover and pressed shading, and dark menus and alerts.

#include "tests/ui/UiHarness.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
using test::EditorWindow;

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& match)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// The mean of a pixel's red, green and blue (0..255).
float level (const juce::Image& image, juce::Point<int> p)
{
    const auto c = image.getPixelAt (p.x, p.y);
    return ((float) c.getRed() + (float) c.getGreen() + (float) c.getBlue()) / 3.0f;
}

// The pill of a 100 x 30 button in the given state, drawn by the look and feel alone.
juce::Image pill (VondLookAndFeel& lnf, bool primary, bool highlighted, bool down)
{
    juce::TextButton button ("X");
    button.setSize (100, 30);
    button.getProperties().set ("primary", primary);
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);
    lnf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
    return image;
}

TEST (LookAndFeelTest, PrimaryButtonIsAnAccentPillWithDarkText)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();

    // "+ ADD MODULE" is primary, SAVE is not; both 30 px high.
    const auto primary = window.snapshot ("primary", &e.addModuleButton);
    const auto plain = window.snapshot ("plain", &e.saveButton);
    const auto text = juce::Rectangle<int> (0, 8, primary.getWidth(), 14);

    // Half-way down the pill, left of the text: between the top (accent brighter by 0.1) and the
    // bottom (accent darker by 0.25) of the gradient.
    const auto middle = theme::accent.brighter (0.1f).interpolatedWith (theme::accent.darker (0.25f), 0.5f);
    EXPECT_TRUE (test::colourNear (test::pixelAt (primary, { 8, 15 }), middle, 16)) << test::pixelAt (primary, { 8, 15 }).toDisplayString (true);
    EXPECT_GT (countPixels (primary, text, [] (juce::Colour c) { return c.getBrightness() < 0.3f; }), 30);

    EXPECT_LT (test::pixelAt (plain, { 6, 15 }).getBrightness(), 0.25f);
    EXPECT_GT (countPixels (plain, text.withWidth (plain.getWidth()), [] (juce::Colour c) { return c.getBrightness() > 0.75f; }), 20);
}

TEST (LookAndFeelTest, HoverLightensTheTopAndPressingDarkensTheBottom)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& lnf = window.editor().lookAndFeel;
    const juce::Point<int> top { 50, 3 }, bottom { 50, 27 };

    for (const bool primary : { false, true })
    {
        SCOPED_TRACE (primary ? "primary" : "plain");
        const auto normal = pill (lnf, primary, false, false);
        const auto hover = pill (lnf, primary, true, false);
        const auto pressed = pill (lnf, primary, false, true);

        EXPECT_GT (level (hover, top), level (normal, top) + 3.0f);
        EXPECT_TRUE (test::colourNear (hover.getPixelAt (bottom.x, bottom.y), normal.getPixelAt (bottom.x, bottom.y), 3));
        EXPECT_LT (level (pressed, bottom), level (normal, bottom) - 3.0f);
        EXPECT_TRUE (test::colourNear (pressed.getPixelAt (top.x, top.y), normal.getPixelAt (top.x, top.y), 3));

        // Outside the rounded body and its shadow nothing is drawn.
        EXPECT_EQ (normal.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (normal.getPixelAt (99, 29).getAlpha(), 0);
    }

    // Buttons too small for a pill draw nothing broken.
    for (const int height : { 2, 1 })
    {
        juce::TextButton tiny ("X");
        tiny.setSize (40, height);
        juce::Image image (juce::Image::ARGB, 40, 2, true);
        juce::Graphics g (image);
        lnf.drawButtonBackground (g, tiny, {}, true, true);
    }
}

TEST (LookAndFeelTest, DisabledButtonsLookLikeEnabledOnes)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();

    const auto enabled = window.snapshot ("enabled", &e.rackButton);
    e.rackButton.setEnabled (false);
    const auto disabled = window.snapshot ("disabled", &e.rackButton);
    ASSERT_EQ (enabled.getBounds(), disabled.getBounds());
    int differing = 0;
    for (int y = 0; y < enabled.getHeight(); ++y)
        for (int x = 0; x < enabled.getWidth(); ++x)
            differing += enabled.getPixelAt (x, y) != disabled.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (LookAndFeelTest, MenusAndAlertsAreDark)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();
    const juce::Colour background (0xFF17171A);

    ASSERT_TRUE (window.openMenu (e.zoomButton));
    auto* menu = test::findPopupMenu();
    const auto menuImage = menu->createComponentSnapshot (menu->getLocalBounds());
    test::writeArtifact (menuImage, "menu");
    EXPECT_TRUE (test::colourNear (test::pixelAt (menuImage, { 3, 3 }), background, 3)) << test::pixelAt (menuImage, { 3, 3 }).toDisplayString (true);
    // The faint outline: white at alpha 0x14 over the background.
    EXPECT_TRUE (test::colourNear (test::pixelAt (menuImage, { 0, menuImage.getHeight() / 2 }),
                                   background.overlaidWith (juce::Colour (0x14FFFFFF)), 3));
    // The header in the accent colour.
    EXPECT_GT (countPixels (menuImage, { 0, 0, menuImage.getWidth(), 24 },
                            [] (juce::Colour c) { return test::colourNear (c, theme::accent, 40); }), 10);
    juce::PopupMenu::dismissAllActiveMenus();
    window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "The modules don't fit", "Remove a few modules first.");
    ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
    auto* alert = test::findAlertWindow();
    const auto alertImage = alert->createComponentSnapshot (alert->getLocalBounds());
    test::writeArtifact (alertImage, "alert");
    EXPECT_TRUE (test::colourNear (test::pixelAt (alertImage, { alertImage.getWidth() - 8, alertImage.getHeight() / 2 }), background, 3));
    EXPECT_GT (countPixels (alertImage, alertImage.getBounds(),
                            [] (juce::Colour c) { return test::colourNear (c, theme::text, 10); }), 50);
    test::pressKeyIn (*alert, juce::KeyPress (juce::KeyPress::returnKey));
}
} // namespace
} // namespace vond
