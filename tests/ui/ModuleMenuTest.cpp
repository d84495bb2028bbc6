// A module's context menu in the real editor window (a right-click on its panel): its items,
// removing a module with its cables, duplicating it, resetting its controls with the macros
// following, and loading a file through the chooser, by a drop and through the selector, with
// the failures the user is told about.

#include "engine/Registry.h"
#include "modules/tables/WavetableFile.h"
#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"
#include "ui/SwitchComponents.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace vond
{
namespace
{
using test::EditorWindow;

// Row 0: VCO at HP 0, LFO at 20, VCF at 40; row 1: the wavetable oscillator at 0, SEQ 16 at 30.
struct Rig
{
    // The setup callback empties the rack, fixes the zoom at 1 so panel points such as the
    // right-click spot land where the tests expect, places the five modules, and clears the
    // history so that every test starts counting undo steps from zero.
    Rig()
        : window ([] (VondrelAudioProcessor& p)
                  {
                      p.loadEmptyRack();
                      p.uiState.setProperty ("zoom", 1.0, nullptr);
                      p.rack.addModule ("vco", 0, 0);
                      p.rack.addModule ("lfo", 0, 20);
                      p.rack.addModule ("vcf", 0, 40);
                      p.rack.addModule ("wavetable", 1, 0);
                      p.rack.addModule ("seq16", 1, 30);
                      p.rack.clearHistory();
                  })
    {
    }

    RackView& view() { return window.editor().rackView; }
    Rack& rack() { return window.processor().rack; }

    ModulePanel& panel (const juce::String& type) { return test::panelOfType (view(), type); }

    // A right-click on the panel's face, clear of its controls, and the n-th item of its menu.
    bool openMenu (const juce::String& type)
    {
        window.rightClick (window.inPeer (panel (type), { 3.0f, 200.0f }));
        // True only when a popup menu appeared; choose() picks an item only then.
        return test::menuOpens();
    }
    // Item numbers follow the menu's lines with the disabled header as 0. For the VCO, 2 is
    // Duplicate, 3 Reset all knobs and 4 Remove VCO; for the wavetable oscillator, 2 is the load
    // item.
    bool choose (const juce::String& type, int item) { return openMenu (type) && test::chooseMenuItem (item); }

    size_t undoSteps()
    {
        // Reads the stack under the rack's lock, the same lock the Duplicate test holds while it
        // reads placements.
        const juce::ScopedLock hold (rack().lock);
        return rack().undoStack.size();
    }

    // Gives back an empty string when no alert shows up. Otherwise it reads the alert's text
    // before Return closes it, then pumps once so the closing is handled.
    juce::String answerAlert()
    {
        if (! window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }))
            return {};
        auto& alert = *test::findAlertWindow();
        const auto text = test::alertText (alert);
        test::pressKeyIn (alert, juce::KeyPress (juce::KeyPress::returnKey));
        window.pump();
        return text;
    }

    EditorWindow window;
};

// The test files live in the user's home folder. The chooser tests type only bare names such as
// BELLS.WAV.
juce::File homeFile (const juce::String& name) { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name); }

// Writes a 48 kHz mono 16-bit WAV of four 2048-sample frames at amplitude 0.7. Frame k holds k + 1
// sine cycles. For example, sample 3000 is in frame 1, so its phase is 2 cycles times 952/2048.
// The writer owns the file stream and completes the file when it is destroyed as the function
// returns.
juce::File writeTable (const juce::String& name)
{
    const auto file = homeFile (name);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, 4 * 2048);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.7f * std::sin (juce::MathConstants<float>::twoPi * (float) (1 + i / 2048) * (float) (i % 2048) / 2048.0f));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// The open file chooser's dialog, its browser and its "Open" button.
