// The rack explaining itself in the real editor window: a jack's tip after the mouse rests on it
// (its text, suggestions and cables, where it opens), the value bubble at the view's edges, a
// press hiding both, and a module's description alert.

#include "engine/Registry.h"
#include "tests/ui/UiHarness.h"
#include "ui/HelpTexts.h"
#include "ui/KnobComponent.h"
#include "ui/RackGeometry.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
using test::EditorWindow;

// Row 0 of an empty rack at zoom 1: VCO at HP 0, VCF at 10, MIXER at 20, LOGIC at 76 (its B
// input 90 px from the view's right edge). VCO SAW feeds VCF IN, then MIXER IN 1.
void helpRack (VondrelAudioProcessor& p)
{
    p.loadEmptyRack();
    p.uiState.setProperty ("zoom", 1.0, nullptr);
    auto& rack = p.rack;
    const int vco = rack.addModule ("vco", 0, 0);
    const int vcf = rack.addModule ("vcf", 0, 10);
    const int mixer = rack.addModule ("mixer", 0, 20);
    rack.addModule ("logic", 0, 76);
    rack.connect (vco, indexOfId (findSpec ("vco")->outputs, "saw"), vcf, indexOfId (findSpec ("vcf")->inputs, "in"), 0);
    rack.connect (vco, indexOfId (findSpec ("vco")->outputs, "saw"), mixer, indexOfId (findSpec ("mixer")->inputs, "in1"), 1);
    rack.clearHistory();
}

struct Rig
{
    Rig() : window (helpRack) {}

    RackView& view() { return window.editor().rackView; }

    ModulePanel& panel (const juce::String& type)
    {
        for (auto& p : view().panels)
            if (p->module->spec.type == type)
                return *p;
        throw std::runtime_error ("no panel");
    }

    JackComponent& jack (const juce::String& type, bool isOutput, const juce::String& portId)
    {
        auto& p = panel (type);
        for (auto& j : p.jacks)
            if (j->isOutput == isOutput && (isOutput ? p.module->spec.outputs : p.module->spec.inputs)[(size_t) j->index].id == portId)
                return *j;
        throw std::runtime_error ("no jack");
    }

    // The jack's centre in view pixels, from the rack geometry: panel top-left plus 3 px per mm.
    juce::Point<int> centreInView (JackComponent& j)
    {
        const auto& spec = j.panel->module->spec;
        const auto& port = (j.isOutput ? spec.outputs : spec.inputs)[(size_t) j.index];
        return { juce::roundToInt ((float) j.panel->getX() + port.x * 3.0f), juce::roundToInt ((float) j.panel->getY() + port.y * 3.0f) };
    }

    // Rests the mouse on a jack until its tip shows; whether it did.
    bool rest (JackComponent& j)
    {
        window.mouseMove (window.centreOf (j));
        return window.pumpUntil ([this] { return view().helpBubble.isVisible(); });
    }

    void leave() { window.mouseMove (window.inPeer (view(), { 700.0f, 600.0f })); }

    EditorWindow window;
};

// The glyphs of a layout, line by line: equal glyphs mean the same text was laid out.
std::vector<std::vector<int>> glyphsOf (const juce::TextLayout& layout)
{
    std::vector<std::vector<int>> lines;
    for (const auto& line : layout)
    {
        lines.emplace_back();
        for (const auto* run : line.runs)
            for (const auto& glyph : run->glyphs)
                lines.back().push_back (glyph.glyphCode);
    }
    return lines;
}

std::vector<std::vector<int>> glyphsOf (const juce::String& body)
{
    juce::AttributedString text;
    text.append (body, theme::nexa (8.25f), theme::text);
    text.setLineSpacing (1.8f);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, 172.8f);
    return glyphsOf (layout);
}

juce::String helpText (const char* type, bool isOutput, const char* port)
{
    const auto* h = help::forPort (type, isOutput, port);
    return h != nullptr ? h->text : juce::String();
}

// ---------------------------------------------------------------------------------------------
// Jack tips

