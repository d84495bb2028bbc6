// The panel controls in the real editor window, driven through its peer: knob drags, wheel steps
// and resets with their undo steps and host gestures, the knob's menu and macro badge, the
// selector's thirds and menu, toggles and step buttons, a running sequencer's step ring, and the
// coalescing of quick edits of one control into one undo step.

#include "engine/Registry.h"
#include "tests/ui/UiHarness.h"
#include "ui/KnobComponent.h"
#include "ui/RackGeometry.h"
#include "ui/SwitchComponents.h"
#include "ui/Theme.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace vond
{
namespace
{
using test::EditorWindow;

// Row 0 of an empty rack at zoom 1 (window pixels are view pixels): VCO at HP 0, SEQ 16 at 10,
// LFO at 42, VCF at 50, MIDI IN at 60, VCA at 68. VCO's TUNE follows macro index 4.
constexpr int tuneMacro = 4;

void controlsRack (VondrelAudioProcessor& p)
{
    p.loadEmptyRack();
    p.uiState.setProperty ("zoom", 1.0, nullptr);
    auto& rack = p.rack;
    const int vco = rack.addModule ("vco", 0, 0);
    rack.addModule ("seq16", 0, 10);
    rack.addModule ("lfo", 0, 42);
    rack.addModule ("vcf", 0, 50);
    rack.addModule ("midi_in", 0, 60);
    rack.addModule ("vca", 0, 68);
    rack.setMacro (vco, indexOfId (findSpec ("vco")->params, "tune"), tuneMacro);
    rack.clearHistory();
}

struct Rig
{
    Rig() : window (controlsRack) {}

    RackView& view() { return window.editor().rackView; }
    Rack& rack() { return window.processor().rack; }

    ModulePanel& panel (const juce::String& type) { return test::panelOfType (view(), type); }

    template <typename Control = ControlComponent>
    Control& control (const juce::String& type, const juce::String& paramId)
    {
        auto& p = panel (type);
        auto* c = dynamic_cast<Control*> (p.controls[(size_t) indexOfId (p.module->spec.params, paramId)].get());
        if (c == nullptr)
            throw std::runtime_error ("not that kind of control");
        return *c;
    }

    float normalised (const ControlComponent& c) { return c.panel->module->getParamNormalised (c.index); }
    float plain (const ControlComponent& c) { return c.panel->module->paramValues[(size_t) c.index].load(); }
    void setNormalised (ControlComponent& c, float v) { c.panel->module->setParamNormalised (c.index, v); }

    size_t undoSteps()
    {
        const juce::ScopedLock hold (rack().lock);
        return rack().undoStack.size();
    }

    juce::RangedAudioParameter& macro (int index)
    {
        return *window.processor().parameters.getParameter (VondrelAudioProcessor::macroId (index));
    }

    juce::Point<float> at (const juce::Component& c, float x, float y) { return window.inPeer (c, { x, y }); }
    juce::Point<float> centre (const juce::Component& c) { return window.centreOf (c); }

    EditorWindow window;
};

// Counts a host parameter's change gestures: true for a begin, false for an end.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    juce::AudioProcessorParameter& parameter;
    std::vector<bool> gestures;
};

// ---------------------------------------------------------------------------------------------
// Knob

TEST (ControlsTest, KnobDragFollowsThePressPoint)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { const char* name; std::vector<juce::Point<float>> path; bool shift; float expected; };
    const Case cases[] = {
        { "130 px up", { { 0, -130 } }, false, 0.7f },
        { "130 px up with Shift", { { 0, -130 } }, true, 0.2f + 130.0f / 1500.0f },
        { "100 px right", { { 100, 0 } }, false, 0.2f + 30.0f / 260.0f },
        { "left and down subtract", { { -100, 20 } }, false, 0.2f - 50.0f / 260.0f },
        { "400 px up, back to 300: still the end", { { 0, -400 }, { 0, -300 } }, false, 1.0f },
        { "400 px up, back to 130", { { 0, -400 }, { 0, -300 }, { 0, -130 } }, false, 0.7f },
        { "back over the press point", { { 0, -200 }, { 0, 0 } }, false, 0.2f },
    };

    Rig rig;
    auto& tune = rig.control<KnobComponent> ("vco", "tune");
    auto& macro = rig.macro (tuneMacro);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.setNormalised (tune, 0.2f);
        rig.rack().clearHistory();
        GestureLog log (macro);
        const juce::ModifierKeys mods (c.shift ? juce::ModifierKeys::shiftModifier : 0);

        const auto press = rig.centre (tune);
        rig.window.mouseDown (press, mods);
        for (const auto& offset : c.path)
            rig.window.mouseDrag (press + offset, mods);
        EXPECT_TRUE (rig.view().valueBubble.isVisible());   // also outside the knob
        EXPECT_TRUE (tune.inGesture);
        rig.window.mouseUp (press + c.path.back(), mods);

        EXPECT_NEAR (rig.normalised (tune), c.expected, 1.0e-3f);
        EXPECT_FALSE (tune.dragging);
        EXPECT_FALSE (tune.inGesture);
        EXPECT_FALSE (rig.view().valueBubble.isVisible());
        EXPECT_EQ (rig.undoSteps(), 1u);                                       // one step per drag
        EXPECT_EQ (log.gestures, (std::vector<bool> { true, false }));         // one host gesture
        EXPECT_NEAR (macro.getValue(), rig.normalised (tune), 1.0e-6f);        // the macro mirrors it
    }

    // One undo takes the last drag back.
    rig.rack().undo();
    EXPECT_NEAR (rig.normalised (tune), 0.2f, 1.0e-3f);
}