juce::FileChooserDialogBox* findChooser()
{
    // Walks the desktop from the newest component down and returns the first visible chooser
    // dialog, or null when none is open.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

// Searches depth-first, checking each child before that child's own children. An empty match
// accepts the first child of the type.
template <typename Child>
Child* findChild (juce::Component& parent, const std::function<bool (Child&)>& match = {})
{
    for (auto* c : parent.getChildren())
    {
        if (auto* child = dynamic_cast<Child*> (c); child != nullptr && (! match || match (*child)))
            return child;
        if (auto* deeper = findChild<Child> (*c, match))
            return deeper;
    }
    return nullptr;
}

// Types a file name into the open chooser and presses its Open button.
bool pickInChooser (EditorWindow& window, const juce::String& name)
{
    // The chooser opens asynchronously after the menu choice, so this waits for it first.
    if (! window.pumpUntil ([] { return findChooser() != nullptr; }))
        return false;
    auto& box = *findChooser();
    auto* browser = findChild<juce::FileBrowserComponent> (box);
    auto* open = findChild<juce::TextButton> (box, [] (juce::TextButton& b) { return b.getButtonText() == "Open"; });
    if (browser == nullptr || open == nullptr)
        return false;
    // The name goes straight into the browser, followed by one pump of the message loop before
    // Open is clicked.
    browser->setFileName (name);
    window.pump();
    open->triggerClick();
    // Succeeds only once the dialog has left the desktop.
    return window.pumpUntil ([] { return findChooser() == nullptr; });
}

TEST (ModuleMenuTest, MenuOffersLoadingOnlyForModulesThatLoadFiles)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    struct Case { const char* type; std::vector<juce::String> items; };
    const Case cases[] = {
        { "vco", { "What does this module do?", "Duplicate", "Reset all knobs", "Remove VCO" } },
        { "wavetable", { "What does this module do?", "Load a wavetable (.wav)...", "Duplicate", "Reset all knobs", "Remove " } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto& spec = rig.panel (c.type).module->spec;
        ASSERT_TRUE (rig.openMenu (c.type));
        const auto lines = test::menuLines();
        // The extra line is the disabled header that heads the menu.
        ASSERT_EQ (lines.size(), c.items.size() + 1);
        // The header is the module's title and subtitle joined by two spaces.
        EXPECT_EQ (lines[0].text, spec.title + "  " + spec.subtitle);
        EXPECT_FALSE (lines[0].enabled);
        for (size_t i = 0; i < c.items.size(); ++i)
        {
            EXPECT_TRUE (lines[i + 1].text.startsWith (c.items[i])) << lines[i + 1].text;
            EXPECT_TRUE (lines[i + 1].enabled);
        }
        // The wavetable case checks only the prefix "Remove ", so this line checks the full name
        // for both modules.
        EXPECT_EQ (lines.back().text, "Remove " + spec.title);
        juce::PopupMenu::dismissAllActiveMenus();
        rig.window.pump();
    }
    EXPECT_EQ (rig.view().dragPanel, nullptr);   // a right-click starts no move
    // Both menus were dismissed without a choice, so nothing was recorded.
    EXPECT_EQ (rig.undoSteps(), 0u);
}

TEST (ModuleMenuTest, RemovingAModuleTakesItsCablesAndOneUndoBringsAllBack)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.rack();
    const int vco = rig.panel ("vco").module->id, lfo = rig.panel ("lfo").module->id, vcf = rig.panel ("vcf").module->id;
    // These are four cables, three of them touching the VCO. Only LFO to VCF has no VCO end, which
    // is why one cable is expected after the removal.
    rack.connect (vco, 0, vcf, 0, 0);
    rack.connect (lfo, 0, vco, 0, 1);
    rack.connect (vco, 1, vcf, 1, 2);
    rack.connect (lfo, 1, vcf, 2, 3);
    // Clearing the history keeps the connections from counting, so the removal alone must make the
    // single undo step.
    rack.clearHistory();

    ASSERT_TRUE (rig.choose ("vco", 4));   // Remove VCO
    rig.window.pump();
    EXPECT_EQ (rack.findPlacement (vco), nullptr);
    EXPECT_EQ (rack.cables.size(), 1u);   // LFO to VCF stays
    EXPECT_EQ (test::panelOf (rig.view(), vco), nullptr);
    EXPECT_EQ (rig.undoSteps(), 1u);

    // The undo runs on the rack directly, not through the editor. The view is synced by hand
    // before its panels are checked.
    rack.undo();
    rig.view().syncWithRack (true);
    EXPECT_NE (rack.findPlacement (vco), nullptr);
    EXPECT_EQ (rack.cables.size(), 4u);
    EXPECT_NE (test::panelOf (rig.view(), vco), nullptr);
}

