// The rack view in the real editor window: its size and grid, following the rack by polling,
// panel reuse across undo, jack names and the cable gesture's end when its module goes.

#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
using test::EditorWindow;
using test::panelOf;

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
           + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

std::function<void (VondrelAudioProcessor&)> emptyRack (int rows = 4, int width = 84)
{
    return [rows, width] (VondrelAudioProcessor& p)
    {
        p.loadEmptyRack();
        p.rack.setRackSize (rows, width);
    };
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST (RackViewTest, ViewSizeFollowsTheRackSize)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { int rows, width, viewWidth, viewHeight; };
    const Case cases[] = { { 4, 84, 1346, 1599 }, { 1, 42, 706, 416 }, { 8, 200, 3114, 3177 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rows) + " x " + juce::String (c.width));
        EditorWindow window (emptyRack (c.rows, c.width));
        const auto& view = window.editor().rackView;
        EXPECT_EQ (view.getWidth(), c.viewWidth);
        EXPECT_EQ (view.getHeight(), c.viewHeight);
        EXPECT_EQ (view.cableLayer.getBounds(), view.getLocalBounds());
    }
}

TEST (RackViewTest, PanelsSitOnTheMillimetreGrid)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { const char* type; int row, hp; juce::Rectangle<int> bounds; };
    // Halves round to even: row 1 starts at 409.5 -> 410, row 3 at 1198.5 -> 1198.
    const Case cases[] = {
        { "midi_in", 1, 1, { 48, 410, 122, 386 } },   // 8 HP
        { "vco", 3, 8, { 155, 1198, 152, 386 } },     // 10 HP
        { "noise", 0, 30, { 490, 15, 61, 386 } },     // 4 HP
    };

    EditorWindow window (emptyRack());
    auto& rack = window.processor().rack;
    auto& view = window.editor().rackView;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const int id = rack.addModule (c.type, c.row, c.hp);
        ASSERT_NE (id, 0);
        view.syncWithRack (true);
        const auto* panel = panelOf (view, id);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getBounds(), c.bounds);
        EXPECT_TRUE (panel->isOpaque());
    }

    // No module is 3 HP wide yet; its panel would be 46 px.
    EXPECT_EQ (geometry::panelWidth (3), 46);
    window.snapshot ("grid");
}

// ---------------------------------------------------------------------------------------------
// Following the rack

TEST (RackViewTest, StarterPatchShowsAPanelPerModule)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& view = window.editor().rackView;
    auto& rack = window.processor().rack;

    std::vector<Placement> placements;
    {
        const juce::ScopedLock hold (rack.lock);
        placements = rack.placements;
    }
    // Every module of the starter patch once every module type exists; those registered so far until then.
    ASSERT_EQ (view.panels.size(), placements.size());
    EXPECT_GE (placements.size(), 13u);

    const auto image = window.snapshot ("starter-patch");
    for (const auto& p : placements)
    {
        SCOPED_TRACE (p.module->spec.type + " #" + juce::String (p.module->id));
        const auto* panel = panelOf (view, p.module->id);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->module, p.module);
        EXPECT_EQ (panel->getPosition(), geometry::panelTopLeft (p.row, p.hp));
        EXPECT_EQ (panel->getWidth(), geometry::panelWidth (p.module->spec.widthHp));

        // Each panel shows its module's accent bar (1.65 px high, 41.175 px from the top) under the
        // title, centred: the pixel row nearest the bar's middle lies at least 85 % on it.
        const float x = (float) panel->getX() + (float) panel->getWidth() / 2.0f;
        const float middle = window.inPeer (view, { x, (float) panel->getY() + 42.0f }).y;
        const juce::Point<int> at ((int) window.inPeer (view, { x, 0.0f }).x, (int) std::floor (middle));
        if (at.y + 10 < image.getHeight())
        {
            // The zoomed face is resampled, which softens so thin a bar: it must stand closer to
            // the accent than to the plate 10 px below it.
            const auto bar = test::pixelAt (image, at);
            const auto plate = test::pixelAt (image, at + juce::Point<int> (0, 10));
            const juce::Colour accent (p.module->spec.accent);
            EXPECT_LT (distance (bar, accent), distance (bar, plate)) << bar.toDisplayString (true);
            EXPECT_LT (distance (bar, accent), 120) << bar.toDisplayString (true);
        }
    }
}

