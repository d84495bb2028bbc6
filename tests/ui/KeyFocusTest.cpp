// The editor's shortcuts right after a menu, an alert or a file chooser closed, as a user meets
// them: menu items and buttons clicked with the real pointer (a click gives the clicked window the
// input focus), and Ctrl+Z typed on the X server's keyboard, which the server hands to the window
// holding the input focus. The key undoes only when the program gave the focus back to its window.

#include "tests/ui/UiHarness.h"

namespace vond
{
namespace
{
using test::EditorWindow;

// One row of 42 HP at zoom 1: a VCO patched into a VCF, an OUTPUT, and 14 HP free at the right
// end (room for MIDI IN, none for SEQ 16), built in undo steps.
struct Rig
{
    Rig()
        : window ([] (VondrelAudioProcessor& p)
                  {
                      p.loadEmptyRack();
                      p.uiState.setProperty ("zoom", 1.0, nullptr);
                      p.rack.setRackSize (1, 42);
                      const int vco = p.rack.addModule ("vco", 0, 0);
                      const int vcf = p.rack.addModule ("vcf", 0, 10);
                      p.rack.addModule ("output", 0, 20);
                      p.rack.connect (vco, 0, vcf, 0, 0);
                  })
    {
    }

    size_t redoSteps()
    {
        const juce::ScopedLock hold (window.processor().rack.lock);
        return window.processor().rack.redoStack.size();
    }

    // Clicks the n-th enabled item of the menu that opens (the last one when n is 0) and waits for
    // the menu to close.
    bool clickItem (int n)
    {
        if (! test::menuOpens())
            return false;
        if (n == 0)
            for (const auto& line : test::menuLines())
                n += line.enabled ? 1 : 0;
        auto* item = test::menuItem (n);
        return item != nullptr && window.clickOnServer (*item)
               && window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });
    }

    // Clicks the n-th enabled item of the open menu, a submenu, and waits for the submenu.
    bool clickSubmenu (int n)
    {
        auto* menu = test::menuOpens() ? test::findPopupMenu() : nullptr;
        auto* item = test::menuItem (n);
        return item != nullptr && window.clickOnServer (*item)
               && window.pumpUntil ([menu] { return test::findPopupMenu() != menu; });
    }

    // Clicks a header of the open menu, which leaves it open; the click gives it the input focus.
    bool clickHeader (const juce::String& text)
    {
        auto* header = test::menuOpens() ? test::menuItem (text) : nullptr;
        return header != nullptr && window.clickOnServer (*header) && test::findPopupMenu() != nullptr
               && test::findPopupMenu()->getPeer()->isFocused();
    }

    // Clicks the button of the newest window of a type that opens, and waits for the window to go.
    template <typename Window>
    bool clickInWindow (const juce::String& buttonText)
    {
        if (! window.pumpUntil ([] { return test::findDesktopWindow<Window>() != nullptr; }))
            return false;
        auto* button = test::buttonIn (*test::findDesktopWindow<Window>(), buttonText);
        return button != nullptr && window.clickOnServer (*button)
               && window.pumpUntil ([] { return test::findDesktopWindow<Window>() == nullptr; });
    }

    EditorWindow window;
};

TEST (KeyFocusTest, CtrlZTypedRightAfterAMenuAnAlertOrAChooserClosedUndoes)
{
    VOND_REQUIRE_DISPLAY();
    using Chooser = juce::FileChooserDialogBox;
    const struct
    {
        const char* name;
        std::function<bool (Rig&)> closeOne;   // opens and closes one; whether it went as planned
    } cases[] = {
        { "ZOOM, 80 %", [] (Rig& r) { return r.window.openMenu (r.window.editor().zoomButton) && r.clickItem (4); } },
        { "CABLES, Unplug every cable", [] (Rig& r) { return r.window.openMenu (r.window.editor().cablesButton) && r.clickItem (0); } },
        { "RACK, hover tips", [] (Rig& r) { return r.window.openMenu (r.window.editor().rackButton) && r.clickItem (6); } },
        { "RACK, Rows, 2 rows (a submenu)", [] (Rig& r)
          {
              return r.window.openMenu (r.window.editor().rackButton) && r.clickSubmenu (1) && r.clickItem (2);
          } },
        { "+ ADD MODULE, MIDI IN", [] (Rig& r) { return r.window.openMenu (r.window.editor().addModuleButton) && r.clickItem (1); } },
        { "preset menu, Show the patch folder", [] (Rig& r)
          {
              return r.window.openMenu (r.window.editor().presetBar) && r.clickItem (0) && r.window.opened().size() == 1;
          } },
        { "a panel's menu, Reset all knobs", [] (Rig& r)
          {
              r.window.rightClick (r.window.inPeer (test::panelOfType (r.window.editor().rackView, "vcf"), { 3.0f, 200.0f }));
              return r.clickItem (3);
          } },
        { "the empty rack's menu, SEQ 16, and the rack-is-full alert", [] (Rig& r)
          {
              r.window.rightClick (r.window.inPeer (r.window.editor().rackView, { 600.0f, 200.0f }));
              return r.clickItem (2) && r.clickInWindow<juce::AlertWindow> ("OK");
          } },
        { "ZOOM, dismissed with Escape", [] (Rig& r)
          {
              return r.window.openMenu (r.window.editor().zoomButton) && r.clickHeader ("ZOOM")
                     && r.window.typeKey (juce::KeyPress (juce::KeyPress::escapeKey))
                     && r.window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });
          } },
        { "SAVE, the file chooser cancelled", [] (Rig& r)
          {
              r.window.click (r.window.centreOf (r.window.editor().saveButton));
              return r.clickInWindow<Chooser> ("Cancel");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (juce::String (c.name).contains ("file chooser") && juce::FileChooser::isPlatformDialogAvailable())
            continue;   // the system's chooser (zenity, kdialog) is another program's window

        Rig rig;
        ASSERT_TRUE (c.closeOne (rig));
        const auto redo = rig.redoSteps();
        ASSERT_TRUE (rig.window.typeKey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_TRUE (rig.window.pumpUntil ([&] { return rig.redoSteps() == redo + 1; }));
    }
}

TEST (KeyFocusTest, AMenuThatAnotherProgramTookTheFocusFromLeavesItThere)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    test::ForeignWindow other;

    ASSERT_TRUE (rig.window.openMenu (rig.window.editor().zoomButton));
    ASSERT_TRUE (rig.clickHeader ("ZOOM"));
    other.takeFocus();

    // The menu notices on its next mouse check that none of the program's windows is focused.
    const auto menu = test::findPopupMenu()->getScreenBounds().getCentre();
    ASSERT_TRUE (test::movePointerOnServer (menu.x, menu.y));
    EXPECT_TRUE (rig.window.pumpUntil ([] { return test::findPopupMenu() == nullptr; }));
    rig.window.pump (200);
    EXPECT_TRUE (other.hasFocus());
    test::movePointerOnServer (0, 0);
}
} // namespace
} // namespace vond
