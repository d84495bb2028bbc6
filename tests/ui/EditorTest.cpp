// The editor window in a real window: header layout, zoom, undo and redo from the keyboard and
// the view settings kept in the processor's state.

#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"
#include "ui/Theme.h"

#include <cmath>
#include <limits>

namespace vond
{
namespace
{
using test::EditorWindow;

std::function<void (VondrelAudioProcessor&)> withView (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    std::vector<std::pair<juce::String, juce::var>> copied;
    for (const auto& [key, value] : properties)
        copied.emplace_back (key, value);
    return [copied] (VondrelAudioProcessor& p)
    {
        for (const auto& [key, value] : copied)
            p.uiState.setProperty (juce::Identifier (key), value, nullptr);
    };
}

float scaleOf (const juce::Component& c) { return c.getTransform().mat00; }

// ---------------------------------------------------------------------------------------------
// Header layout

struct ExpectedHeader
{
    int width;
    int panic, zoom, cables, rack, addModule, redo, undo, save;   // x of each item
    int presetX, presetWidth;
};

TEST (EditorTest, HeaderLaysOutFromTheRightAtEveryWidth)
{
    VOND_REQUIRE_DISPLAY();

    const ExpectedHeader cases[] = {
        { 1400, 1308, 1226, 1132, 1054, 910, 860, 822, 746, 280, 458 },
        { 1000, 908, 826, 732, 654, 510, 460, 422, 346, 178, 160 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        EditorWindow window (withView ({ { "width", c.width }, { "height", 860 } }));
        auto& e = window.editor();
        ASSERT_EQ (e.getWidth(), c.width);

        const std::pair<juce::Component*, int> items[] = {
            { &e.panicButton, c.panic }, { &e.zoomButton, c.zoom }, { &e.cablesButton, c.cables },
            { &e.rackButton, c.rack },   { &e.addModuleButton, c.addModule }, { &e.redoButton, c.redo },
            { &e.undoButton, c.undo },   { &e.saveButton, c.save },
        };
        for (const auto& [item, x] : items)
            EXPECT_EQ (item->getX(), x) << item->getName();

        // Text buttons 30 px high at y 13; the round buttons 32 x 32 at y 12.
        EXPECT_EQ (e.panicButton.getBounds(), juce::Rectangle<int> (c.panic, 13, 78, 30));
        EXPECT_EQ (e.undoButton.getBounds(), juce::Rectangle<int> (c.undo, 12, 32, 32));
        EXPECT_EQ (e.presetBar.getBounds(), juce::Rectangle<int> (c.presetX, 12, c.presetWidth, 32));
        EXPECT_EQ (e.viewport.getBounds(), juce::Rectangle<int> (0, 58, c.width, 802));

        const auto image = window.snapshot ("header-" + juce::String (c.width));

        // The amber line under the header and the primary button's accent pill.
        EXPECT_TRUE (test::colourNear (test::pixelAt (image, { c.width / 2, 55 }),
                                       juce::Colour (0xFF18181C).interpolatedWith (theme::accent, (float) 0xA6 / 255.0f), 24));
        const auto pill = test::pixelAt (image, { c.addModule + 8, 28 });
        EXPECT_GT (pill.getRed(), 200);
        EXPECT_GT (pill.getRed(), pill.getBlue() + 100);
    }
}

TEST (EditorTest, UpdateNoticeTakesAStripUnderTheHeader)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();
    EXPECT_FALSE (e.updateNotice.isVisible());

    e.updateNotice.show ({ "9.9.9", {}, {}, {} });
    EXPECT_EQ (e.updateNotice.getBounds(), juce::Rectangle<int> (0, 58, 1400, 34));
    EXPECT_EQ (e.viewport.getBounds(), juce::Rectangle<int> (0, 92, 1400, 768));
    window.snapshot ("notice");
}

// ---------------------------------------------------------------------------------------------
// Zoom

struct ZoomCase
{
    juce::var stored;     // the UI state's "zoom"; void: missing
    float scale;
    int holderWidth, holderHeight;
    bool horizontalBar;
};

TEST (EditorTest, ZoomScalesTheRackWithinItsLimits)
{
    VOND_REQUIRE_DISPLAY();

    // The 4 x 84 HP rack is 1346 x 1599; the 1400 px window fits it at (1400 - 12) / 1346.
    const ZoomCase cases[] = {
        { {}, 1388.0f / 1346.0f, 1388, 1649, false },
        { 0.0, 1388.0f / 1346.0f, 1388, 1649, false },
        { std::numeric_limits<double>::quiet_NaN(), 1388.0f / 1346.0f, 1388, 1649, false },
        { 0.8, 0.8f, 1077, 1280, true },
        { 3.0, 2.0f, 2692, 3198, true },
        { 0.1, 0.3f, 404, 480, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        EditorWindow window ([&] (VondrelAudioProcessor& p)
                             {
                                 if (! c.stored.isVoid())
                                     p.uiState.setProperty ("zoom", c.stored, nullptr);
                             });
        auto& e = window.editor();
        EXPECT_NEAR (scaleOf (e.rackView), c.scale, 1.0e-4f);
        EXPECT_EQ (e.rackView.getBounds(), juce::Rectangle<int> (0, 0, 1346, 1599));
        EXPECT_EQ (e.rackHolder.getWidth(), c.holderWidth);
        EXPECT_EQ (e.rackHolder.getHeight(), c.holderHeight);
        EXPECT_EQ (e.viewport.isHorizontalScrollBarShown(), c.horizontalBar);
        EXPECT_TRUE (e.viewport.isVerticalScrollBarShown());
    }
}

TEST (EditorTest, FitWidthScalesASmallRackByAtMostTwo)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window ([] (VondrelAudioProcessor& p)
                         {
                             p.loadEmptyRack();
                             p.rack.setRackSize (1, 10);
                         });
    auto& e = window.editor();
    EXPECT_FLOAT_EQ (scaleOf (e.rackView), 2.0f);

    // Growing the rack re-fits the view through the rack view's size callback.
    ASSERT_TRUE (window.processor().rack.setRackSize (2, 84));
    ASSERT_TRUE (window.pumpUntil ([&] { return e.rackView.getWidth() == geometry::viewWidth (84); }));   // the view's next tick
    EXPECT_EQ (e.rackView.getWidth(), geometry::viewWidth (84));
    EXPECT_NEAR (scaleOf (e.rackView), 1388.0f / 1346.0f, 1.0e-4f);
}

TEST (EditorTest, RackIsDrawnAtTheZoomedPositions)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window ([] (VondrelAudioProcessor& p)
                         {
                             p.loadEmptyRack();
                             p.rack.addModule ("vcf", 1, 4);   // a navy panel
                             p.uiState.setProperty ("zoom", 0.5, nullptr);
                         });
    auto& view = window.editor().rackView;
    const auto image = window.snapshot ("zoom-half");