TEST (ModuleMenuTest, DuplicateGoesNextToTheOriginalWithItsValuesOrTellsTheRackIsFull)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.rack();
    auto& lfo = *rig.panel ("lfo").module;
    const int rate = indexOfId (lfo.spec.params, "rate");
    // The rate is set to 7.5 and linked to macro 3, so the copy can show that it takes the value
    // but not the link.
    lfo.setParam (rate, 7.5f);
    rack.setMacro (lfo.id, rate, 3);
    rack.clearHistory();

    ASSERT_TRUE (rig.choose ("lfo", 2));   // Duplicate
    rig.window.pump();
    // The lock stays held to the end of the test. The later rack calls and menu handling run on
    // this same thread, and JUCE's CriticalSection is re-entrant.
    const juce::ScopedLock hold (rack.lock);
    ASSERT_EQ (rack.placements.size(), 6u);
    const auto& copy = rack.placements.back();
    EXPECT_EQ (copy.row, 0);
    // The copy sits directly right of the LFO: HP 20 plus the LFO's width.
    EXPECT_EQ (copy.hp, 20 + lfo.spec.widthHp);
    for (size_t i = 0; i < lfo.spec.params.size(); ++i)
        EXPECT_EQ (copy.module->paramValues[i].load(), lfo.paramValues[i].load()) << lfo.spec.params[i].id;
    EXPECT_EQ (copy.module->macroForParam[(size_t) rate], -1);   // macro links are not copied
    EXPECT_EQ (rig.undoSteps(), 1u);
    EXPECT_NE (test::panelOf (rig.view(), copy.module->id), nullptr);

    // No room anywhere: the rack stays as it is.
    ASSERT_TRUE (rack.setRackSize (2, 64));
    // Fills both rows with LFOs until the call returns 0, which the loop treats as no room left.
    while (rack.addModuleAnywhere ("lfo", 0, 0) != 0) {}
    rig.view().syncWithRack (true);
    const auto count = rack.placements.size();
    // Item 2 is Duplicate for the VCO.
    ASSERT_TRUE (rig.choose ("vco", 2));
    EXPECT_EQ (rig.answerAlert(), "The rack is full. There's no room for another VCO. Make the rack bigger in the RACK menu.");
    EXPECT_EQ (rack.placements.size(), count);
}

TEST (ModuleMenuTest, ResetAllKnobsIsOneUndoStepAndMovesTheFollowedMacros)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.rack();
    auto& seq = *rig.panel ("seq16").module;
    const auto& params = seq.spec.params;
    for (size_t i = 0; i < params.size(); ++i)
        seq.setParamNormalised ((int) i, i % 2 == 0 ? 0.9f : 0.1f);
    const int step5 = indexOfId (params, "step05");
    rack.setMacro (seq.id, step5, 4);
    // Macro 4 is set to step 5's current normalised value, so the macro and the knob agree before
    // the reset.
    auto& macro5 = *rig.window.processor().parameters.getParameter (VondrelAudioProcessor::macroId (4));
    macro5.setValueNotifyingHost (seq.getParamNormalised (step5));
    rack.clearHistory();
    std::vector<float> before;
    for (size_t i = 0; i < params.size(); ++i)
        before.push_back (seq.paramValues[i].load());
    // The reset must add exactly one value edit to this counter.
    const int edits = rack.valueEdits.load();

    ASSERT_TRUE (rig.choose ("seq16", 3));   // Reset all knobs
    rig.window.pump();
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ (seq.paramValues[i].load(), params[i].defaultValue) << params[i].id;
    EXPECT_EQ (seq.macroForParam[(size_t) step5], 4);   // the link stays
    // The macro moved along with its knob to the default.
    EXPECT_FLOAT_EQ (macro5.getValue(), seq.getParamNormalised (step5));
    EXPECT_EQ (rack.valueEdits.load(), edits + 1);
    EXPECT_EQ (rig.undoSteps(), 1u);

    // The reset survives the processor's next block, which pushes macros into their parameters.
    auto& processor = rig.window.processor();
    // One processed block pushes the macros into their parameters. If macro 4 had kept its old
    // value, step 5 would lose its default here.
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (seq.paramValues[(size_t) step5].load(), params[(size_t) step5].defaultValue);

    // One undo step brings back every step's earlier value.
    rack.undo();
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ (seq.paramValues[i].load(), before[i]) << params[i].id;
}

