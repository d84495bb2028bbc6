// Module panels in the real editor window: every type's face with its controls and jacks where
// its description puts them, the screws by width, moving a panel with the mouse (snap, pinning,
// neighbours sliding by the rack's plan) and accepting dropped files.

#include "engine/Registry.h"
#include "tests/ui/UiHarness.h"
#include "ui/ControlComponent.h"
#include "ui/JackComponent.h"
#include "ui/RackGeometry.h"

#include <cmath>

namespace vond
{
namespace
{
using test::EditorWindow;
using test::panelOf;

// An empty rack at zoom 1 (window pixels are view pixels), with modules (type, row, hp) added.
std::function<void (VondrelAudioProcessor&)> rackWith (std::vector<std::tuple<juce::String, int, int>> modules,
                                                        int rows = 4, int width = 84)
{
    // The function captures the module list and sizes by value, so it can run after rackWith has
    // returned.
    return [=] (VondrelAudioProcessor& p)
    {
        p.loadEmptyRack();
        // The size is set before any module is added, so the modules below go into a rack of the
        // requested rows and width.
        p.rack.setRackSize (rows, width);
        p.uiState.setProperty ("zoom", 1.0, nullptr);
        for (const auto& [type, row, hp] : modules)
            p.rack.addModule (type, row, hp);
        // Setup additions leave no undo history, so tests can check that the undo stack is empty
        // and that a single undo undoes only their own move.
        p.rack.clearHistory();
    };
}

// Returns the id of the first placed module of the given type, or 0 when there is none, so the
// tests rely on one module per type. The lock is held while placements are read.
int idOf (Rack& rack, const juce::String& type)
{
    const juce::ScopedLock hold (rack.lock);
    for (const auto& p : rack.placements)
        if (p.module->spec.type == type)
            return p.module->id;
    return 0;
}

// Returns a copy taken under the lock. findPlacement's result is dereferenced as it stands, so the
// id must be placed.
Placement placementOf (Rack& rack, int id)
{
    const juce::ScopedLock hold (rack.lock);
    return *rack.findPlacement (id);
}

// The mean of the three channels, on the 0 to 255 scale. For example, (30, 30, 30) gives 30 and
// white gives 255. The tests use 30 for a jack's hole and 150 for a screw head.
float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

// ---------------------------------------------------------------------------------------------
// Faces

TEST (ModulePanelTest, EveryModuleTypeShowsItsControlsAndJacksWhereItsDescriptionSays)
{
    VOND_REQUIRE_DISPLAY();
    // Eight rows of 200 HP give every module type room in one rack.
    EditorWindow window (rackWith ({}, 8, 200));
    auto& rack = window.processor().rack;
    auto& view = window.editor().rackView;

    // Every type is added to the same rack in turn. A returned id of 0 means the module could not
    // be placed.
    for (const auto* spec : specList())
    {
        SCOPED_TRACE (spec->type);
        const int id = rack.addModuleAnywhere (spec->type, 0, 0);
        ASSERT_NE (id, 0);
        // The view is synced before panelOf looks up the new panel.
        view.syncWithRack (true);
        auto* panel = panelOf (view, id);
        ASSERT_NE (panel, nullptr);

        // There is one control per parameter, in the description's order, and each control's index
        // is its position in that order.
        ASSERT_EQ (panel->controls.size(), spec->params.size());
        for (size_t i = 0; i < spec->params.size(); ++i)
        {
            const auto& p = spec->params[i];
            const auto& control = *panel->controls[i];
            SCOPED_TRACE (p.id);
            EXPECT_EQ (control.index, (int) i);
            EXPECT_TRUE (control.isVisible());
            EXPECT_EQ (control.getParentComponent(), panel);
            // Centred on the parameter's position (3 px per mm), each bound rounded on its own.
            EXPECT_NEAR (control.getBounds().toFloat().getCentreX(), p.x * 3.0f, 1.0f);
            EXPECT_NEAR (control.getBounds().toFloat().getCentreY(), p.y * 3.0f, 1.0f);
            EXPECT_TRUE (panel->getLocalBounds().contains (control.getBounds())) << control.getBounds().toString();
        }

        // Inputs come first, then outputs. With 2 inputs and 1 output, jacks 0 and 1 are inputs
        // and jack 2 is outputs[0].
        ASSERT_EQ (panel->jacks.size(), spec->inputs.size() + spec->outputs.size());
        for (size_t k = 0; k < panel->jacks.size(); ++k)
        {
            const auto& jack = *panel->jacks[k];
            const bool output = k >= spec->inputs.size();
            const auto& port = output ? spec->outputs[k - spec->inputs.size()] : spec->inputs[k];
            EXPECT_EQ (jack.isOutput, output);
            // This is a 25 px square reaching 12 px on each side of the port's rounded pixel. For
            // example, a port at 5.1 mm lies at 15.3 px, rounded to 15, so the square's left edge
            // is at 3.
            EXPECT_EQ (jack.getBounds(), juce::Rectangle<int> (juce::roundToInt (port.x * 3.0f) - 12,
                                                               juce::roundToInt (port.y * 3.0f) - 12, 25, 25));
            EXPECT_EQ (jack.getTitle(), port.label);
        }

        // Every jack socket is painted: its hole is near black at the centre.
        const auto image = window.snapshot (spec->type, panel);
        for (const auto& jack : panel->jacks)
        {
            const auto c = jack->getBounds().getCentre();
            EXPECT_LT (brightness (test::pixelAt (image, c)), 30.0f) << jack->getTitle();
        }
    }
}

TEST (ModulePanelTest, NarrowPanelsHaveTwoScrewsAndWideOnesFour)
{
    VOND_REQUIRE_DISPLAY();
    // Dark finishes, so that a screw's bright head stands out from the plate.
    EditorWindow window (rackWith ({ { "lfo", 0, 0 }, { "vcf", 0, 10 } }));
    auto& view = window.editor().rackView;
    auto& rack = window.processor().rack;

    // widthHp is checked against the description, so each case really is the width it claims.
    struct Case { const char* type; int widthHp; bool fourScrews; };
    const Case cases[] = { { "lfo", 8, false }, { "vcf", 10, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto* panel = panelOf (view, idOf (rack, c.type));
        ASSERT_NE (panel, nullptr);
        ASSERT_EQ (panel->module->spec.widthHp, c.widthHp);
        const auto image = window.snapshot (c.type, panel);

        // The brightest point 3.5 px around each screw position: the head's lit side, or the plate.
        const auto headAt = [&] (juce::Point<float> centre)
        {
            float brightest = 0.0f;
            for (int i = 0; i < 8; ++i)
            {
                const float a = (float) i * juce::MathConstants<float>::twoPi / 8.0f;
                const auto p = centre + juce::Point<float> (std::cos (a), std::sin (a)) * 3.5f;
                brightest = std::max (brightest, brightness (image.getPixelAt ((int) p.x, (int) p.y)));
            }
            return brightest > 150.0f;
        };
        // Screws sit 22.5 px in from the sides and 9 px from the top and bottom. The top-left and
        // bottom-right pair is always there, and the other two corners appear only on the wider
        // panel.
        const float w = (float) panel->getWidth(), h = (float) panel->getHeight();
        EXPECT_TRUE (headAt ({ 22.5f, 9.0f }));
        EXPECT_TRUE (headAt ({ w - 22.5f, h - 9.0f }));
        EXPECT_EQ (headAt ({ w - 22.5f, 9.0f }), c.fourScrews);
        EXPECT_EQ (headAt ({ 22.5f, h - 9.0f }), c.fourScrews);
    }
}

// ---------------------------------------------------------------------------------------------
// Moving a panel

struct DragRig
{
    // VCO, VCA and LFO fill row 0 from HP 0 with no gaps, and noise sits alone at row 1, HP 0.
    // Each test builds its own rig.
    DragRig() : window (rackWith ({ { "vco", 0, 0 }, { "vca", 0, 10 }, { "lfo", 0, 16 }, { "noise", 1, 0 } })) {}

    RackView& view() { return window.editor().rackView; }
    Rack& rack() { return window.processor().rack; }

    // The noise panel, pressed 30 px in and 24 px down (its title, clear of controls and jacks).
    ModulePanel& noise() { return *panelOf (view(), idOf (rack(), "noise")); }
    // The grab offset stays fixed for the whole drag, which is what lets mouseFor turn a wanted
    // top-left into a mouse position.
    const juce::Point<float> grab { 30.0f, 24.0f };
    juce::Point<float> pressPoint() { return window.inPeer (noise(), grab); }

    // Where the mouse is when the panel's top-left lies at (x, y) in the view.
    juce::Point<float> mouseFor (float x, float y) { return window.inPeer (view(), { x + grab.x, y + grab.y }); }

    EditorWindow window;
};

TEST (ModulePanelTest, DraggedPanelSnapsToTheNextHpLineRightOfItsEdge)
{
    VOND_REQUIRE_DISPLAY();
    DragRig rig;
    auto& view = rig.view();
    const int noiseId = idOf (rig.rack(), "noise");
    // The top of row 1 keeps every case in the noise module's own row.
    const float rowY = (float) geometry::panelY (1);

    // HP line 10 lies at 185.4 px: an edge at 186 goes to HP 11, at 184 to HP 10.
    struct Case { float x; int hp; };
    const Case cases[] = { { 186.0f, 11 }, { 184.0f, 10 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        rig.window.mouseDown (rig.pressPoint());
        EXPECT_EQ (view.dragPanel, &rig.noise());
        // The panel is moved in two steps, first 40 px short of the target and then onto it. Only
        // the final position is checked.
        rig.window.mouseDrag (rig.mouseFor (c.x - 40.0f, rowY));
        rig.window.mouseDrag (rig.mouseFor (c.x, rowY));
        // While dragging, the panel follows the mouse to the pixel, truncated to int, while dropHp
        // holds the snapped HP.
        EXPECT_EQ (rig.noise().getPosition(), juce::Point<int> ((int) c.x, (int) rowY));
        EXPECT_EQ (view.dropRow, 1);
        EXPECT_EQ (view.dropHp, c.hp);
        EXPECT_TRUE (view.dropValid);
        rig.window.snapshot ("dragging-" + juce::String (c.hp));

        // Releasing applies the drop to the rack, clears the drag state (a dropRow of -1 means no
        // drop) and sets the panel on its grid position.
        rig.window.mouseUp (rig.mouseFor (c.x, rowY));
        EXPECT_EQ (placementOf (rig.rack(), noiseId).hp, c.hp);
        EXPECT_EQ (view.dragPanel, nullptr);
        EXPECT_EQ (view.dropRow, -1);
        EXPECT_TRUE (view.moves.empty());
        EXPECT_EQ (rig.noise().getPosition(), geometry::panelTopLeft (1, c.hp));
    }
}

TEST (ModulePanelTest, DraggedPanelIsPinnedInsideTheView)
{
    VOND_REQUIRE_DISPLAY();
    DragRig rig;
    auto& view = rig.view();
    auto& panel = rig.noise();

    rig.window.mouseDown (rig.pressPoint());
    // The panel is pinned to the view's bottom-right corner, where the drop is row 3, the last of
    // 4, at HP 84 - 4, the last HP at which the panel still fits the row.
    rig.window.mouseDrag (rig.mouseFor (5000.0f, 5000.0f));
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (view.getWidth() - panel.getWidth(), view.getHeight() - panel.getHeight()));
    EXPECT_EQ (view.dropRow, 3);
    EXPECT_EQ (view.dropHp, 84 - 4);

    // Pinned to the top-left corner, the drop becomes row 0, HP 0.
    rig.window.mouseDrag (rig.mouseFor (-5000.0f, -5000.0f));
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (view.dropRow, 0);
    EXPECT_EQ (view.dropHp, 0);
    rig.window.mouseUp (rig.mouseFor (-5000.0f, -5000.0f));
}

TEST (ModulePanelTest, NeighboursSlideAsideByTheRacksPlanAndTheReleaseAppliesIt)
{
    VOND_REQUIRE_DISPLAY();
    DragRig rig;
    auto& view = rig.view();
    auto& rack = rig.rack();
    const int noiseId = idOf (rack, "noise");

    // The noise module dropped at HP 2 of the full stretch VCO, VCA, LFO (HP 0 to 23) pushes all
    // three to the right.
    const auto target = geometry::panelTopLeft (0, 2).toFloat();
    rig.window.mouseDown (rig.pressPoint());
    rig.window.mouseDrag (rig.mouseFor (target.x, target.y + 100.0f));
    rig.window.mouseDrag (rig.mouseFor (target.x, target.y));

    // The rack's own plan is computed again here to compare with what the view shows. Its four
    // moves are the noise module plus its three neighbours.
    const auto plan = rack.planDrop (noiseId, 0, 2);
    ASSERT_EQ (plan.size(), 4u);
    EXPECT_EQ (view.moves.size(), plan.size());
    for (const auto& move : plan)
    {
        if (move.moduleId == noiseId)
            continue;
        const auto* panel = panelOf (view, move.moduleId);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getPosition(), geometry::panelTopLeft (move.row, move.hp)) << panel->module->spec.type;
        // Before the release, only the panels have moved. Each neighbour's placement still differs
        // from its planned HP.
        EXPECT_NE (placementOf (rack, move.moduleId).hp, move.hp);   // the rack itself is not moved yet
    }
    rig.window.snapshot ("neighbours-slide");

    rig.window.mouseUp (rig.mouseFor (target.x, target.y));
    for (const auto& move : plan)
    {
        const auto placed = placementOf (rack, move.moduleId);
        EXPECT_EQ (placed.row, move.row);
        EXPECT_EQ (placed.hp, move.hp);
        EXPECT_EQ (panelOf (view, move.moduleId)->getPosition(), geometry::panelTopLeft (move.row, move.hp));
    }

    // The move is one undo step.
    rack.undo();
    EXPECT_EQ (placementOf (rack, noiseId).row, 1);
    EXPECT_EQ (placementOf (rack, idOf (rack, "vco")).hp, 0);
}

TEST (ModulePanelTest, PressAndReleaseWithoutMovingChangesNothing)
{
    VOND_REQUIRE_DISPLAY();
    DragRig rig;
    auto& rack = rig.rack();
    // The revision counter is read before the click, so any change to the rack from the click
    // would show.
    const int revision = rack.revision.load();

    rig.window.click (rig.pressPoint());
    EXPECT_EQ (rack.revision.load(), revision);
    EXPECT_TRUE (rack.undoStack.empty());
    EXPECT_EQ (rig.noise().getPosition(), geometry::panelTopLeft (1, 0));

    // A right-click never starts a move.
    rig.window.rightClick (rig.pressPoint());
    EXPECT_EQ (rig.view().dragPanel, nullptr);
    // Closes any menu the right-click opened, so it does not outlive the test.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST (ModulePanelTest, PressWhileACableHangsOnlyDropsTheCable)
{
    VOND_REQUIRE_DISPLAY();
    DragRig rig;
    auto& view = rig.view();
    // A cable is made to hang in click mode from the VCO by setting the view's state directly.
    view.dragging = view.clickMode = true;
    view.anchorModule = idOf (rig.rack(), "vco");

    rig.window.mouseDown (rig.pressPoint());
    EXPECT_FALSE (view.dragging);
    EXPECT_EQ (view.dragPanel, nullptr);
    // The drag and release that follow the press must not move the panel, because the press did
    // not start a move.
    rig.window.mouseDrag (rig.mouseFor (300.0f, 300.0f));
    rig.window.mouseUp (rig.mouseFor (300.0f, 300.0f));
    EXPECT_EQ (rig.noise().getPosition(), geometry::panelTopLeft (1, 0));
}

// ---------------------------------------------------------------------------------------------
// Files from the desktop

TEST (ModulePanelTest, AcceptsOnlyFilesItsModuleLoads)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (rackWith ({ { "wavetable", 0, 0 }, { "vco", 0, 20 } }));
    auto& view = window.editor().rackView;
    auto& rack = window.processor().rack;
    auto& wavetable = *panelOf (view, idOf (rack, "wavetable"));
    auto& vco = *panelOf (view, idOf (rack, "vco"));

    struct Case { juce::StringArray files; bool accepted; };
    // Extensions are matched regardless of case (".WAV"). A list is accepted when any one of its
    // files is loadable, and an empty list is refused. The VCO refuses every list.
    const Case cases[] = {
        { { "/tmp/tables/Glass.WAV" }, true },
        { { "/tmp/tables/take.aiff" }, true },
        { { "/tmp/song.mp3" }, false },
        { { "/tmp/song.mp3", "/tmp/x.aif" }, true },
        { {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files.joinIntoString (", "));
        EXPECT_EQ (wavetable.isInterestedInFileDrag (c.files), c.accepted);
        EXPECT_FALSE (vco.isInterestedInFileDrag (c.files));
    }
}

TEST (ModulePanelTest, DroppedFileThatDoesNotLoadIsReported)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (rackWith ({ { "wavetable", 0, 0 } }));
    auto& view = window.editor().rackView;
    auto& panel = *panelOf (view, idOf (window.processor().rack, "wavetable"));

    // The file ends in .wav, so the panel's extension test accepts it, but its text is not audio.
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("broken.wav");
    ASSERT_TRUE (file.replaceWithText ("not audio"));
    const auto at = window.centreOf (panel);

    // Hovering highlights the panel in its accent colour.
    juce::ComponentPeer::DragInfo info;
    info.files = { file.getFullPathName() };
    info.position = at.roundToInt();
    window.peer().handleDragMove (info);
    EXPECT_TRUE (panel.fileDragOver);
    const auto image = window.snapshot ("file-over", &panel);
    // The probe is the middle pixel of the panel's second pixel row, which must lie within 40 of
    // the accent colour.
    EXPECT_TRUE (test::colourNear (test::pixelAt (image, { panel.getWidth() / 2, 1 }), juce::Colour (panel.module->spec.accent), 40));

    window.peer().handleDragDrop (info);
    // The failure alert appears later, so the window is pumped until it shows.
    ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
    EXPECT_FALSE (panel.fileDragOver);
    EXPECT_TRUE (test::alertText (*test::findAlertWindow()).startsWith ("Couldn't load broken.wav"));
    // Return dismisses the alert, so no window is left after the test.
    test::pressKeyIn (*test::findAlertWindow(), juce::KeyPress (juce::KeyPress::returnKey));
    window.pump();
}
} // namespace
} // namespace vond