    // The panel's centre, and a point of the empty row beside it, through the zoom.
    const auto panelCentre = juce::Point<float> ((float) geometry::panelX (4) + (float) geometry::panelWidth (10) / 2.0f,
                                                 (float) geometry::panelY (1) + 200.0f);
    const auto inPanel = test::pixelAt (image, window.inPeer (view, panelCentre).toInt());
    EXPECT_GT (inPanel.getBlue(), inPanel.getRed() + 25) << inPanel.toDisplayString (true);

    const auto beside = test::pixelAt (image, window.inPeer (view, panelCentre + juce::Point<float> (400.0f, 0.0f)).toInt());
    EXPECT_LT (beside.getBlue(), 40) << beside.toDisplayString (true);
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

int panelCount (EditorWindow& w) { return (int) w.editor().rackView.panels.size(); }

TEST (EditorTest, CtrlZAndCtrlShiftZUndoAndRedo)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();
    auto& rack = window.processor().rack;
    const int before = panelCount (window);

    // The starter patch is where the history starts: nothing to undo.
    window.pump (150);
    EXPECT_FALSE (e.undoButton.isEnabled());
    EXPECT_FALSE (e.redoButton.isEnabled());

    ASSERT_NE (rack.addModuleAnywhere ("noise", 0, 0), 0);
    ASSERT_TRUE (window.pumpUntil ([&] { return e.undoButton.isEnabled() && panelCount (window) == before + 1; }));

