// The RACK menu in a real window: the rack size with its roll-back alerts, the built-in patches,
// hover tips, the engine's diagnostics, the update settings and the link to the maker's site.

#include "app/Settings.h"
#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

namespace vond
{
namespace
{
using test::EditorWindow;

// The RACK menu's enabled items, counted from 1 as chooseMenuItem counts them.
enum RackItem
{
    // Numbers follow the menu's enabled items in order. The RACK, ENGINE and UPDATES headers and
    // the diagnostic lines are disabled and are skipped, which is why the check-now item comes
    // right after the hover-tips item.
    rowsItem = 1,
    widthItem,
    starterItem,
    basicItem,
    emptyItem,
    hoverTipsItem,
    checkNowItem,
    checkAutomaticallyItem,
    versionItem
};

bool openRackMenu (EditorWindow& window) { return window.openMenu (window.editor().rackButton); }

bool closeMenus (EditorWindow& window)
{
    // This returns true only once no popup menu can be found, so the next openRackMenu starts from
    // a closed menu.
    juce::PopupMenu::dismissAllActiveMenus();
    return window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });
}

bool chooseRackItem (EditorWindow& window, int item)
{
    // This short-circuits: if the menu does not open, no item is chosen. Waiting for the popup to
    // vanish lets a caller check the item's effect right after.
    return openRackMenu (window) && test::chooseMenuItem (item)
           && window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });
}

// Opens Rows or Width and chooses its n-th entry.
bool chooseSize (EditorWindow& window, int submenu, int n)
{
    // The path is the submenu's item number, then the entry within it, counted from 1. For
    // example, { rowsItem, 8 } picks "8 rows" and { widthItem, 5 } picks "168 HP", as the submenu
    // lines in the first test list them.
    return openRackMenu (window) && test::chooseMenuPath ({ submenu, n })
           && window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });
}

juce::String lineTexts()
{
    juce::StringArray texts;
    // Each open menu line becomes one text line. A tick adds " [x]" and a disabled line adds "
    // (-)", so a ticked, disabled line would read "text [x] (-)".
    for (const auto& line : test::menuLines())
        texts.add (line.text + (line.ticked ? " [x]" : "") + (line.enabled ? "" : " (-)"));
    return texts.joinIntoString ("\n");
}

// ---------------------------------------------------------------------------------------------

TEST (RackMenuTest, ShowsTheRackTheEngineAndTheSettingsAsTheyStand)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;

    // A processor that has not played yet; no settings file.
    ASSERT_TRUE (openRackMenu (window));
    // The whole menu is compared as one string, so any added, dropped or reordered line fails
    // here. The engine lines read zero because nothing has been prepared or played.
    EXPECT_EQ (lineTexts(), juce::StringArray ("RACK  4 ROWS x 84 HP (-)",
                                               "Rows",
                                               "Width",
                                               "Starter patch (pad + arp showcase)",
                                               "Basic polysynth (VCO, VCF, ADSR, VCA)",
                                               "Empty rack",
                                               "Patching tips when hovering over a jack [x]",
                                               "ENGINE (-)",
                                               "0 Hz, 0 samples, 0 output channels (-)",
                                               "0 blocks played, 0 MIDI events (-)",
                                               "Output peak since last look: silent (-)",
                                               "UPDATES (-)",
                                               "Check for updates now",
                                               "Check for updates automatically [x]",
                                               juce::CharPointer_UTF8 ("Vondrel 1.0.0  \xc2\xb7  tamberlow.com"))
                                .joinIntoString ("\n"));
    // The popup's snapshot is saved as an artifact only; no assertion rests on it.
    test::writeArtifact (test::findPopupMenu()->createComponentSnapshot (test::findPopupMenu()->getLocalBounds()), "rack-menu");

    ASSERT_TRUE (test::openSubmenu (rowsItem));
    // The current size's entry carries the tick: 4 rows here, and 84 HP in the width submenu
    // below.
    EXPECT_EQ (lineTexts(), "1 row\n2 rows\n3 rows\n4 rows [x]\n5 rows\n6 rows\n7 rows\n8 rows");
    // Closing dismisses the submenu and the RACK menu together, so the width check reopens from
    // the top.
    ASSERT_TRUE (closeMenus (window));

    ASSERT_TRUE (openRackMenu (window));
    ASSERT_TRUE (test::openSubmenu (widthItem));
    EXPECT_EQ (lineTexts(), "42 HP\n84 HP  (a standard case) [x]\n104 HP\n126 HP\n168 HP");
    ASSERT_TRUE (closeMenus (window));
}

