// The dice of a module panel in the real editor window: what a left click and the menu perform,
// the roll, the host parameters of followed macros, and the undo step of an action.

#include "engine/Registry.h"
#include "tests/ui/UiHarness.h"
#include "ui/DiceComponent.h"
#include "ui/RackGeometry.h"

namespace vond
{
namespace
{
using test::EditorWindow;

// A module of our own that records which action and option it was asked to perform.
const ModuleSpec& recordingSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = "dice_test";
        s.title = "DICE";
        s.widthHp = 10;
        s.accent = 0xFF3D9DF2;
        s.params = { knob ("level", "LEVEL", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::medium, 25.0f, 60.0f) };
        s.actions = { { "a", "FIRST", 15.0f, 25.0f, { "one", "two", "three", "four" } },
                      { "b", "SECOND", 35.0f, 25.0f, { "only" } } };
        return s;
    }();
    return spec;
}

struct RecordingModule final : Module
{
    RecordingModule() : Module (recordingSpec()) {}
    void process (const ProcessContext&) override {}
    void runAction (int action, int option, juce::Random&) override { calls.push_back ({ action, option }); }

    std::vector<std::pair<int, int>> calls;
};

struct Rig
{
    Rig()
        : window ([] (VondrelAudioProcessor& p)
                  {
                      p.loadEmptyRack();
                      p.uiState.setProperty ("zoom", 1.0, nullptr);
                      p.rack.addModule ("seq16", 0, 0);
                      p.rack.clearHistory();
                  })
    {
    }

    RackView& view() { return window.editor().rackView; }
    Rack& rack() { return window.processor().rack; }
    ModulePanel& seq() { return *view().panels.front(); }

    // The recording module's panel in the empty row 1, its dice placed as the view places them.
    ModulePanel& recordingPanel()
    {
        auto panel = std::make_unique<ModulePanel> (view(), recorder);
        panel->setBounds (geometry::panelX (0), geometry::panelY (1), geometry::panelWidth (10), geometry::panelHeight);
        for (int a = 0; a < 2; ++a)
        {
            const auto& action = recordingSpec().actions[(size_t) a];
            panel->dice.push_back (std::make_unique<DiceComponent> (*panel, a));
            panel->dice.back()->setBounds (juce::roundToInt (action.x * 3.0f) - 12, juce::roundToInt (action.y * 3.0f) - 12, 24, 24);
            panel->addAndMakeVisible (*panel->dice.back());
        }
        view().addAndMakeVisible (*panel);
        extra = std::move (panel);
        return *extra;
    }

    juce::RangedAudioParameter& macro (int index)
    {
        return *window.processor().parameters.getParameter (VondrelAudioProcessor::macroId (index));
    }

    ~Rig()
    {
        if (extra != nullptr)
            view().removeChildComponent (extra.get());
    }

    EditorWindow window;
    std::shared_ptr<RecordingModule> recorder = std::make_shared<RecordingModule>();
    std::unique_ptr<ModulePanel> extra;
};

TEST (DiceTest, LeftClickPerformsTheFirstOptionOnceAndRollsEightFrames)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& panel = rig.recordingPanel();
    auto& first = *panel.dice[0];
    EXPECT_EQ (first.face, 5);
    EXPECT_EQ (panel.dice[1]->face, 3);
    EXPECT_FLOAT_EQ (first.angle, -0.12f);
    rig.window.snapshot ("at-rest", &panel);

    const int edits = rig.rack().valueEdits.load();
    rig.window.click (rig.window.centreOf (first));
    EXPECT_EQ (rig.recorder->calls, (std::vector<std::pair<int, int>> { { 0, 0 } }));
    EXPECT_EQ (rig.rack().valueEdits.load(), edits + 1);
    EXPECT_EQ (first.framesLeft, 8);

    // 25 ms a frame: still rolling a little later, then at rest on its eighth face.
    std::vector<int> seen { first.framesLeft };
    ASSERT_TRUE (rig.window.pumpUntil ([&]
    {
        if (first.framesLeft != seen.back())
            seen.push_back (first.framesLeft);
        return first.framesLeft == 0;
    }));
    EXPECT_GE (seen.size(), 3u);   // frames came one at a time, not all at once
    const int face = first.face;
    const float angle = first.angle;
    EXPECT_GE (face, 1);
    EXPECT_LE (face, 6);
    EXPECT_LE (std::abs (angle), 0.3f);
    rig.window.pump (200);
    EXPECT_EQ (first.face, face);   // the timer has stopped
    EXPECT_EQ (first.angle, angle);
    EXPECT_EQ (rig.recorder->calls.size(), 1u);
}

