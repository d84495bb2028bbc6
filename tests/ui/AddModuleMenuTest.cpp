// The add-module menu of a right-click on the empty rack: every module type under its category,
// the chosen module at the clicked slot (row by the gap below it, HP rounded and kept inside the
// rack) or the nearest free one, the "rack is full" message, and a hanging cable dropped first.

#include "engine/Registry.h"
#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

namespace vond
{
namespace
{
using test::EditorWindow;

std::function<void (VondrelAudioProcessor&)> emptyRack (int rows = 4, int width = 84)
{
    return [rows, width] (VondrelAudioProcessor& p)
    {
        p.loadEmptyRack();
        p.rack.setRackSize (rows, width);
        p.uiState.setProperty ("zoom", 1.0, nullptr);
        p.rack.clearHistory();
    };
}

// The menu's items in menu order: by category in order of first appearance, list order within.
std::vector<const ModuleSpec*> itemsInMenuOrder()
{
    juce::StringArray categories;
    for (const auto* s : specList())
        categories.addIfNotAlreadyThere (s->category);
    std::vector<const ModuleSpec*> items;
    for (const auto& category : categories)
        for (const auto* s : specList())
            if (s->category == category)
                items.push_back (s);
    return items;
}

// The lines of the open menu as its items tell them to accessibility, separators left out.
juce::StringArray openMenuLines()
{
    juce::StringArray lines;
    if (auto* menu = test::findPopupMenu())
        for (auto* child : menu->getChildren())
            if (auto* item = child->getAccessibilityHandler(); item != nullptr && item->getTitle().isNotEmpty())
                lines.add (item->getTitle());
    return lines;
}

// Chooses the line of the open menu with this text, as a screen reader presses it (a highlight
// left under the mouse would move where Down keys start); whether there was one.
bool chooseMenuLine (const juce::String& text)
{
    if (auto* menu = test::findPopupMenu())
        for (auto* child : menu->getChildren())
            if (auto* item = child->getAccessibilityHandler(); item != nullptr && item->getTitle() == text)
                return item->getActions().invoke (juce::AccessibilityActionType::press);
    return false;
}

// Right-clicks the view at a point (view coordinates); whether the menu opened. The menu opens
// where the real pointer is, so the pointer is put there first, as a user's would be: left where
// the harness parks it, the menu would open over the clicked point, and a loaded machine, late
// with the menu's first look at the mouse, could take the click for a press on the item there.
bool openMenuAt (EditorWindow& window, juce::Point<float> at)
{
    window.warpPointer (window.inPeer (window.editor().rackView, at));
    window.rightClick (window.inPeer (window.editor().rackView, at));
    return test::menuOpens();
}

// Chooses the module type from the menu opened at a point.
void addThroughMenu (EditorWindow& window, juce::Point<float> at, const juce::String& type)
{
    ASSERT_TRUE (openMenuAt (window, at));
    const auto* spec = findSpec (type);
    ASSERT_NE (spec, nullptr);
    ASSERT_TRUE (chooseMenuLine (spec->title + "   " + juce::String (spec->widthHp) + " HP"));
    window.pump();
}

Placement placementOf (Rack& rack, int id)
{
    const juce::ScopedLock hold (rack.lock);
    const auto* p = rack.findPlacement (id);
    return p != nullptr ? *p : Placement {};
}

TEST (AddModuleMenuTest, ListsEveryModuleUnderItsCategory)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (emptyRack());
    ASSERT_TRUE (openMenuAt (window, { 40.0f, 20.0f }));
    window.snapshot ("menu");

    const auto lines = openMenuLines();
    juce::StringArray headers, items;
    for (const auto& line : lines)
        (line.endsWith (" HP") ? items : headers).add (line);

    EXPECT_EQ (headers.joinIntoString ("|"), "ADD A MODULE|MIDI|SEQUENCERS|SOUND SOURCES|FILTERS & SHAPERS|MODULATION|AMPS & MIXERS|UTILITIES|EFFECTS|IN & OUT");
    ASSERT_EQ (items.size(), 30);
    const auto order = itemsInMenuOrder();
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ (items[i], order[(size_t) i]->title + "   " + juce::String (order[(size_t) i]->widthHp) + " HP");
    EXPECT_TRUE (items.contains ("VCO   10 HP"));