TEST (RackMenuTest, ResizingRollsBackWithAnAlertWhenModulesDontFit)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;   // the starter patch fills 4 rows of 84 HP
    auto& e = window.editor();
    auto& rack = window.processor().rack;
    // This is counted before the refused resizes, so each roll-back can be checked to leave every
    // placement and every panel in place.
    const auto placed = rack.placements.size();

    const struct
    {
        int submenu, entry;
        const char* message;
    } refused[] = {
        { rowsItem, 1, "The modules don't fit. Remove a few modules first: they wouldn't fit in a smaller rack." },
        { widthItem, 1, "The modules don't fit. Remove a few modules first: they wouldn't fit in a narrower rack." },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.message);
        // Entry 1 is the smallest size, 1 row or 42 HP, and neither holds the four full rows.
        ASSERT_TRUE (chooseSize (window, c.submenu, c.entry));
        EXPECT_EQ (window.answerAlert(), c.message);
        EXPECT_EQ (rack.rows, 4);
        EXPECT_EQ (rack.width, 84);
        EXPECT_EQ (rack.placements.size(), placed);
        EXPECT_EQ (e.rackView.panels.size(), placed);
    }

    // A size that fits is taken at once, the view and the zoom following.
    ASSERT_TRUE (chooseSize (window, rowsItem, 8));
    EXPECT_EQ (rack.rows, 8);
    EXPECT_EQ (e.rackView.getHeight(), geometry::viewHeight (8));
    ASSERT_TRUE (chooseSize (window, widthItem, 5));
    EXPECT_EQ (rack.width, 168);
    EXPECT_EQ (e.rackView.getWidth(), geometry::viewWidth (168));
    // The view's transform follows the new width: its x scale must equal 1388 divided by the view
    // width at 168 HP.
    EXPECT_NEAR (e.rackView.getTransform().mat00, 1388.0f / (float) geometry::viewWidth (168), 1.0e-4f);
    // An empty answer means no alert came up for the sizes that fit.
    EXPECT_EQ (window.answerAlert (1000), "");

    ASSERT_TRUE (openRackMenu (window));
    // The disabled header is not counted in RackItem, but menuLines still lists it first.
    EXPECT_TRUE (test::menuLines().front().text == "RACK  8 ROWS x 168 HP");
    ASSERT_TRUE (closeMenus (window));
}

TEST (RackMenuTest, BuiltInPatchesReplaceTheRack)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& p = window.processor();
    auto& view = window.editor().rackView;

    const struct
    {
        int item;
        const char* name;
    } cases[] = {
        { basicItem, "Basic Polysynth" },
        { emptyItem, "Empty Rack" },
        { starterItem, "Starter Patch" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (chooseRackItem (window, c.item));
        EXPECT_EQ (p.getPresetName(), c.name);
        // This is checked right after the menu closes, without waiting for a poll, so the view
        // must already match the loaded patch.
        EXPECT_EQ (view.panels.size(), p.rack.placements.size());   // in step at once
    }
    // The starter patch, loaded last, leaves more than six panels.
    EXPECT_GT (view.panels.size(), 6u);
}