    // Z alone is not the editor's.
    EXPECT_FALSE (window.key (juce::KeyPress ('z')));
    EXPECT_EQ (panelCount (window), before + 1);

    EXPECT_TRUE (window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (panelCount (window), before);   // re-synced at once, not at the next tick
    ASSERT_TRUE (window.pumpUntil ([&] { return e.redoButton.isEnabled() && ! e.undoButton.isEnabled(); }));

    EXPECT_TRUE (window.key (juce::KeyPress ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (panelCount (window), before + 1);
    ASSERT_TRUE (window.pumpUntil ([&] { return e.undoButton.isEnabled() && ! e.redoButton.isEnabled(); }));

    // Ctrl+Alt+Z undoes as well.
    EXPECT_TRUE (window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0)));
    EXPECT_EQ (panelCount (window), before);
    window.snapshot ("after-undo");
}

TEST (EditorTest, UndoIsEnabledOnlyByAStepThatChangesThePatch)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();
    auto& rack = window.processor().rack;

    // One entry equal to the patch as it stands is no step.
    rack.checkpoint();
    ASSERT_EQ (rack.undoStack.size(), 1u);
    window.pump (250);
    EXPECT_FALSE (e.undoButton.isEnabled());

    // A parameter moved outside the rack's edits (a macro the host automates) makes the patch
    // differ from that entry too, and moved back, equal again.
    auto& module = *rack.placements.front().module;
    const auto& range = module.spec.params.front().range;
    const float was = module.param (0);
    module.setParam (0, was == range.end ? range.start : range.end);
    EXPECT_TRUE (window.pumpUntil ([&] { return e.undoButton.isEnabled(); }));
    module.setParam (0, was);
    EXPECT_TRUE (window.pumpUntil ([&] { return ! e.undoButton.isEnabled(); }));

    // An edit leaves that entry as the step back.
    rack.addModuleAnywhere ("noise", 0, 0);
    ASSERT_EQ (rack.undoStack.size(), 1u);
    EXPECT_TRUE (window.pumpUntil ([&] { return e.undoButton.isEnabled(); }));

    rack.addModuleAnywhere ("noise", 0, 0);
    ASSERT_EQ (rack.undoStack.size(), 2u);
    window.pump (150);
    EXPECT_TRUE (e.undoButton.isEnabled());

    // The arrow is drawn in the text colour while enabled: its arc crosses straight up from the
    // circle's centre, 0.22 x 30 px above a point 0.25 x 6.6 px below the button's middle.
    const auto arcTop = [&]
    {
        const auto image = window.snapshot ("undo-" + juce::String (e.undoButton.isEnabled() ? "enabled" : "disabled"), &e.undoButton);
        return test::pixelAt (image, { 16, 11 });
    };
    EXPECT_GT (arcTop().getBrightness(), 0.75f);
    rack.clearHistory();
    window.pump (250);
    ASSERT_FALSE (e.undoButton.isEnabled());
    EXPECT_LT (arcTop().getBrightness(), 0.5f);
    rack.addModuleAnywhere ("noise", 0, 0);
    ASSERT_TRUE (window.pumpUntil ([&] { return e.undoButton.isEnabled(); }));