TEST (RackViewTest, ModuleAddedOnTheRackShowsAtTheNextTick)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& view = window.editor().rackView;
    const int before = (int) view.panels.size();

    // Counted in the display's blanks, which clock the poll: a busy machine delays them, not the
    // number of them the poll needs.
    test::BlankCounter blanks (window.editor());
    window.pumpUntil ([&] { return blanks.count > 0; });

    const int id = window.processor().rack.addModuleAnywhere ("noise", 3, 40);
    ASSERT_NE (id, 0);
    const int blanksBefore = blanks.count;
    ASSERT_TRUE (window.pumpUntil ([&] { return panelOf (view, id) != nullptr; }));

    // The 30 Hz poll, not a forced sync, found it: within a tick or two, that is a few blanks at
    // the display's 60 to 100 Hz.
    EXPECT_LE (blanks.count - blanksBefore, 8);
    EXPECT_EQ ((int) view.panels.size(), before + 1);
    EXPECT_EQ (view.panels.back()->module->id, id);   // new panels are appended
}

TEST (RackViewTest, UndoReplacesARecreatedModulesPanelAndKeepsAReusedOne)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (emptyRack());
    auto& rack = window.processor().rack;
    auto& view = window.editor().rackView;

    const int id = rack.addModule ("vco", 0, 0);
    view.syncWithRack (true);

    // A reused module object: a move and its undo keep the panel, which goes back to its place.
    juce::Component::SafePointer<ModulePanel> vcoPanel (panelOf (view, id));
    ASSERT_TRUE (rack.applyMoves ({ { id, 2, 20 } }));
    view.syncWithRack (true);
    EXPECT_EQ (vcoPanel->getPosition(), geometry::panelTopLeft (2, 20));
    rack.undo();
    view.syncWithRack (true);
    ASSERT_NE (vcoPanel.getComponent(), nullptr);
    EXPECT_EQ (panelOf (view, id), vcoPanel.getComponent());
    EXPECT_EQ (vcoPanel->getPosition(), geometry::panelTopLeft (0, 0));

    // A patch that holds another type under the same id, and the undo of its load: the module
    // object is re-created, so the panel is too.
    auto patch = rack.toValueTree (false);
    patch.getChild (0).setProperty ("type", "noise", nullptr);
    rack.fromValueTree (patch);
    view.syncWithRack (true);
    EXPECT_EQ (vcoPanel.getComponent(), nullptr);
    juce::Component::SafePointer<ModulePanel> noisePanel (panelOf (view, id));
    ASSERT_NE (noisePanel.getComponent(), nullptr);
    EXPECT_EQ (noisePanel->module->spec.type, "noise");

    rack.undo();
    view.syncWithRack (true);
    EXPECT_EQ (noisePanel.getComponent(), nullptr);
    ASSERT_NE (panelOf (view, id), nullptr);
    EXPECT_EQ (panelOf (view, id)->module->spec.type, "vco");
    EXPECT_EQ (view.panels.size(), 1u);
}

TEST (RackViewTest, JackNamesJoinTitleAndLabel)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (emptyRack());
    auto& rack = window.processor().rack;
    const int id = rack.addModule ("vco", 0, 0);
    const auto& spec = rack.findPlacement (id)->module->spec;

    const juce::ScopedLock hold (rack.lock);
    const auto& view = window.editor().rackView;
    EXPECT_EQ (view.jackName (id, true, 0), spec.title + juce::String::fromUTF8 (" \xc2\xb7 ") + spec.outputs[0].label);
    EXPECT_EQ (view.jackName (id, false, 0), spec.title + juce::String::fromUTF8 (" \xc2\xb7 ") + spec.inputs[0].label);
    EXPECT_EQ (view.jackName (id + 1, true, 0), juce::String());
    EXPECT_EQ (view.jackName (id + 1, false, 0), juce::String());
}