TEST (RackMenuTest, HoverTipsToggleIsKeptInTheProcessorState)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();

    // Hover tips start ticked, so the first choice turns them off.
    ASSERT_TRUE (chooseRackItem (window, hoverTipsItem));
    EXPECT_FALSE (e.rackView.hoverHelp);
    EXPECT_EQ (window.processor().uiState["hoverHelp"], juce::var (false));

    ASSERT_TRUE (openRackMenu (window));
    EXPECT_FALSE (test::tickedLines().contains ("Patching tips when hovering over a jack"));
    ASSERT_TRUE (test::chooseMenuItem (hoverTipsItem));
    // Waiting on the view, not asserting at once, lets the toggle take effect on a later pump.
    ASSERT_TRUE (window.pumpUntil ([&] { return e.rackView.hoverHelp; }));
    EXPECT_EQ (window.processor().uiState["hoverHelp"], juce::var (true));
}

TEST (RackMenuTest, DiagnosticsShowTheEngineAndTakeThePeakOnce)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& p = window.processor();

    // Three blocks of 256 samples at 44.1 kHz, with a note on and its note off in the middle
    // block, should read as 3 blocks and 2 MIDI events.
    p.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
        }
        p.processBlock (audio, midi);
    }

    // The peak the audio thread left, and what the menu shows for it.
    const struct
    {
        float peak;
        const char* shown;
    } peaks[] = {
        { 1.0f, "0.0 dBFS" },
        { 0.5f, "-6.0 dBFS" },
        { 1.0e-6f, "-100.0 dBFS" },   // -120 dB, raised to the floor
        { 0.0f, "silent" },
    };
    for (const auto& c : peaks)
    {
        SCOPED_TRACE (c.shown);
        // The peak is stored directly, as the audio thread would. For example, 0.5 shows as 20 x
        // log10 (0.5), about -6.0 dBFS.
        p.peakSinceLastLook.store (c.peak);
        ASSERT_TRUE (openRackMenu (window));
        const auto lines = test::menuLines();
        ASSERT_GE (lines.size(), 11u);
        // Indices count every menu line, disabled ones included. 0 is the RACK header, 7 is
        // ENGINE, and 8 to 10 are the three engine lines.
        EXPECT_EQ (lines[8].text, "44100 Hz, 256 samples, 2 output channels");
        EXPECT_EQ (lines[9].text, "3 blocks played, 2 MIDI events");
        EXPECT_EQ (lines[10].text, juce::String ("Output peak since last look: ") + c.shown);
        ASSERT_TRUE (closeMenus (window));

        // Opening the menu took the peak: the next opening shows what came since.
        EXPECT_EQ (p.peakSinceLastLook.load(), 0.0f);
    }
}

TEST (RackMenuTest, AutomaticCheckToggleIsWrittenToTheSettings)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    // The test starts with no settings file, which leaves automatic checks ticked at the first
    // opening.
    ASSERT_FALSE (settings::file().exists());

    for (const char* written : { "0", "1", "0" })
    {
        SCOPED_TRACE (written);
        // Each pass flips the setting: it was on before a pass that writes "0" and off before one
        // that writes "1".
        const bool wasOn = juce::String (written) == "0";
        ASSERT_TRUE (openRackMenu (window));
        EXPECT_EQ (test::tickedLines().contains ("Check for updates automatically"), wasOn);
        ASSERT_TRUE (test::chooseMenuItem (checkAutomaticallyItem));
        ASSERT_TRUE (window.pumpUntil ([] { return test::findPopupMenu() == nullptr; }));
        // The fallback "missing" would show that the key was never written.
        EXPECT_EQ (settings::get ("autoUpdateCheck", "missing"), written);
    }
}

TEST (RackMenuTest, VersionLineOpensTheMakersSite)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    // The harness records links instead of opening them, so choosing the version line should leave
    // exactly one entry.
    ASSERT_TRUE (chooseRackItem (window, versionItem));
    EXPECT_EQ (window.opened(), juce::StringArray ("https://tamberlow.com"));
}
} // namespace
} // namespace vond