// A module of our own with the three kinds of range the wheel treats differently.
const ModuleSpec& wheelSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = "wheel_test";
        s.title = "WHEEL";
        s.widthHp = 10;
        s.accent = 0xFF3D9DF2;
        s.params = { knob ("choices", "FOUR", { 0.0f, 4.0f, 1.0f }, 0.0f, Unit::plain, KnobSize::medium, 12.0f, 30.0f),
                     knob ("onoff", "ONOFF", { 0.0f, 1.0f, 1.0f }, 0.0f, Unit::plain, KnobSize::medium, 25.0f, 30.0f),
                     knob ("level", "LEVEL", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::medium, 38.0f, 30.0f) };
        return s;
    }();
    return spec;
}

struct WheelModule final : Module
{
    WheelModule() : Module (wheelSpec()) {}
    void process (const ProcessContext&) override {}
};

TEST (ControlsTest, WheelMovesOneStepPerEvent)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& view = rig.view();

    // Its panel in the empty row 1, built as the view builds panels.
    auto module = std::make_shared<WheelModule>();
    module->macroForParam.assign (3, 7);
    auto panel = std::make_unique<ModulePanel> (view, module);
    panel->setBounds (geometry::panelX (0), geometry::panelY (1), geometry::panelWidth (10), geometry::panelHeight);
    for (int i = 0; i < 3; ++i)
    {
        const auto& p = wheelSpec().params[(size_t) i];
        panel->controls.push_back (std::make_unique<KnobComponent> (*panel, i));
        panel->controls.back()->setBounds (juce::roundToInt (p.x * 3.0f - 19.5f), juce::roundToInt (p.y * 3.0f - 19.5f), 39, 39);
        panel->addAndMakeVisible (*panel->controls.back());
    }
    view.addAndMakeVisible (*panel);

    struct Case { int param; float start; float deltaY; float deltaX; float expected; };
    const Case cases[] = {
        { 0, 0.0f, 0.5f, 0.0f, 0.25f },      // 0..4 in steps of 1: one choice
        { 0, 0.25f, 3.0f, 0.0f, 0.5f },      // whatever the event's size
        { 0, 0.5f, -0.1f, 0.0f, 0.25f },
        { 1, 0.0f, 0.2f, 0.0f, 1.0f },       // 0..1 in steps of 1: from end to end
        { 1, 1.0f, -0.2f, 0.0f, 0.0f },
        { 2, 0.5f, 0.23f, 0.0f, 0.51f },     // continuous: 1 %
        { 2, 0.5f, 0.0f, -0.3f, 0.49f },     // sideways counts too
        { 2, 0.5f, 0.00003f, 0.00002f, 0.5f },   // below 0.0001: ignored
    };
    auto& macro = rig.macro (7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.param) + " from " + juce::String (c.start) + " by " + juce::String (c.deltaY + c.deltaX));
        auto& knob = *panel->controls[(size_t) c.param];
        module->setParamNormalised (c.param, c.start);
        rig.rack().clearHistory();
        view.valueBubble.setVisible (false);
        GestureLog log (macro);

        const bool ignored = std::abs (c.deltaX + c.deltaY) < 0.0001f;
        rig.window.wheel (rig.centre (knob), c.deltaY, c.deltaX);
        EXPECT_NEAR (module->getParamNormalised (c.param), c.expected, 1.0e-5f);
        EXPECT_EQ (log.gestures, ignored ? std::vector<bool>() : std::vector<bool> ({ true, false }));
        if (! ignored)
            EXPECT_NEAR (macro.getValue(), c.expected, 1.0e-5f);
    }
    view.removeChildComponent (panel.get());
}