TEST (HelpBubblesTest, JackTipNamesSuggestionsAndCablesInCableOrder)
{
    VOND_REQUIRE_DISPLAY();
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    struct Case { const char* type; bool isOutput; const char* port; juce::String title, body; };
    const Case cases[] = {
        { "vco", true, "saw", juce::String::fromUTF8 ("VCO  \xc2\xb7  SAW  (output)"),
          helpText ("vco", true, "saw") + "\n\nGoes to: VCF IN, MIXER IN 1, VCA IN, FOLDER IN\nPatched to: VCF" + dot + "IN, MIXER" + dot + "IN 1" },
        { "vcf", false, "in", juce::String::fromUTF8 ("VCF  \xc2\xb7  IN  (input)"),
          helpText ("vcf", false, "in") + "\n\nComes from: VCO SAW, 3 OSC MONO, WAVETABLE OUT, MIXER OUT, NOISE WHITE\nPatched to: VCO" + dot + "SAW" },
        // Suggestions and no cable: the body ends with them.
        { "logic", false, "a", juce::String::fromUTF8 ("LOGIC  \xc2\xb7  A  (input)"),
          helpText ("logic", false, "a") + "\n\nComes from: CLOCK CLK, SEQ 16 GATE, RANDOM GATE, LFO SQR" },
    };

    Rig rig;
    auto& bubble = rig.view().helpBubble;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        ASSERT_TRUE (rig.rest (rig.jack (c.type, c.isOutput, c.port)));
        EXPECT_EQ (bubble.title, c.title);
        EXPECT_EQ (bubble.footer, "Right-click: patch it for you");
        EXPECT_EQ (glyphsOf (bubble.layout), glyphsOf (c.body));
        EXPECT_EQ (bubble.getWidth(), 192);
        EXPECT_EQ (bubble.getHeight(), juce::roundToInt (bubble.layout.getHeight() + 42.96f));
        rig.leave();
        EXPECT_FALSE (bubble.isVisible());
    }
}

TEST (HelpBubblesTest, JackTipWaitsForTheMouseToRestAndOpensInsideTheView)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& view = rig.view();
    auto& bubble = view.helpBubble;

    // Not before 450 ms of rest.
    auto& saw = rig.jack ("vco", true, "saw");
    const auto entered = juce::Time::getMillisecondCounterHiRes();
    rig.window.mouseMove (rig.window.centreOf (saw));
    rig.window.pump (300);
    if (juce::Time::getMillisecondCounterHiRes() - entered < 440.0)   // a loaded machine may pump for longer
        EXPECT_FALSE (bubble.isVisible());
    ASSERT_TRUE (rig.window.pumpUntil ([&] { return bubble.isVisible(); }));

    // Above the jack, centred on it, its bottom 18 px above the centre.
    const auto j = rig.centreInView (saw);
    EXPECT_EQ (bubble.getBounds(), juce::Rectangle<int> (j.x - 96, j.y - bubble.getHeight() - 18, 192, bubble.getHeight()));
    EXPECT_EQ (view.getIndexOfChildComponent (&bubble), view.getNumChildComponents() - 1);   // topmost
    const auto picture = rig.window.snapshot ("above", &view);
    // The body's dark fill inside, the amber outline on the left edge, both at computed places.
    EXPECT_TRUE (test::colourNear (test::pixelAt (picture, { j.x, bubble.getBottom() - 8 }), juce::Colour (0xFF141417), 12));
    const auto edge = test::pixelAt (picture, { bubble.getX() + 1, bubble.getY() + bubble.getHeight() / 2 });
    EXPECT_GT (edge.getRed(), 120);
    EXPECT_GT (edge.getRed(), 2 * edge.getBlue());
    rig.leave();

    // LOGIC's A is too close to the top for a bubble above it: the bubble opens below.
    auto& a = rig.jack ("logic", false, "a");
    ASSERT_TRUE (rig.rest (a));
    const auto ja = rig.centreInView (a);
    ASSERT_LT (ja.y - bubble.getHeight() - 18, 0);
    EXPECT_EQ (bubble.getY(), ja.y + 18);
    rig.window.snapshot ("below", &view);
    rig.leave();

    // LOGIC's B lies 90 px from the right edge: the bubble ends at the edge.
    auto& b = rig.jack ("logic", false, "b");
    ASSERT_TRUE (rig.rest (b));
    EXPECT_GT (rig.centreInView (b).x + 96, view.getWidth());
    EXPECT_EQ (bubble.getX(), view.getWidth() - 192);
    EXPECT_EQ (bubble.getRight(), view.getWidth());
    rig.window.snapshot ("right-edge", &view);
}