TEST (ModuleMenuTest, ChooserDropAndSelectorLoadTheSameWayAsOneUndoStep)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.rack();
    auto& panel = rig.panel ("wavetable");
    auto& osc = *panel.module;
    const int table = indexOfId (osc.spec.params, "table");
    // The upper-case extension checks that the chooser's filter accepts .WAV as well as .wav.
    const auto file = writeTable ("BELLS.WAV");   // an upper-case extension

    // Each way of loading must show the file's name without its extension as one undo step. The
    // undo must clear it again, and the cleared history lets the next way start from zero.
    const auto expectLoaded = [&] (const char* how)
    {
        SCOPED_TRACE (how);
        EXPECT_EQ (osc.getDisplayText (table), "BELLS");
        EXPECT_EQ (rig.undoSteps(), 1u);
        rack.undo();
        EXPECT_TRUE (osc.getDisplayText (table).isEmpty());
        rack.clearHistory();
    };

    // Through the module menu's chooser, which lists the file.
    ASSERT_TRUE (rig.choose ("wavetable", 2));   // Load a wavetable (.wav)...
    ASSERT_TRUE (rig.window.pumpUntil ([] { return findChooser() != nullptr; }));
    auto* browser = findChild<juce::FileBrowserComponent> (*findChooser());
    ASSERT_NE (browser, nullptr);
    // The filter takes WAV and AIFF and refuses MP3.
    EXPECT_TRUE (browser->isFileSuitable (file));
    EXPECT_TRUE (browser->isFileSuitable (homeFile ("take.aiff")));
    EXPECT_FALSE (browser->isFileSuitable (homeFile ("song.mp3")));
    ASSERT_TRUE (pickInChooser (rig.window, "BELLS.WAV"));
    expectLoaded ("chooser");

    // Dropped on the panel.
    ASSERT_TRUE (rig.window.dropFiles (rig.window.centreOf (panel), { file.getFullPathName() }));
    rig.window.pump (100);
    expectLoaded ("drop");

    // The selector's last item.
    auto& selector = *panel.controls[(size_t) table];
    rig.window.click (rig.window.centreOf (selector));
    ASSERT_TRUE (test::menuOpens());
    const auto lines = test::menuLines();
    EXPECT_EQ (lines.back().text, "Load your own (.wav)...");
    // The index is the menu's line count, aiming at the last line checked just above.
    ASSERT_TRUE (test::chooseMenuItem ((int) lines.size()));
    ASSERT_TRUE (pickInChooser (rig.window, "BELLS.WAV"));
    expectLoaded ("selector");
}

TEST (ModuleMenuTest, FilesThatDoNotLoadAreReportedAndChangeNothing)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& panel = rig.panel ("wavetable");
    const int table = indexOfId (panel.module->spec.params, "table");
    const auto broken = homeFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not audio"));
    const auto pipe = homeFile ("pipe.wav");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);   // reading it would block

    // An edit taken back, which the failed loads leave to redo.
    auto& rack = rig.rack();
    const auto modules = rack.placements.size();
    ASSERT_GE (rack.addModule ("lfo", 2, 0), 0);
    rack.undo();
    const auto undoSteps = rig.undoSteps();
    ASSERT_EQ (rack.redoStack.size(), 1u);

    // The module's own explanation, through the chooser.
    ASSERT_TRUE (rig.choose ("wavetable", 2));
    ASSERT_TRUE (pickInChooser (rig.window, "broken.wav"));
    // The alert joins the file name with the module's own reason for the failure.
    EXPECT_EQ (rig.answerAlert(), juce::String ("Couldn't load broken.wav. ") + wavetableFile::unreadable);

    // A FIFO dropped on the panel is refused without being opened.
    ASSERT_TRUE (rig.window.dropFiles (rig.window.centreOf (panel), { pipe.getFullPathName() }));
    EXPECT_TRUE (rig.answerAlert().startsWith ("Couldn't load pipe.wav"));
    EXPECT_TRUE (panel.module->getDisplayText (table).isEmpty());
    // Neither failure counted as a value edit.
    EXPECT_EQ (rack.valueEdits.load(), 0);

    EXPECT_EQ (rig.undoSteps(), undoSteps);
    ASSERT_EQ (rack.redoStack.size(), 1u);
    // The redo still works after the failures and brings the LFO back.
    rack.redo();
    EXPECT_EQ (rack.placements.size(), modules + 1);
}
} // namespace
} // namespace vond