TEST (ControlsTest, DoubleClickResetsAsOneUndoStepInsideThePressGesture)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& tune = rig.control<KnobComponent> ("vco", "tune");
    rig.setNormalised (tune, 0.9f);
    GestureLog log (rig.macro (tuneMacro));

    rig.window.click (rig.centre (tune));
    rig.window.click (rig.centre (tune));   // within the double-click time: a double-click
    rig.window.pump();

    EXPECT_NEAR (rig.normalised (tune), 0.5f, 1.0e-6f);   // TUNE's default, 0 st
    EXPECT_NEAR (rig.macro (tuneMacro).getValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (rig.undoSteps(), 1u);
    // First click: begin, end. Second: begin (press), begin and end (double-click), end (release).
    EXPECT_EQ (log.gestures, (std::vector<bool> { true, false, true, true, false, false }));

    rig.rack().undo();
    EXPECT_NEAR (rig.normalised (tune), 0.9f, 1.0e-6f);
}

TEST (ControlsTest, ValueBubbleShowsWhileHoveringAndTurning)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& view = rig.view();
    auto& res = rig.control<KnobComponent> ("vcf", "res");
    auto& bubble = view.valueBubble;

    rig.window.mouseMove (rig.centre (res));
    ASSERT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.text, "RES  " + res.panel->module->spec.params[(size_t) res.index].format (rig.plain (res)));
    // Centred over the knob, its top 18 px above the knob's.
    const auto knobInView = view.getLocalArea (&res, res.getLocalBounds());
    EXPECT_EQ (bubble.getY(), knobInView.getY() - 18);
    EXPECT_NEAR (bubble.getBounds().getCentreX(), knobInView.getCentreX(), 1);
    EXPECT_EQ (bubble.getHeight(), 17);
    rig.window.snapshot ("bubble", &view);

    rig.window.mouseMove (rig.centre (res) + juce::Point<float> (60.0f, 0.0f));
    EXPECT_FALSE (bubble.isVisible());

    // Dragging out of the knob keeps it; the release hides it.
    rig.window.mouseDown (rig.centre (res));
    rig.window.mouseDrag (rig.centre (res) + juce::Point<float> (0.0f, -80.0f));
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_TRUE (bubble.text.startsWith ("RES  "));
    rig.window.mouseUp (rig.centre (res) + juce::Point<float> (0.0f, -80.0f));
    EXPECT_FALSE (bubble.isVisible());
}

TEST (ControlsTest, KnobMenuResetsFollowsAMacroAndStopsFollowing)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.rack();
    auto& res = rig.control<KnobComponent> ("vcf", "res");
    auto& macro12 = rig.macro (11);
    macro12.setValueNotifyingHost (0.0f);

    // A right-click opens the menu and takes no checkpoint.
    rig.setNormalised (res, 0.9f);
    rig.window.rightClick (rig.centre (res));
    ASSERT_TRUE (test::menuOpens());
    EXPECT_EQ (rig.undoSteps(), 0u);

    // Reset: one undo step.
    ASSERT_TRUE (test::chooseMenuItem (1));
    rig.window.pump();
    EXPECT_NEAR (rig.plain (res), 0.1f, 1.0e-6f);   // RES's default
    EXPECT_EQ (rig.undoSteps(), 1u);
    rack.undo();
    EXPECT_NEAR (rig.normalised (res), 0.9f, 1.0e-6f);

    // Follow Macro 12 from 0.7: the host parameter starts where the knob stands.
    rig.setNormalised (res, 0.7f);
    rig.window.rightClick (rig.centre (res));
    ASSERT_TRUE (test::menuOpens());
    ASSERT_TRUE (test::chooseMenuPath ({ 2, 1, 12 }));   // Follow a macro > Macro 1-16 > Macro 12
    rig.window.pump (100);
    EXPECT_EQ (res.panel->module->macroForParam[(size_t) res.index], 11);
    EXPECT_NEAR (macro12.getValue(), 0.7f, 1.0e-6f);
    EXPECT_EQ (res.lastMacro, 11);

    // Its badge at the lower right of the knob, in the theme's amber.
    const float r = KnobComponent::radiusFor (KnobSize::medium);
    const juce::Point<float> c (res.getWidth() / 2.0f, res.getHeight() / 2.0f);
    const juce::Rectangle<float> badge (std::min (c.x + 0.9f * r - 8.4f, res.getWidth() - 16.8f), c.y + 0.95f * r - 3.75f, 16.8f, 7.5f);
    const auto amberPixels = [&] (const char* name)
    {
        const auto image = rig.window.snapshot (name, &res);
        int count = 0;
        for (int y = (int) badge.getY(); y < (int) badge.getBottom(); ++y)
            for (int x = (int) badge.getX(); x < (int) badge.getRight(); ++x)
                count += test::colourNear (image.getPixelAt (x, y), theme::accent, 40) ? 1 : 0;
        return count;
    };
    EXPECT_GT (amberPixels ("badge"), 10);

    // Stop following: the badge goes at once.
    rig.window.rightClick (rig.centre (res));
    ASSERT_TRUE (test::menuOpens());
    ASSERT_TRUE (test::chooseMenuItem (3));   // Reset, Follow a macro, Stop following Macro 12
    rig.window.pump (100);
    EXPECT_EQ (res.panel->module->macroForParam[(size_t) res.index], -1);
    EXPECT_EQ (amberPixels ("no-badge"), 0);
}