TEST (HelpBubblesTest, APressOnAJackHidesBothBubblesAndNoTipFollowsIt)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& view = rig.view();
    auto& saw = rig.jack ("vco", true, "saw");
    ASSERT_TRUE (rig.rest (saw));
    view.showValue (*rig.panel ("vco").controls.front(), "OCT  0 oct");
    ASSERT_TRUE (view.valueBubble.isVisible());

    rig.window.mouseDown (rig.window.centreOf (saw));
    EXPECT_FALSE (view.helpBubble.isVisible());
    EXPECT_FALSE (view.valueBubble.isVisible());
    rig.window.pump (700);   // resting on after the press shows no tip
    EXPECT_FALSE (view.helpBubble.isVisible());
    rig.window.mouseUp (rig.window.centreOf (saw));
    view.cancelCableDrag();
}

TEST (HelpBubblesTest, NoTipWithHoverHelpOffOrForAJackThatWent)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& view = rig.view();
    view.hoverHelp = false;
    rig.window.mouseMove (rig.window.centreOf (rig.jack ("vcf", false, "in")));
    rig.window.pump (700);
    EXPECT_FALSE (view.helpBubble.isVisible());

    // The tip of a module removed while it shows goes at the next tick.
    view.hoverHelp = true;
    ASSERT_TRUE (rig.rest (rig.jack ("logic", false, "a")));
    auto& rack = rig.window.processor().rack;
    rack.removeModule (rig.panel ("logic").module->id);
    EXPECT_TRUE (rig.window.pumpUntil ([&] { return ! view.helpBubble.isVisible(); }));
}

// ---------------------------------------------------------------------------------------------
// Value bubble

TEST (HelpBubblesTest, ValueBubbleIsPushedInsideAtTheViewsEdges)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& view = rig.view();
    auto& bubble = view.valueBubble;
    auto& panel = rig.panel ("vco");
    auto& knob = *panel.controls.front();
    const auto widthOf = [] (const juce::String& text) { return juce::roundToInt (theme::nexa (8.5f).getStringWidthFloat (text)) + 25; };

    // The knob's top-left brought near the top-left corner and to the right edge by moving its
    // panel; hovering then shows the bubble through the knob itself, with the knob's own text.
    struct Case { const char* name; juce::Point<int> knobAt; bool atRight; };
    const Case cases[] = {
        { "top-left", { 10, 5 }, false },
        { "right", { view.getWidth() - knob.getWidth() - 2, 300 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.setTopLeftPosition (c.knobAt - knob.getPosition());
        const auto expected = [&]
        {
            const int bw = widthOf (bubble.text);
            return c.atRight ? juce::Rectangle<int> (view.getWidth() - bw, c.knobAt.y - 18, bw, 17)
                             : juce::Rectangle<int> (0, 0, bw, 17);
        };

        view.showValue (knob, "OCT  +4 oct");
        EXPECT_EQ (bubble.getBounds(), expected());
        rig.window.snapshot (c.name, &view);

        bubble.setVisible (false);
        rig.window.mouseMove (rig.window.centreOf (knob));
        ASSERT_TRUE (bubble.isVisible());
        EXPECT_TRUE (bubble.text.startsWith ("OCT  "));
        EXPECT_EQ (bubble.getBounds(), expected());
        rig.leave();
    }
}

// ---------------------------------------------------------------------------------------------
// Module description

TEST (HelpBubblesTest, ModuleHelpOpensTheDescriptionAlert)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& panel = rig.panel ("vcf");
    const auto& spec = panel.module->spec;
    rig.view().showModuleHelp (panel);

    ASSERT_TRUE (rig.window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
    auto& alert = *test::findAlertWindow();
    EXPECT_EQ (test::alertText (alert), spec.title + juce::String::fromUTF8 ("  \xc2\xb7  ") + spec.subtitle + ". "
                                            + help::forModule ("vcf")
                                            + "\n\nHover over any jack for a tip; right-click a jack to patch it.");
    rig.window.snapshot ("alert", &alert);
    test::pressKeyIn (alert, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (rig.window.pumpUntil ([] { return test::findAlertWindow() == nullptr; }));
}
} // namespace
} // namespace vond
