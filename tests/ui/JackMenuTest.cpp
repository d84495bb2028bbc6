// A jack's context menu in the real editor window, opened by a right-click injected on the jack
// and chosen with keys: its lines, patching a suggested port (to a module in the rack or to one it
// adds), unplugging and recolouring the jack's cables, each with its undo steps, and dismissing.

#include "engine/Registry.h"
#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

namespace vond
{
namespace
{
using test::EditorWindow;
using test::MenuLine;

int portOf (const char* type, bool isOutput, const char* id)
{
    const auto* spec = findSpec (type);
    return indexOfId (isOutput ? spec->outputs : spec->inputs, id);
}

// Row 0 of an empty rack at zoom 1: VCO at HP 0, VCF at 10, a MIXER at 40 added before one at 30
// (so the one at 30 comes first in reading order, "MIXER 1"). No VCA and no second VCO.
// VCO SQR feeds VCF IN, MIXER 2 IN 1 and MIXER 1 IN 2; VCF LP feeds MIXER 1 IN 1 and MIXER 2 IN 3.
struct Rig
{
    Rig() : window ([this] (VondrelAudioProcessor& p) { build (p); }) {}

    void build (VondrelAudioProcessor& p)
    {
        p.loadEmptyRack();
        p.uiState.setProperty ("zoom", 1.0, nullptr);
        auto& r = p.rack;
        vco = r.addModule ("vco", 0, 0);
        vcf = r.addModule ("vcf", 0, 10);
        mixer2 = r.addModule ("mixer", 0, 40);
        mixer1 = r.addModule ("mixer", 0, 30);
        const int sqr = portOf ("vco", true, "sqr"), lp = portOf ("vcf", true, "lp");
        r.connect (vco, sqr, vcf, portOf ("vcf", false, "in"), 0);
        r.connect (vco, sqr, mixer2, portOf ("mixer", false, "in1"), 1);
        r.connect (vco, sqr, mixer1, portOf ("mixer", false, "in2"), 2);
        r.connect (vcf, lp, mixer1, portOf ("mixer", false, "in1"), 3);
        r.connect (vcf, lp, mixer2, portOf ("mixer", false, "in3"), 4);
        r.nextCableColour = 13;
        r.clearHistory();
    }

    RackView& view() { return window.editor().rackView; }
    Rack& rack() { return window.processor().rack; }

    JackComponent& jack (int moduleId, bool isOutput, const char* portId)
    {
        auto* panel = test::panelOf (view(), moduleId);
        const auto& spec = panel->module->spec;
        const int index = indexOfId (isOutput ? spec.outputs : spec.inputs, portId);
        for (auto& j : panel->jacks)
            if (j->isOutput == isOutput && j->index == index)
                return *j;
        throw std::runtime_error ("no jack");
    }

    // Right-clicks a jack; whether its menu opened.
    bool openMenu (JackComponent& j)
    {
        window.rightClick (window.centreOf (j));
        return test::menuOpens();
    }

    std::vector<Cable> cables()
    {
        const juce::ScopedLock hold (rack().lock);
        return rack().cables;
    }

    // The cables leaving an output, in cable order, as "to:port" pairs of module ids and ports.
    std::vector<std::pair<int, int>> cablesFrom (int moduleId, int port)
    {
        std::vector<std::pair<int, int>> ends;
        for (const auto& c : cables())
            if (c.fromModule == moduleId && c.fromPort == port)
                ends.emplace_back (c.toModule, c.toPort);
        return ends;
    }

    size_t undoSteps()
    {
        const juce::ScopedLock hold (rack().lock);
        return rack().undoStack.size();
    }

