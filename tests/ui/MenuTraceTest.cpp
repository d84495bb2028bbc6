// What a closed menu leaves on the screen: the pixels the X server shows where the preset menu was,
// compared with the editor painted afresh, without the pointer moving over the window. The server
// shows the rack again only once the program repaints what the menu uncovered.

#include "tests/ui/UiHarness.h"

namespace vond
{
namespace
{
using test::EditorWindow;

// Pixels of the area that differ by more than a rounding between the two pictures.
int differing (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test::colourNear (a.getPixelAt (x, y), b.getPixelAt (x, y), 24) ? 0 : 1;
    return count;
}

TEST (MenuTraceTest, AClosedPresetMenuLeavesNoImageOverTheRack)
{
    VOND_REQUIRE_DISPLAY();
    const struct
    {
        const char* name;
        bool emptyFirst, click;   // the rack empty before; Empty Rack clicked (else Escape)
    } cases[] = {
        { "Escape over an empty rack", true, false },
        { "Empty Rack clicked over an empty rack", true, true },
        { "Empty Rack clicked over the starter patch", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorWindow window ([&] (VondrelAudioProcessor& p) { if (c.emptyFirst) p.loadEmptyRack(); });
        ASSERT_TRUE (window.openMenu (window.editor().presetBar));
        auto* menu = test::findPopupMenu();
        const auto area = menu->getScreenBounds() - window.peer().getBounds().getPosition();
        ASSERT_TRUE (window.pumpUntil ([&] { return differing (window.screenshot ("open"), window.snapshot ("open-painted"), area) > 0; }));

        if (c.click)
            ASSERT_TRUE (window.clickOnServer (*test::menuItem ("Empty Rack")));
        else
            test::pressKeyIn (*menu, juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (window.pumpUntil ([] { return test::findPopupMenu() == nullptr; }));

        int left = -1;
        window.pumpUntil ([&] { return (left = differing (window.screenshot ("closed"), window.snapshot ("closed-painted"), area)) == 0; });
        EXPECT_EQ (left, 0) << "of " << area.getWidth() * area.getHeight() << " pixels where the menu was";
    }
}
} // namespace
} // namespace vond
