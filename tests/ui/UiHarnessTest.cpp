// The harness itself, on JUCE's stock menus and alerts as the editor's look and feel draws them:
// later UI tests rely on finding them among the desktop's windows and driving them by keys.

#include "tests/ui/UiHarness.h"

namespace vond
{
namespace
{
using test::EditorWindow;

TEST (UiHarnessTest, PopupMenusAreFoundAndChosenWithKeys)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();

    int chosen = -1;
    juce::PopupMenu menu;
    menu.addSectionHeader ("HEADER");
    menu.addItem (1, "First");
    menu.addItem (2, "Disabled", false);
    menu.addSeparator();
    menu.addItem (3, "Third");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&e.rackButton), [&] (int result) { chosen = result; });

    ASSERT_TRUE (window.pumpUntil ([] { return test::findPopupMenu() != nullptr; }));
    window.pump (100);   // the menu stays open while the process has the focus
    ASSERT_NE (test::findPopupMenu(), nullptr);
    test::writeArtifact (test::findPopupMenu()->createComponentSnapshot (test::findPopupMenu()->getLocalBounds()), "menu");

    // Headers, separators and disabled items are skipped: the second item is "Third".
    ASSERT_TRUE (test::chooseMenuItem (2));
    EXPECT_TRUE (window.pumpUntil ([&] { return chosen == 3; })) << chosen;
    EXPECT_TRUE (window.pumpUntil ([] { return test::findPopupMenu() == nullptr; }));
}

TEST (UiHarnessTest, AlertWindowsAreFoundAndAnsweredWithKeys)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;

    int answer = -1;
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::InfoIcon)
                                      .withTitle ("The rack is full")
                                      .withMessage ("Make room first.")
                                      .withButton ("OK")
                                      .withAssociatedComponent (&window.editor()),
                                  [&] (int result) { answer = result; });

    ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
    auto* alert = test::findAlertWindow();
    EXPECT_EQ (test::alertText (*alert), "The rack is full. Make room first.");
    test::writeArtifact (alert->createComponentSnapshot (alert->getLocalBounds()), "alert");

    EXPECT_TRUE (test::pressKeyIn (*alert, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (window.pumpUntil ([&] { return answer == 0; })) << answer;   // the index of the button
    EXPECT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() == nullptr; }));
}

TEST (UiHarnessTest, ClicksReachTheComponentUnderTheComputedPoint)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();

    int clicks = 0;
    e.panicButton.onClick = [&] { ++clicks; };
    window.click (window.centreOf (e.panicButton));
    EXPECT_EQ (clicks, 1);

    // A press on another button, released over this one, is no click.
    window.mouseDown (window.centreOf (e.zoomButton));
    window.mouseUp (window.centreOf (e.panicButton));
    EXPECT_EQ (clicks, 1);

    // A drag ends where it was released: from the rack's empty space onto the button is no click.
    window.drag (window.inPeer (e.rackView, { 700.0f, 300.0f }), window.centreOf (e.panicButton));
    EXPECT_EQ (clicks, 1);
}
} // namespace
} // namespace vond