    juce::PopupMenu::dismissAllActiveMenus();
    window.pump();
    EXPECT_EQ (window.editor().rackView.panels.size(), 0u);   // dismissed: nothing added
}

TEST (AddModuleMenuTest, ChosenModuleGoesToTheClickedSlot)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { juce::Point<float> at; int row, hp; };
    const Case cases[] = {
        { { 40.0f, 20.0f }, 0, 0 },       // (40 - 33) / 15.24 = 0.46
        { { 40.0f, 400.0f }, 0, 0 },      // in the gap below row 0
        { { 40.0f, 410.0f }, 1, 0 },
        { { 1300.0f, 20.0f }, 0, 74 },    // HP 83 asked, 84 - 10 given
        { { 200.0f, 20.0f }, 0, 11 },     // (200 - 33) / 15.24 = 10.96
        { { 10.0f, 20.0f }, 0, 0 },       // on the left cheek
    };

    EditorWindow window (emptyRack());
    auto& rack = window.processor().rack;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        const int before = rack.lastId;
        const size_t steps = rack.undoStack.size();
        addThroughMenu (window, c.at, "vco");
        ASSERT_EQ (rack.lastId, before + 1);
        const auto placement = placementOf (rack, rack.lastId);
        ASSERT_NE (placement.module, nullptr);
        EXPECT_EQ (placement.module->spec.type, "vco");
        EXPECT_EQ (placement.row, c.row);
        EXPECT_EQ (placement.hp, c.hp);
        EXPECT_EQ (rack.undoStack.size(), steps + 1);   // one undo step
        EXPECT_NE (test::panelOf (window.editor().rackView, rack.lastId), nullptr);
        rack.removeModule (rack.lastId);
        window.editor().rackView.syncWithRack (true);
    }
}

TEST (AddModuleMenuTest, OccupiedSlotFallsBackToTheNearestFreeOne)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (emptyRack());
    auto& rack = window.processor().rack;
    ASSERT_NE (rack.addModule ("vco", 0, 0), 0);
    window.editor().rackView.syncWithRack (true);

    // In the gap below row 0 at x 40: row 0, HP 0, which the first VCO holds; the nearest free
    // slot is HP 10.
    addThroughMenu (window, { 40.0f, 405.0f }, "vco");
    const auto placement = placementOf (rack, rack.lastId);
    EXPECT_EQ (placement.row, 0);
    EXPECT_EQ (placement.hp, 10);
    EXPECT_EQ (window.editor().rackView.panels.size(), 2u);
}

TEST (AddModuleMenuTest, FullRackTellsHowWideTheModuleIs)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (emptyRack (1, 42));
    auto& rack = window.processor().rack;
    ASSERT_NE (rack.addModule ("vco", 0, 10), 0);   // leaves 10 and 22 HP free: no room for 32
    window.editor().rackView.syncWithRack (true);
    const auto* seq = findSpec ("seq16");
    ASSERT_NE (seq, nullptr);

    addThroughMenu (window, { 40.0f, 20.0f }, seq->type);
    ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
    window.snapshot ("rack-full");
    EXPECT_EQ (test::alertText (*test::findAlertWindow()),
               "The rack is full. There's no room for the " + seq->title + " (32 HP). Make the rack bigger in the RACK menu, or remove a module.");
    EXPECT_EQ (rack.placements.size(), 1u);
    test::pressKeyIn (*test::findAlertWindow(), juce::KeyPress (juce::KeyPress::returnKey));
    window.pump();
}

TEST (AddModuleMenuTest, UnknownTypeAddsNothing)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (emptyRack());
    auto& view = window.editor().rackView;
    view.addModule ("no_such_module", 0, 0, true);
    window.pump();
    EXPECT_TRUE (window.processor().rack.placements.empty());
    EXPECT_EQ (test::findAlertWindow(), nullptr);

    // The header's route: the row it wants, the rack finds the place.
    view.addModule ("vca", 2, 0, false);
    const auto placement = placementOf (window.processor().rack, window.processor().rack.lastId);
    EXPECT_EQ (placement.row, 2);
    EXPECT_EQ (view.panels.size(), 1u);
}

TEST (AddModuleMenuTest, RightClickWhileACableHangsOnlyDropsIt)
{
    VOND_REQUIRE_DISPLAY();
    int vco = 0;
    EditorWindow window ([&vco] (VondrelAudioProcessor& p)
                         {
                             emptyRack() (p);
                             vco = p.rack.addModule ("vco", 0, 0);
                         });
    auto& view = window.editor().rackView;
    const auto* panel = test::panelOf (view, vco);
    ASSERT_NE (panel, nullptr);
    const auto& out = panel->module->spec.outputs[0];
    window.click (window.inPeer (view, panel->getPosition().toFloat() + juce::Point<float> (geometry::mm (out.x), geometry::mm (out.y))));
    ASSERT_TRUE (view.clickMode);

    window.rightClick (window.inPeer (view, { 700.0f, 200.0f }));
    EXPECT_FALSE (test::menuOpens (300));
    EXPECT_FALSE (view.dragging);
    EXPECT_TRUE (window.processor().rack.cables.empty());
}
} // namespace
} // namespace vond
