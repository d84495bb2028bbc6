// The header's ZOOM, CABLES and PANIC buttons in a real window: their menus opened with a click,
// read as the user reads them and chosen with keys.

#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

namespace vond
{
namespace
{
using test::EditorWindow;

// Chooses the n-th enabled item of the open menu and waits for it to close.
bool choose (EditorWindow& window, int n)
{
    // The wait runs only if the key choice succeeded, so the checks that follow see state after
    // the menu has closed.
    return test::chooseMenuItem (n) && window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });
}

// Keeps each line's text in menu order, title included, so a whole menu compares with one
// StringArray.
juce::StringArray texts (const std::vector<test::MenuLine>& lines)
{
    juce::StringArray result;
    for (const auto& line : lines)
        result.add (line.text);
    return result;
}

// The x scale of the component's transform, which equals its zoom while the transform only scales.
float scaleOf (const juce::Component& c) { return c.getTransform().mat00; }

// ---------------------------------------------------------------------------------------------
// ZOOM

TEST (HeaderMenusTest, ZoomMenuTicksTheStoredZoom)
{
    VOND_REQUIRE_DISPLAY();
    // 0.7 falls between the 65 % and 80 % items, so the menu ticks nothing for it.
    const struct
    {
        double stored;
        const char* ticked;   // "" for none
    } cases[] = {
        { 0.0, "Fit the width of the window" },
        { 0.65, "65 %" },
        { 1.25, "125 %" },
        { 0.7, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // A fresh window per case, with the stored zoom written into the processor's uiState by
        // the setup callback.
        EditorWindow window ([&] (VondrelAudioProcessor& p) { p.uiState.setProperty ("zoom", c.stored, nullptr); });
        ASSERT_TRUE (window.openMenu (window.editor().zoomButton));
        EXPECT_EQ (texts (test::menuLines()),
                   juce::StringArray ("ZOOM", "Fit the width of the window", "50 %", "65 %", "80 %", "100 %", "125 %"));
        // Joining with "|" lets one string express several ticks or none.
        EXPECT_EQ (test::tickedLines().joinIntoString ("|"), c.ticked);
    }
}

TEST (HeaderMenusTest, ZoomChoiceIsStoredAndRescalesTheRack)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();

    ASSERT_TRUE (window.openMenu (e.zoomButton));
    // Enabled items are counted from 1 without the ZOOM title: Fit, 50 %, 65 %, 80 %.
    ASSERT_TRUE (choose (window, 4));   // 80 %
    EXPECT_FLOAT_EQ (e.zoom, 0.8f);
    EXPECT_FLOAT_EQ ((float) (double) window.processor().uiState["zoom"], 0.8f);
    EXPECT_FLOAT_EQ (scaleOf (e.rackView), 0.8f);
    EXPECT_EQ (e.rackHolder.getWidth(), 1077);   // ceil (1346 x 0.8)
    EXPECT_TRUE (e.viewport.isHorizontalScrollBarShown());
    window.snapshot ("zoom-80");

    ASSERT_TRUE (window.openMenu (e.zoomButton));
    EXPECT_EQ (test::tickedLines(), juce::StringArray ("80 %"));
    ASSERT_TRUE (choose (window, 1));   // fit the width
    EXPECT_EQ (e.zoom, 0.0f);
    EXPECT_EQ ((double) window.processor().uiState["zoom"], 0.0);
    // Fitting scales the 1346 px rack to 1388 px, about 1.0312; the tolerance absorbs float
    // rounding.
    EXPECT_NEAR (scaleOf (e.rackView), 1388.0f / 1346.0f, 1.0e-4f);
    EXPECT_FALSE (e.viewport.isHorizontalScrollBarShown());
}

TEST (HeaderMenusTest, DismissedMenuChangesNothing)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();

    ASSERT_TRUE (window.openMenu (e.zoomButton));
    // Escape dismisses the menu without choosing any item.
    test::pressKeyIn (*test::findPopupMenu(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (window.pumpUntil ([] { return test::findPopupMenu() == nullptr; }));
    EXPECT_EQ (e.zoom, 0.0f);
    // Dismissal writes no zoom property at all, not even the default 0.
    EXPECT_FALSE (window.processor().uiState.hasProperty ("zoom"));
}

// ---------------------------------------------------------------------------------------------
// CABLES

TEST (HeaderMenusTest, CablesMenuTicksAndStoresOpacityAndSlack)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& e = window.editor();
    auto& ui = window.processor().uiState;

    // Opacity 0.9 is none of the five; slack 1.0 is "Hanging".
    ASSERT_TRUE (window.openMenu (e.cablesButton));
    EXPECT_EQ (texts (test::menuLines()),
               juce::StringArray ("CABLES", "Opacity 100 %", "Opacity 85 %", "Opacity 70 %", "Opacity 50 %", "Opacity 30 %",
                                  "Tight", "Hanging", "Loose", "Unplug every cable"));
    EXPECT_EQ (test::tickedLines(), juce::StringArray ("Hanging"));
    // The CABLES title is not counted: Opacity 100 %, 85 %, 70 %, 50 %.
    ASSERT_TRUE (choose (window, 4));   // opacity 50 %
    EXPECT_FLOAT_EQ (e.rackView.cableOpacity, 0.5f);
    EXPECT_FLOAT_EQ ((float) (double) ui["cableOpacity"], 0.5f);

    ASSERT_TRUE (window.openMenu (e.cablesButton));
    // After the five opacity items, item 6 is Tight.
    ASSERT_TRUE (choose (window, 6));   // tight
    EXPECT_FLOAT_EQ (e.rackView.cableSlack, 0.4f);
    EXPECT_FLOAT_EQ ((float) (double) ui["cableSlack"], 0.4f);

    ASSERT_TRUE (window.openMenu (e.cablesButton));
    EXPECT_EQ (test::tickedLines(), juce::StringArray ("Opacity 50 %", "Tight"));
    // Item 8 is Loose; the unchanged opacity afterwards shows the two settings are stored apart.
    ASSERT_TRUE (choose (window, 8));   // loose
    EXPECT_FLOAT_EQ (e.rackView.cableSlack, 1.7f);
    EXPECT_FLOAT_EQ (e.rackView.cableOpacity, 0.5f);
}