    int vco = 0, vcf = 0, mixer1 = 0, mixer2 = 0;
    EditorWindow window;
};

juce::String dotted (const char* a, const char* b) { return juce::String (a) + juce::String::fromUTF8 (" \xc2\xb7 ") + b; }
juce::String to (const juce::String& s) { return juce::String::fromUTF8 ("\xe2\x86\x92 ") + s; }
juce::String addA (const char* title, const char* port)
{
    return "+ add a " + juce::String (title) + juce::String::fromUTF8 ("  \xe2\x80\x94  patch its ") + port;
}

struct Expected
{
    juce::String text;
    bool enabled, ticked;
};

void expectLines (const std::vector<MenuLine>& lines, const std::vector<Expected>& expected)
{
    ASSERT_EQ (lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE (expected[i].text);
        EXPECT_EQ (lines[i].text, expected[i].text);
        EXPECT_EQ (lines[i].enabled, expected[i].enabled);
        EXPECT_EQ (lines[i].ticked, expected[i].ticked);
    }
}

// ---------------------------------------------------------------------------------------------

TEST (JackMenuTest, ListsCablesAndSuggestionsInReadingOrderWithoutTheJacksOwnModule)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    ASSERT_TRUE (rig.openMenu (rig.jack (rig.vco, true, "sqr")));
    rig.window.snapshot ("vco-sqr-menu", test::findPopupMenu());

    // Headers count as lines that cannot be chosen; separators are left out.
    expectLines (test::menuLines(), {
        { "VCO  SQR  (output)", false, false },
        { to (dotted ("VCF", "IN")), false, true },
        { to (dotted ("MIXER", "IN 1")), false, true },
        { to (dotted ("MIXER", "IN 2")), false, true },
        { "WHERE TO PATCH IT", false, false },
        { to ("VCF  IN"), false, true },              // one VCF: no number; patched: ticked
        { to ("MIXER 1  IN 1"), true, false },        // HP 30 first; its IN 1 is fed by the VCF
        { to ("MIXER 2  IN 1"), false, true },
        { addA ("VCO", "SYNC"), true, false },        // the only VCO is the jack's own
        { addA ("VCA", "IN"), true, false },
        { "Cable colour", true, false },
        { "Unplug all 3 cables", true, false },
        { "What does the VCO do?", true, false },
    });
    juce::PopupMenu::dismissAllActiveMenus();
    rig.window.pump();

    // With a second VCO, the square offers that one, unnumbered, and no longer adds one.
    const int other = rig.rack().addModule ("vco", 1, 0);
    rig.view().syncWithRack (true);
    ASSERT_TRUE (rig.openMenu (rig.jack (rig.vco, true, "sqr")));
    const auto lines = test::menuLines();
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const MenuLine& l) { return l.text == to ("VCO  SYNC"); }), 1);
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const MenuLine& l) { return l.text.startsWith ("+ add a VCO"); }), 0);

    // Choosing it patches the other VCO, never this one.
    ASSERT_TRUE (test::chooseMenuItem (2));   // MIXER 1 IN 1, then VCO SYNC
    rig.window.pump();
    EXPECT_EQ (rig.cablesFrom (rig.vco, portOf ("vco", true, "sqr")).back(),
               std::make_pair (other, portOf ("vco", false, "sync")));
}

TEST (JackMenuTest, AnInputWithoutCablesOffersWhatToPatchIn)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    ASSERT_TRUE (rig.openMenu (rig.jack (rig.vco, false, "sync")));
    expectLines (test::menuLines(), {
        { "VCO  SYNC  (input)", false, false },
        { "WHAT TO PATCH IN", false, false },
        { addA ("VCO", "SQR"), true, false },
        { "What does the VCO do?", true, false },
    });
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST (JackMenuTest, AnEntryPatchesWithTheNextCableColourReplacingTheInputsCable)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    const int sqr = portOf ("vco", true, "sqr"), in1 = portOf ("mixer", false, "in1");
    ASSERT_TRUE (rig.openMenu (rig.jack (rig.vco, true, "sqr")));
    ASSERT_TRUE (test::chooseMenuItem (1));   // MIXER 1 IN 1, fed by the VCF's LP
    rig.window.pump();

    const auto cables = rig.cables();
    const auto fed = std::find_if (cables.begin(), cables.end(), [&] (const Cable& c) { return c.toModule == rig.mixer1 && c.toPort == in1; });
    ASSERT_NE (fed, cables.end());
    EXPECT_EQ (fed->fromModule, rig.vco);
    EXPECT_EQ (fed->fromPort, sqr);
    EXPECT_EQ (fed->colour, 13 % 8);
    EXPECT_EQ (rig.rack().nextCableColour, 14);
    EXPECT_EQ (cables.size(), 5u);   // the VCF's cable there was replaced
    EXPECT_EQ (rig.undoSteps(), 1u);
}