// ---------------------------------------------------------------------------------------------
// Switches

TEST (ControlsTest, SelectorStepsByThirdsWithWrapAroundAndOpensItsMenuInTheMiddle)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& direction = rig.control<SelectorComponent> ("seq16", "direction");   // FWD, REV, PING, RAND
    direction.setSize (60, 18);

    struct Case { float start; int x; float expected; bool menu; };
    const Case cases[] = {
        { 0.0f, 10, 3.0f, false },   // left third: back, wrapping round
        { 0.0f, 50, 1.0f, false },   // right third: forward
        { 0.0f, 20, 1.0f, false },   // exactly w / 3 steps forward
        { 0.0f, 40, 1.0f, false },   // exactly 2w / 3 too
        { 3.0f, 50, 0.0f, false },   // forward from the last choice wraps to the first
        { 0.0f, 30, 0.0f, true },
        { 0.0f, 21, 0.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " at x " + juce::String (c.x));
        direction.panel->module->setParam (direction.index, c.start);
        rig.window.click (rig.at (direction, (float) c.x, 9.0f));
        EXPECT_EQ (test::menuOpens (c.menu ? 2000 : 200), c.menu);
        juce::PopupMenu::dismissAllActiveMenus();
        rig.window.pump();
        EXPECT_EQ (rig.plain (direction), c.expected);
    }

    // A right-click anywhere opens the menu; its items choose by position.
    rig.window.rightClick (rig.at (direction, 10.0f, 9.0f));
    ASSERT_TRUE (test::menuOpens());
    ASSERT_TRUE (test::chooseMenuItem (3));
    rig.window.pump();
    EXPECT_EQ (rig.plain (direction), 2.0f);
    rig.window.snapshot ("selector", direction.panel);
}