// ---------------------------------------------------------------------------------------------
// Gestures and the cable layer

void startCableGesture (RackView& view, int anchorModule)
{
    view.dragging = true;
    view.anchorIsOutput = false;
    view.anchorModule = anchorModule;
    view.anchorPort = 1;
    view.pickedIndex = 0;
    view.pickedModule = anchorModule;
    view.pickedPort = 1;
    view.dragColour = 5;
    view.moved = true;
    view.clickMode = true;
    view.pendingEnd = { 120.0f, 80.0f };
}

void expectNoCableGesture (const RackView& view)
{
    EXPECT_FALSE (view.dragging);
    EXPECT_TRUE (view.anchorIsOutput);
    EXPECT_EQ (view.anchorModule, 0);
    EXPECT_EQ (view.anchorPort, 0);
    EXPECT_EQ (view.pickedIndex, -1);
    EXPECT_EQ (view.pickedModule, 0);
    EXPECT_EQ (view.pickedPort, 0);
    EXPECT_EQ (view.dragColour, 0);
    EXPECT_FALSE (view.moved);
    EXPECT_FALSE (view.clickMode);
    EXPECT_EQ (view.pendingEnd, juce::Point<float>());
}

TEST (RackViewTest, GestureEndsWhenItsModuleLeavesTheRack)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (emptyRack());
    auto& rack = window.processor().rack;
    auto& view = window.editor().rackView;
    const int kept = rack.addModule ("vcf", 0, 0);
    const int removed = rack.addModule ("vco", 0, 20);
    view.syncWithRack (true);

    // A cancel puts all eleven members back.
    startCableGesture (view, kept);
    view.cableLayer.cacheValid = true;
    view.cancelCableDrag();
    expectNoCableGesture (view);
    EXPECT_FALSE (view.cableLayer.cacheValid);

    // A gesture anchored on a module that stays survives a sync; one whose module goes ends at
    // the next tick, as does the move of its panel.
    startCableGesture (view, kept);
    view.syncWithRack (true);
    EXPECT_TRUE (view.dragging);

    startCableGesture (view, removed);
    view.dragPanel = panelOf (view, removed);
    rack.removeModule (removed);
    ASSERT_TRUE (window.pumpUntil ([&] { return panelOf (view, removed) == nullptr; }));
    expectNoCableGesture (view);
    EXPECT_EQ (view.dragPanel, nullptr);
}

TEST (RackViewTest, PolyphonicOutputRedrawsTheCablesWithoutAnEdit)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (emptyRack());
    auto& rack = window.processor().rack;
    auto& view = window.editor().rackView;
    const int vco = rack.addModule ("vco", 0, 0);
    const int vcf = rack.addModule ("vcf", 0, 20);
    rack.connect (vco, 0, vcf, 0, 3);
    view.syncWithRack (true);
    window.pump (100);

    // Nothing changes: the cached cables stay valid tick after tick.
    view.cableLayer.cacheValid = true;
    window.pump (150);
    EXPECT_TRUE (view.cableLayer.cacheValid);

    // The patched output turns polyphonic (as the engine reports it after a block): the cached
    // image is rendered anew (a new image; the paint that follows the tick makes it valid again).
    const auto* before = view.cableLayer.cache.image().getPixelData();
    rack.findPlacement (vco)->module->outputChannels[0].store (2);
    EXPECT_TRUE (window.pumpUntil ([&] { return view.cableLayer.cache.image().getPixelData() != before; }));
    EXPECT_EQ (rack.revision.load(), view.lastRevision);   // no rack edit was involved
}
} // namespace
} // namespace vond