TEST (JackMenuTest, AddingAModuleAndPatchingItIsOneUndoStep)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.rack();
    ASSERT_TRUE (rig.openMenu (rig.jack (rig.vco, true, "sqr")));
    ASSERT_TRUE (test::chooseMenuItem (3));   // + add a VCA
    rig.window.pump();

    int vca = 0;
    {
        const juce::ScopedLock hold (rack.lock);
        for (const auto& p : rack.placements)
            if (p.module->spec.type == "vca")
                vca = p.module->id;
    }
    ASSERT_NE (vca, 0);
    EXPECT_NE (test::panelOf (rig.view(), vca), nullptr);   // the view shows it at once
    EXPECT_EQ (rig.cablesFrom (rig.vco, portOf ("vco", true, "sqr")).back(), std::make_pair (vca, portOf ("vca", false, "in")));
    EXPECT_EQ (rig.undoSteps(), 1u);

    // Next to the VCO's row: the nearest free place to the right of it.
    EXPECT_EQ (rack.findPlacement (vca)->row, 0);
    rig.window.snapshot ("added");

    rack.undo();
    rig.view().syncWithRack (true);
    EXPECT_EQ (rack.findPlacement (vca), nullptr);
    EXPECT_EQ (rig.cables().size(), 5u);
}

TEST (JackMenuTest, AddingToAFullRackTellsTheUserAndChangesNothing)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window ([] (VondrelAudioProcessor& p)
    {
        p.loadEmptyRack();
        p.uiState.setProperty ("zoom", 1.0, nullptr);
        p.rack.setRackSize (1, 20);
        p.rack.addModule ("vco", 0, 0);
        p.rack.addModule ("vcf", 0, 10);
        p.rack.clearHistory();
    });
    auto& rack = window.processor().rack;
    auto& view = window.editor().rackView;
    auto& sqr = *view.panels.front()->jacks[(size_t) (findSpec ("vco")->inputs.size() + (size_t) portOf ("vco", true, "sqr"))];
    const auto before = rack.toValueTree (true);

    window.rightClick (window.centreOf (sqr));
    ASSERT_TRUE (test::menuOpens());
    ASSERT_TRUE (test::chooseMenuItem (2));   // VCF IN, then + add a MIXER
    ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
    auto& alert = *test::findAlertWindow();
    EXPECT_EQ (test::alertText (alert), "The rack is full. There's no room for another module. Make the rack bigger in the RACK menu.");
    window.snapshot ("alert", &alert);
    test::pressKeyIn (alert, juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_TRUE (rack.toValueTree (true).isEquivalentTo (before));
    EXPECT_EQ (view.panels.size(), 2u);
}

TEST (JackMenuTest, UnplugAllRemovesThreeCablesInThreeUndoSteps)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.rack();
    const int sqr = portOf ("vco", true, "sqr");
    const auto before = rig.cablesFrom (rig.vco, sqr);
    ASSERT_EQ (before.size(), 3u);

    ASSERT_TRUE (rig.openMenu (rig.jack (rig.vco, true, "sqr")));
    ASSERT_TRUE (test::chooseMenuItem (5));   // after three patch entries and the colour submenu
    rig.window.pump();
    EXPECT_TRUE (rig.cablesFrom (rig.vco, sqr).empty());
    EXPECT_EQ (rig.cables().size(), 2u);   // the VCF's cables stay
    EXPECT_EQ (rig.undoSteps(), 3u);

    // Removed last first, so undo brings the first back last.
    rack.undo();
    EXPECT_EQ (rig.cablesFrom (rig.vco, sqr), (std::vector<std::pair<int, int>> { before[0] }));
    rack.undo();
    EXPECT_EQ (rig.cablesFrom (rig.vco, sqr).size(), 2u);
    rack.undo();
    EXPECT_EQ (rig.cablesFrom (rig.vco, sqr), before);
}