TEST (ControlsTest, SelectorMenuListsTheLongerMenuTextsAndTicksTheChoice)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& voices = rig.control<SelectorComponent> ("midi_in", "voices");   // 1 .. 16, LEG
    const auto& p = voices.panel->module->spec.params[(size_t) voices.index];

    rig.window.click (rig.centre (voices));
    ASSERT_TRUE (test::menuOpens());
    const auto lines = test::menuLines();
    ASSERT_EQ ((int) lines.size(), p.choices.size());
    for (int i = 0; i < (int) lines.size(); ++i)
    {
        EXPECT_EQ (lines[(size_t) i].text, p.menuTexts[i]);
        EXPECT_EQ (lines[(size_t) i].ticked, i == juce::roundToInt (rig.plain (voices)));
    }
    EXPECT_EQ (lines.front().text, "1  (mono)");
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST (ControlsTest, WavetableSelectorNamesALoadedFileAndPickingATableDropsIt)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window ([] (VondrelAudioProcessor& p)
                         {
                             p.loadEmptyRack();
                             p.uiState.setProperty ("zoom", 1.0, nullptr);
                             p.rack.addModule ("wavetable", 0, 0);
                         });
    auto& view = window.editor().rackView;
    auto& panel = *view.panels.front();
    auto& table = dynamic_cast<SelectorComponent&> (*panel.controls[(size_t) indexOfId (panel.module->spec.params, "table")]);
    const auto builtIn = panel.module->spec.params[(size_t) table.index].choices;

    // Sixteen frames of sines, dropped on the panel.
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Bells.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, 16 * 2048);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.8f * std::sin (juce::MathConstants<float>::twoPi * (float) (1 + i / 2048) * (float) (i % 2048) / 2048.0f));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    ASSERT_TRUE (window.dropFiles (window.centreOf (panel), { file.getFullPathName() }));
    window.pump (100);
    ASSERT_EQ (panel.module->getDisplayText (table.index), "BELLS");
    window.snapshot ("user-table", &panel);

    // The menu ticks no built-in table; the file is named, disabled and ticked, before the
    // item that loads another.
    window.click (window.centreOf (table));
    ASSERT_TRUE (test::menuOpens());
    const auto lines = test::menuLines();
    ASSERT_EQ ((int) lines.size(), builtIn.size() + 2);
    for (int i = 0; i < builtIn.size(); ++i)
    {
        EXPECT_EQ (lines[(size_t) i].text, builtIn[i]);
        EXPECT_FALSE (lines[(size_t) i].ticked);
    }
    const auto& named = lines[lines.size() - 2];
    EXPECT_EQ (named.text, "BELLS");
    EXPECT_FALSE (named.enabled);
    EXPECT_TRUE (named.ticked);
    EXPECT_EQ (lines.back().text, "Load your own (.wav)...");
    EXPECT_TRUE (lines.back().enabled);

    // Picking a built-in table on the panel drops the file.
    ASSERT_TRUE (test::chooseMenuItem (2));
    window.pump();
    EXPECT_EQ (panel.module->paramValues[(size_t) table.index].load(), 1.0f);
    EXPECT_TRUE (panel.module->getDisplayText (table.index).isEmpty());
}

TEST (ControlsTest, TogglesAndStepButtonsFlipOnAClickAndIgnorePopupClicks)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    ControlComponent* switches[] = { &rig.control<ToggleComponent> ("lfo", "range"),
                                     &rig.control<StepButtonComponent> ("seq16", "gate05") };
    for (auto* s : switches)
    {
        SCOPED_TRACE (s->panel->module->spec.params[(size_t) s->index].id);
        const float start = rig.plain (*s);
        rig.window.rightClick (rig.centre (*s));
        EXPECT_EQ (rig.plain (*s), start);
        EXPECT_FALSE (test::menuOpens (200));
        EXPECT_EQ (rig.undoSteps(), 0u);

        rig.window.click (rig.centre (*s));
        EXPECT_EQ (rig.plain (*s), 1.0f - start);
        EXPECT_EQ (rig.undoSteps(), 1u);
        rig.rack().clearHistory();
    }
}

TEST (ControlsTest, RunningSequencerLightsTheRingOfItsStep)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& processor = rig.window.processor();
    auto& seq = rig.panel ("seq16");
    auto& shown = seq.module->displayValues;

    // A few blocks: the sequencer runs on its own beat counter (no host transport).
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)
        processor.processBlock (buffer, midi);
    ASSERT_GT (shown[StepDisplay::playing].load(), 0.5f);
    const int step = juce::roundToInt (shown[StepDisplay::currentStep].load());
    const auto gate = [&rig] (int s) -> StepButtonComponent&
    { return rig.control<StepButtonComponent> ("seq16", "gate" + juce::String (s + 1).paddedLeft ('0', 2)); };
    ASSERT_TRUE (rig.window.pumpUntil ([&] { return gate (step).playing; }));   // the view's next 30 Hz tick

    // The ring's top edge: white at 242 (on) or 153 (off) over the button body, else faint.
    const auto image = rig.window.snapshot ("running", &seq);
    for (int s = 0; s < 16; ++s)
    {
        auto& button = gate (s);
        SCOPED_TRACE (s);
        EXPECT_EQ (button.playing, s == step);
        const auto ring = test::pixelAt (image, button.getBounds().getPosition() + juce::Point<int> (button.getWidth() / 2, 1));
        EXPECT_EQ (ring.getBrightness() > 0.5f, s == step) << ring.toDisplayString (true);
    }

    // Stopped: no ring, whatever the step.
    shown[StepDisplay::playing].store (0.0f);
    ASSERT_TRUE (rig.window.pumpUntil ([&] { return ! gate (step).playing; }));
    for (auto& control : seq.controls)
        if (auto* button = dynamic_cast<StepButtonComponent*> (control.get()))
            EXPECT_FALSE (button->playing);
}