TEST (DiceTest, MenuItemsPerformTheirOptionAndDismissingDoesNothing)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;

    // The sequencer's NOTES die: a header and its four options.
    rig.window.rightClick (rig.window.centreOf (*rig.seq().dice[0]));
    ASSERT_TRUE (test::menuOpens());
    const auto lines = test::menuLines();
    ASSERT_EQ (lines.size(), 5u);
    EXPECT_EQ (lines[0].text, "SEQ 16  NOTES DICE");
    EXPECT_FALSE (lines[0].enabled);
    const auto& options = rig.seq().module->spec.actions[0].options;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (lines[(size_t) i + 1].text, options[i]);
    juce::PopupMenu::dismissAllActiveMenus();
    rig.window.pump();

    auto& panel = rig.recordingPanel();
    auto& first = *panel.dice[0];

    // Dismissed: nothing performed, no roll.
    rig.window.rightClick (rig.window.centreOf (first));
    ASSERT_TRUE (test::menuOpens());
    EXPECT_TRUE (rig.recorder->calls.empty());   // not before the choice either
    test::pressKeyIn (*test::findPopupMenu(), juce::KeyPress (juce::KeyPress::escapeKey));
    rig.window.pump (100);
    EXPECT_TRUE (rig.recorder->calls.empty());
    EXPECT_EQ (first.framesLeft, 0);

    // Item 3 is option 2; the second die's only item is its option 0.
    rig.window.rightClick (rig.window.centreOf (first));
    ASSERT_TRUE (test::menuOpens());
    ASSERT_TRUE (test::chooseMenuItem (3));
    rig.window.pump();
    EXPECT_EQ (rig.recorder->calls, (std::vector<std::pair<int, int>> { { 0, 2 } }));
    EXPECT_GT (first.framesLeft, 0);

    rig.window.rightClick (rig.window.centreOf (*panel.dice[1]));
    ASSERT_TRUE (test::menuOpens());
    ASSERT_TRUE (test::chooseMenuItem (1));
    rig.window.pump();
    EXPECT_EQ (rig.recorder->calls.back(), std::make_pair (1, 0));
}

TEST (DiceTest, ActionMovesFollowedMacrosAndIsOneUndoStep)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.rack();
    auto& seq = *rig.seq().module;
    const auto& params = seq.spec.params;

    // Every step off; step 3's gate follows macro 5, step 4's none.
    for (int s = 1; s <= 16; ++s)
        seq.setParam (indexOfId (params, "gate" + juce::String (s).paddedLeft ('0', 2)), 0.0f);
    const int gate3 = indexOfId (params, "gate03");
    rack.setMacro (seq.id, gate3, 4);
    rig.macro (4).setValueNotifyingHost (0.0f);
    rig.macro (5).setValueNotifyingHost (0.25f);
    rack.clearHistory();
    std::vector<float> before;
    for (size_t i = 0; i < params.size(); ++i)
        before.push_back (seq.paramValues[i].load());

    // STEPS die, "All steps on".
    rig.window.rightClick (rig.window.centreOf (*rig.seq().dice[1]));
    ASSERT_TRUE (test::menuOpens());
    ASSERT_TRUE (test::chooseMenuItem (5));
    rig.window.pump();
    EXPECT_EQ (seq.paramValues[(size_t) gate3].load(), 1.0f);
    EXPECT_FLOAT_EQ (rig.macro (4).getValue(), 1.0f);   // the host's macro 5 follows
    EXPECT_FLOAT_EQ (rig.macro (5).getValue(), 0.25f);  // one no parameter follows stays

    // The NOTES die on top, then one undo each.
    rig.window.click (rig.window.centreOf (*rig.seq().dice[0]));
    EXPECT_EQ (rack.undoStack.size(), 2u);
    rack.undo();
    rack.undo();
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ (seq.paramValues[i].load(), before[i]) << params[i].id;
    EXPECT_EQ (rack.editDepth, 0);
}
} // namespace
} // namespace vond