TEST (JackMenuTest, PinkRecoloursBothCablesInTwoUndoSteps)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.rack();
    const int lp = portOf ("vcf", true, "lp");
    ASSERT_TRUE (rig.openMenu (rig.jack (rig.vcf, true, "lp")));
    // + add a VCA, MIXER 2 IN 1, + add a DELAY, + add a OUTPUT, then the colour submenu: Pink.
    ASSERT_TRUE (test::chooseMenuPath ({ 5, 7 }));
    rig.window.pump();

    std::vector<int> colours;
    for (const auto& c : rig.cables())
        if (c.fromModule == rig.vcf && c.fromPort == lp)
            colours.push_back (c.colour);
    EXPECT_EQ (colours, (std::vector<int> { 6, 6 }));
    EXPECT_EQ (rig.undoSteps(), 2u);
    rack.undo();
    rack.undo();
    colours.clear();
    for (const auto& c : rig.cables())
        if (c.fromModule == rig.vcf && c.fromPort == lp)
            colours.push_back (c.colour);
    EXPECT_EQ (colours, (std::vector<int> { 3, 4 }));
}

TEST (JackMenuTest, DismissingChangesNothingAndDoesNotResync)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    // A panel nudged off its place by hand: a re-sync would lay it back out.
    auto* panel = test::panelOf (rig.view(), rig.mixer2);
    const auto nudged = panel->getPosition() + juce::Point<int> (0, 7);
    panel->setTopLeftPosition (nudged);
    const auto before = rig.rack().toValueTree (true);

    auto& in = rig.jack (rig.vcf, false, "in");
    ASSERT_TRUE (rig.openMenu (in));
    ASSERT_NE (test::findPopupMenu(), nullptr);
    test::pressKeyIn (*test::findPopupMenu(), juce::KeyPress (juce::KeyPress::escapeKey));
    rig.window.pump (200);

    EXPECT_EQ (test::findPopupMenu(), nullptr);
    EXPECT_TRUE (rig.rack().toValueTree (true).isEquivalentTo (before));
    EXPECT_EQ (rig.undoSteps(), 0u);
    EXPECT_EQ (panel->getPosition(), nudged);
}

TEST (JackMenuTest, AnInputsCableComesInAndWhatDoesItDoOpensTheDescription)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    ASSERT_TRUE (rig.openMenu (rig.jack (rig.vcf, false, "in")));
    const auto lines = test::menuLines();
    ASSERT_GE (lines.size(), 2u);
    // An input's cable line points in from its source.
    EXPECT_EQ (lines[1].text, juce::String::fromUTF8 ("\xe2\x86\x90 ") + dotted ("VCO", "SQR"));
    EXPECT_FALSE (lines[1].enabled);
    EXPECT_TRUE (lines[1].ticked);
    EXPECT_EQ (lines.back().text, "What does the VCF do?");
    int enabled = 0;
    for (const auto& l : lines)
        enabled += l.enabled ? 1 : 0;
    ASSERT_TRUE (test::chooseMenuItem (enabled));
    ASSERT_TRUE (rig.window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
    EXPECT_TRUE (test::alertText (*test::findAlertWindow()).startsWith (juce::String::fromUTF8 ("VCF  \xc2\xb7  ")));
    test::pressKeyIn (*test::findAlertWindow(), juce::KeyPress (juce::KeyPress::returnKey));
}
} // namespace
} // namespace vond