// ---------------------------------------------------------------------------------------------
// Undo coalescing

struct CoalescingCase
{
    const char* name;
    std::function<void (Rig&)> edits;
    size_t undoSteps;
    std::function<void (Rig&)> afterOneUndo;   // checks the patch after one undo
};

TEST (ControlsTest, QuickEditsOfOneControlCoalesceIntoOneUndoStep)
{
    VOND_REQUIRE_DISPLAY();
    const auto clickSelector = [] (Rig& rig) { rig.window.click (rig.at (rig.control ("seq16", "direction"), 45.0f, 9.0f)); };

    // A loaded machine can run the message loop late. A pause meant to stay inside the 800 ms
    // window that really lasted longer cannot judge the coalescing, so such a case is skipped.
    double longestPause = 0.0;
    const auto pauseThen = [&] (Rig& rig, int milliseconds, const std::function<void()>& edit)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        rig.window.pump (milliseconds);
        edit();
        longestPause = std::max (longestPause, juce::Time::getMillisecondCounterHiRes() - start);
    };

    const CoalescingCase cases[] = {
        { "selector clicks 500 ms apart", [&] (Rig& rig) { clickSelector (rig); pauseThen (rig, 500, [&] { clickSelector (rig); }); }, 1,
          [] (Rig& rig) { EXPECT_EQ (rig.plain (rig.control ("seq16", "direction")), 0.0f); } },
        { "selector clicks 900 ms apart", [&] (Rig& rig) { clickSelector (rig); rig.window.pump (900); clickSelector (rig); }, 2,
          [] (Rig& rig) { EXPECT_EQ (rig.plain (rig.control ("seq16", "direction")), 1.0f); } },
        { "toggles A, B, A", [] (Rig& rig)
          {
              auto& a = rig.control ("lfo", "range");
              auto& b = rig.control ("vcf", "slope");
              rig.window.click (rig.centre (a));
              rig.window.click (rig.centre (b));
              rig.window.click (rig.centre (a));
          }, 3, {} },
        { "a step button every 600 ms for 5 s", [&] (Rig& rig)
          {
              auto& step = rig.control ("seq16", "gate03");
              rig.window.click (rig.centre (step));
              for (int i = 1; i < 9; ++i)
                  pauseThen (rig, 600, [&] { rig.window.click (rig.centre (step)); });
          }, 1, [] (Rig& rig) { EXPECT_EQ (rig.plain (rig.control ("seq16", "gate03")), 1.0f); } },
        { "a knob drag between two selector clicks 600 ms apart", [&] (Rig& rig)
          {
              // The clicks' real distance counts, the drag between them included.
              const auto start = juce::Time::getMillisecondCounterHiRes();
              clickSelector (rig);
              rig.window.pump (150);
              auto& level = rig.control ("vca", "level");
              rig.window.drag (rig.centre (level), rig.centre (level) + juce::Point<float> (0.0f, 100.0f), 4);
              pauseThen (rig, 400, [&] { clickSelector (rig); });
              longestPause = std::max (longestPause, juce::Time::getMillisecondCounterHiRes() - start);
          }, 2, [] (Rig& rig)
          {
              // The second click took no checkpoint: one undo reverts it and the drag together.
              EXPECT_EQ (rig.plain (rig.control ("seq16", "direction")), 1.0f);
              EXPECT_EQ (rig.plain (rig.control ("vca", "level")), 1.0f);
          } },
        { "a toggle clicked again right after Ctrl+Z", [] (Rig& rig)
          {
              // The undo took the first click's step away: the second click records its own, or
              // it could never be undone.
              auto& range = rig.control ("lfo", "range");
              rig.window.click (rig.centre (range));
              EXPECT_TRUE (rig.window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
              rig.window.click (rig.centre (range));
          }, 1, [] (Rig& rig)
          {
              auto& range = rig.control ("lfo", "range");
              EXPECT_EQ (rig.plain (range), range.panel->module->spec.params[(size_t) range.index].defaultValue);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        longestPause = 0.0;
        c.edits (rig);
        if (longestPause > 780.0)
        {
            std::cout << c.name << ": skipped, a pause lasted " << longestPause << " ms\n";
            continue;
        }
        EXPECT_EQ (rig.undoSteps(), c.undoSteps);
        EXPECT_GT (rig.rack().valueEdits.load(), 0);
        rig.rack().undo();
        if (c.afterOneUndo)
            c.afterOneUndo (rig);
    }
}
} // namespace
} // namespace vond