    // Clicking the button undoes. The view adds the new module's panel on its next 30 Hz sync, so
    // count panels only once every module has one.
    const int modules = (int) rack.placements.size();
    ASSERT_TRUE (window.pumpUntil ([&] { return panelCount (window) == modules; }));
    window.click (window.centreOf (e.undoButton));
    EXPECT_TRUE (window.pumpUntil ([&] { return panelCount (window) == modules - 1; }));
}

// ---------------------------------------------------------------------------------------------
// View settings in the processor's state

TEST (EditorTest, ViewSettingsSurviveTheProcessorState)
{
    VOND_REQUIRE_DISPLAY();
    juce::MemoryBlock state;
    {
        EditorWindow window (withView ({ { "zoom", 0.8 }, { "cableOpacity", 0.4 }, { "cableSlack", 1.5 }, { "hoverHelp", false } }));
        window.editor().setSize (1250, 800);   // as the user resizing the window
        window.pump();
        window.processor().getStateInformation (state);
    }

    EditorWindow reopened ([&] (VondrelAudioProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); });
    auto& e = reopened.editor();
    EXPECT_EQ (e.getWidth(), 1250);
    EXPECT_EQ (e.getHeight(), 800);
    EXPECT_FLOAT_EQ (e.zoom, 0.8f);
    EXPECT_FLOAT_EQ (scaleOf (e.rackView), 0.8f);
    EXPECT_FLOAT_EQ (e.rackView.cableOpacity, 0.4f);
    EXPECT_FLOAT_EQ (e.rackView.cableSlack, 1.5f);
    EXPECT_FALSE (e.rackView.hoverHelp);
}

struct StoredView
{
    const char* key;
    juce::var stored;
    // What the editor opens with
    int width, height;
    float opacity, slack, zoom;
};

TEST (EditorTest, DamagedViewSettingsOpenWithinTheLimits)
{
    VOND_REQUIRE_DISPLAY();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const StoredView cases[] = {
        { nullptr, {}, 1400, 860, 0.9f, 1.0f, 0.0f },          // first opening: the defaults
        { "width", 1200, 1400, 860, 0.9f, 1.0f, 0.0f },        // an earlier version's default size
        { "width", 1201, 1201, 860, 0.9f, 1.0f, 0.0f },
        { "width", 100000, 4000, 860, 0.9f, 1.0f, 0.0f },
        { "height", 1.0e12, 1400, 3000, 0.9f, 1.0f, 0.0f },
        { "width", -7, 1, 860, 0.9f, 1.0f, 0.0f },
        { "width", 800, 800, 860, 0.9f, 1.0f, 0.0f },          // below the minimum: as stored
        { "width", nan, 1400, 860, 0.9f, 1.0f, 0.0f },
        { "cableOpacity", 5.0, 1400, 860, 1.0f, 1.0f, 0.0f },
        { "cableOpacity", -1.0, 1400, 860, 0.0f, 1.0f, 0.0f },
        { "cableOpacity", nan, 1400, 860, 0.9f, 1.0f, 0.0f },
        { "cableSlack", 9.0, 1400, 860, 0.9f, 2.0f, 0.0f },
        { "cableSlack", nan, 1400, 860, 0.9f, 1.0f, 0.0f },
        { "zoom", nan, 1400, 860, 0.9f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key == nullptr ? "none" : c.key) + " = " + c.stored.toString());

        // Through a saved state, as the standalone shell restores it.
        juce::MemoryBlock state;
        {
            juce::ScopedJuceInitialiser_GUI init;
            VondrelAudioProcessor source;
            if (c.key != nullptr)
                source.uiState.setProperty (c.key, c.stored, nullptr);
            source.getStateInformation (state);
        }

        EditorWindow window ([&] (VondrelAudioProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); });
        auto& e = window.editor();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_FLOAT_EQ (e.rackView.cableOpacity, c.opacity);
        EXPECT_FLOAT_EQ (e.rackView.cableSlack, c.slack);
        EXPECT_FLOAT_EQ (e.zoom, c.zoom);
        EXPECT_TRUE (e.rackView.hoverHelp);

        // The first layout writes the size it used back.
        EXPECT_EQ ((int) window.processor().uiState["width"], c.width);
        EXPECT_EQ ((int) window.processor().uiState["height"], c.height);
    }
}
} // namespace
} // namespace vond