TEST (HeaderMenusTest, UnplugEveryCableTakesOneUndoStepPerCable)
{
    VOND_REQUIRE_DISPLAY();
    std::vector<Cable> patched;
    EditorWindow window ([&] (VondrelAudioProcessor& p)
                         {
                             p.loadEmptyRack();
                             const int vco = p.rack.addModuleAnywhere ("vco", 0, 0);
                             const int vcf = p.rack.addModuleAnywhere ("vcf", 0, 0);
                             const int vca = p.rack.addModuleAnywhere ("vca", 0, 0);
                             const int out = p.rack.addModuleAnywhere ("output", 0, 0);
                             p.rack.connect (vco, 0, vcf, 0, 0);
                             p.rack.connect (vcf, 0, vca, 0, 1);
                             p.rack.connect (vca, 0, out, 0, 2);
                             // A copy of the cables in the order connect added them, the order the
                             // undo steps are checked against.
                             patched = p.rack.cables;
                         });
    auto& e = window.editor();
    auto& rack = window.processor().rack;
    ASSERT_EQ (patched.size(), 3u);

    // Copied while holding rack.lock, so each check reads one consistent list.
    const auto cablesNow = [&]
    {
        const juce::ScopedLock hold (rack.lock);
        return rack.cables;
    };
    const auto same = [] (const std::vector<Cable>& a, const std::vector<Cable>& b)
    {
        // Sizes are compared first, so std::equal never reads past the end of b.
        return a.size() == b.size()
               && std::equal (a.begin(), a.end(), b.begin(), [] (const Cable& x, const Cable& y)
                              { return x.fromModule == y.fromModule && x.fromPort == y.fromPort && x.toModule == y.toModule
                                       && x.toPort == y.toPort && x.colour == y.colour; });
    };

    ASSERT_TRUE (window.openMenu (e.cablesButton));
    // Item 9, after five opacities and three slacks, is "Unplug every cable".
    ASSERT_TRUE (choose (window, 9));
    EXPECT_TRUE (cablesNow().empty());

    // Three undo steps bring them back one at a time, the first cable of the patch first.
    for (size_t restored = 1; restored <= patched.size(); ++restored)
    {
        SCOPED_TRACE (restored);
        // Command-Z undoes one step; after pass n the rack should hold exactly the first n patched
        // cables.
        EXPECT_TRUE (window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_TRUE (same (cablesNow(), std::vector<Cable> (patched.begin(), patched.begin() + (long) restored)));
    }

    // Without cables the item removes nothing and still brings the view in step.
    window.processor().loadEmptyRack();
    ASSERT_TRUE (window.openMenu (e.cablesButton));
    ASSERT_TRUE (choose (window, 9));
    EXPECT_TRUE (cablesNow().empty());
    EXPECT_TRUE (e.rackView.panels.empty());
}

// ---------------------------------------------------------------------------------------------
// PANIC

TEST (HeaderMenusTest, PanicSendsNoteOffsForHeldNotesAndReleasesVoices)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    auto& p = window.processor();
    // The engine is prepared at 48 kHz with 256-sample blocks to match the buffers play passes to
    // processBlock.
    p.prepareToPlay (48000.0, 256);

    // Runs one block with the given MIDI; the number of MIDI events the engine saw in it.
    const auto play = [&p] (juce::MidiBuffer midi)
    {
        const auto before = p.midiEventsReceived.load();
        juce::AudioBuffer<float> audio (2, 256);
        p.processBlock (audio, midi);
        // The counter is atomic and only grows, so the difference is this block's events.
        return p.midiEventsReceived.load() - before;
    };

    juce::MidiBuffer held;
    held.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Two notes on different channels, so the panic must release more than one channel.
    held.addEvent (juce::MidiMessage::noteOn (3, 67, (juce::uint8) 100), 0);
    ASSERT_EQ (play (held), 2);
    ASSERT_TRUE (p.keyboardState.isNoteOn (1, 60));
    ASSERT_FALSE (p.rack.resetRequested.load());

    window.click (window.centreOf (window.editor().panicButton));
    EXPECT_TRUE (p.rack.resetRequested.load());
    // The mask 0xffff covers all 16 MIDI channels.
    EXPECT_FALSE (p.keyboardState.isNoteOnForChannels (0xffff, 60));
    // The panic queues the note-offs; they reach the engine only in the next block.
    EXPECT_EQ (play ({}), 2);   // a note-off for each held note
    EXPECT_FALSE (p.rack.resetRequested.load());   // the audio thread took it

    // With nothing held no note-off is queued, but the voices are still reset.
    window.click (window.centreOf (window.editor().panicButton));
    EXPECT_TRUE (p.rack.resetRequested.load());
    // No notes were held, so the block sees no MIDI even though a reset is pending.
    EXPECT_EQ (play ({}), 0);
}
} // namespace
} // namespace vond
