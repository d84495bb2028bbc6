// The update notice strip in a real window: its layout, its links with their fallbacks, and the
// skip button, all clicked as the user clicks them.

#include "app/Settings.h"
#include "tests/ui/UiHarness.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
using test::EditorWindow;

TEST (UpdateNoticeTest, StripLaysOutItsButtonsFromTheRight)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& notice = window.editor().updateNotice;

    int layouts = 0;
    const auto relayout = notice.onLayoutChanged;
    notice.onLayoutChanged = [&] { ++layouts; relayout(); };

    notice.show ({ "1.1.0", {}, {}, {} });
    EXPECT_EQ (layouts, 1);
    notice.show ({ "1.2.0", {}, {}, {} });   // a second offer only replaces the release
    EXPECT_EQ (layouts, 1);
    EXPECT_EQ (notice.release.version, "1.2.0");

    ASSERT_EQ (notice.getBounds(), juce::Rectangle<int> (0, 58, 1400, 34));
    EXPECT_EQ (notice.skipButton.getBounds(), juce::Rectangle<int> (1358, 5, 28, 24));
    EXPECT_EQ (notice.downloadButton.getBounds(), juce::Rectangle<int> (1230, 5, 120, 24));
    EXPECT_EQ (notice.whatsNewButton.getBounds(), juce::Rectangle<int> (1098, 5, 124, 24));
    EXPECT_EQ (notice.skipButton.getButtonText(), juce::String::charToString (0x00D7));
    EXPECT_FALSE (notice.downloadButton.getWantsKeyboardFocus());

    const auto image = window.snapshot ("strip", &notice);
    const juce::Colour green (0xFF4FD17C);
    EXPECT_TRUE (test::colourNear (test::pixelAt (image, { 1, 17 }), green));              // the stripe
    EXPECT_TRUE (test::colourNear (test::pixelAt (image, { 700, 33 }), juce::Colours::black));
    EXPECT_TRUE (test::colourNear (test::pixelAt (image, { 700, 3 }), juce::Colour (0xFF12201A)));

    // The headline is drawn in green from x 18; the DOWNLOAD pill in the accent colour.
    int greenPixels = 0;
    for (int x = 18; x < 200; ++x)
        for (int y = 8; y < 26; ++y)
            greenPixels += test::pixelAt (image, { x, y }).getGreen() > 150 && test::pixelAt (image, { x, y }).getRed() < 150;
    EXPECT_GT (greenPixels, 100);
    const auto pill = test::pixelAt (image, { 1236, 17 });
    EXPECT_GT (pill.getRed(), 200);
    EXPECT_GT (pill.getRed(), pill.getBlue() + 100);

    // A narrow window still lays out within the strip.
    window.editor().setSize (1000, 600);
    window.pump();
    EXPECT_EQ (notice.skipButton.getRight(), 986);
    window.snapshot ("strip-narrow", &notice);
}

TEST (UpdateNoticeTest, LinksFallBackToThePageAndTheSite)
{
    VOND_REQUIRE_DISPLAY();
    const juce::String site = "https://tamberlow.com";
    const struct
    {
        const char *mac, *page;
        juce::String download, whatsNew;   // "" when nothing opens
    } cases[] = {
        // There is no Linux installer: DOWNLOAD opens the release page, the mac one never.
        { "https://tamberlow.com/dl/Vondrel.pkg", "https://tamberlow.com/vondrel/1.1.0",
          "https://tamberlow.com/vondrel/1.1.0", "https://tamberlow.com/vondrel/1.1.0" },
        { "https://tamberlow.com/dl/Vondrel.pkg", "", site, site },
        { "", "https://tamberlow.com/vondrel/1.1.0", "https://tamberlow.com/vondrel/1.1.0", "https://tamberlow.com/vondrel/1.1.0" },
        { "", "", site, site },
        // Command text is only ever an argument (the launcher's own test runs a real opener).
        { "", "https://x/$(touch${IFS}f)", "https://x/$(touch${IFS}f)", "https://x/$(touch${IFS}f)" },
        // An address that did not pass the release check is not opened at all.
        { "", "javascript:alert(1)", "", "" },
    };

    EditorWindow window;
    auto& notice = window.editor().updateNotice;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mac) + " | " + c.page);
        notice.show ({ "1.1.0", c.page, c.mac, "https://tamberlow.com/dl/Vondrel.exe" });
        const int before = window.opened().size();

        window.click (window.centreOf (notice.downloadButton));
        window.click (window.centreOf (notice.whatsNewButton));
        const juce::StringArray expected = [&]
        {
            juce::StringArray e;
            for (const auto& address : { c.download, c.whatsNew })
                if (address.isNotEmpty())
                    e.add (address);
            return e;
        }();
        juce::StringArray opened (window.opened());
        opened.removeRange (0, before);
        EXPECT_EQ (opened.joinIntoString (" , "), expected.joinIntoString (" , "));
        EXPECT_TRUE (notice.isVisible());   // the strip stays
    }
}

TEST (UpdateNoticeTest, SkipHidesTheStripAndStoresTheVersion)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();
    auto& notice = e.updateNotice;

    juce::StringArray calls;
    const auto store = notice.onSkip;
    const auto relayout = notice.onLayoutChanged;
    notice.onSkip = [&] (const juce::String& version) { calls.add ("skip " + version); store (version); };
    notice.onLayoutChanged = [&] { calls.add ("layout"); relayout(); };

    notice.show ({ "1.1.0", {}, {}, {} });
    ASSERT_EQ (e.viewport.getY(), 92);
    calls.clear();

    window.click (window.centreOf (notice.skipButton));
    EXPECT_FALSE (notice.isVisible());
    EXPECT_EQ (calls.joinIntoString (", "), "skip 1.1.0, layout");
    EXPECT_EQ (settings::get ("skippedVersion", ""), "1.1.0");
    EXPECT_EQ (e.viewport.getBounds(), juce::Rectangle<int> (0, 58, 1400, 802));
    EXPECT_TRUE (window.opened().isEmpty());
}
} // namespace
} // namespace vond
