// Patching with the mouse in the real window: drags and clicks on the jacks' computed centres
// connect, re-patch and unplug cables through the rack, with the colour counter, undo steps,
// cancelling and the jack a release lands on.

#include "tests/ui/CableTestRack.h"

namespace vond
{
namespace
{
using test::CableTestRack;
using test::sameCable;

const juce::Point<float> emptyRack { 700.0f, 200.0f };   // view px: row 0, right of every panel

// ---------------------------------------------------------------------------------------------
// Dragging

TEST (CableGestureTest, DragBetweenJacksConnectsOutputToInput)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { const char* name; bool fromOutput; bool toOutput; bool connects; };
    const Case cases[] = {
        { "output to input", true, false, true },
        { "input to output", false, true, true },
        { "output to output", true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CableTestRack t;
        t.rack().nextCableColour = 10;   // colour 10 % 8 = 2
        const auto vcoEnd = t.at (t.vco, true, CableTestRack::vcoSaw);
        const auto vcfEnd = c.toOutput == c.fromOutput ? t.at (t.vcf, true, CableTestRack::vcfLp) : t.at (t.vcf, false, CableTestRack::vcfIn);
        t.window.drag (c.fromOutput ? vcoEnd : vcfEnd, c.fromOutput ? vcfEnd : vcoEnd);
        t.window.pump();

        const auto cables = t.cables();
        EXPECT_FALSE (t.view().dragging);
        if (! c.connects)
        {
            EXPECT_TRUE (cables.empty());
            EXPECT_EQ (t.rack().nextCableColour, 10);
            EXPECT_TRUE (t.rack().undoStack.empty());
            continue;
        }
        ASSERT_EQ (cables.size(), 1u);
        EXPECT_TRUE (sameCable (cables[0], t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 2));
        EXPECT_EQ (t.rack().nextCableColour, 11);
        EXPECT_EQ (t.rack().undoStack.size(), 1u);
    }
}

TEST (CableGestureTest, ConnectingToAPatchedInputReplacesItsCable)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    t.patch (t.vco, CableTestRack::vcoSqr, t.vcf, CableTestRack::vcfIn, 4);
    t.window.drag (t.at (t.vco, true, CableTestRack::vcoSaw), t.at (t.vcf, false, CableTestRack::vcfIn));
    t.window.pump();

    const auto cables = t.cables();
    ASSERT_EQ (cables.size(), 1u);
    EXPECT_TRUE (sameCable (cables[0], t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 0));
}

// ---------------------------------------------------------------------------------------------
// Click, then click

TEST (CableGestureTest, SmallMovesAreClicksAndTheCableHangsFromThePointer)
{
    VOND_REQUIRE_DISPLAY();
    // roundToInt (4.5) is 4: still a click.
    for (const float move : { 3.0f, 4.5f })
    {
        SCOPED_TRACE (move);
        CableTestRack t;
        auto& view = t.view();
        const auto from = t.at (t.vco, true, CableTestRack::vcoSaw);
        t.window.mouseDown (from);
        t.window.mouseDrag (from + juce::Point<float> (move, 0.0f));
        t.window.mouseUp (from + juce::Point<float> (move, 0.0f));
        EXPECT_TRUE (view.dragging);
        EXPECT_TRUE (view.clickMode);
        EXPECT_FALSE (view.moved);
        EXPECT_TRUE (t.cables().empty());

        // The loose end follows the real pointer on the view's timer.
        const juce::Point<float> somewhere (520.0f, 260.0f);
        t.window.warpPointer (t.at (somewhere));
        EXPECT_TRUE (t.window.pumpUntil ([&] { return view.pendingEnd.getDistanceFrom (somewhere) < 1.5f; }, test::patience));
        t.window.snapshot ("hanging");

        t.rack().nextCableColour = 7;
        t.window.click (t.at (t.vcf, false, CableTestRack::vcfCv));
        t.window.pump();
        EXPECT_FALSE (view.dragging);
        const auto cables = t.cables();
        ASSERT_EQ (cables.size(), 1u);
        EXPECT_TRUE (sameCable (cables[0], t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfCv, 7));
        EXPECT_EQ (t.rack().nextCableColour, 8);
    }
}

TEST (CableGestureTest, AHangingCableIsDroppedByAPressOrEscape)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { const char* name; std::function<void (CableTestRack&)> cancel; };
    const Case cases[] = {
        { "press on the empty rack", [] (CableTestRack& t) { t.window.click (t.at (emptyRack)); } },
        { "press on a panel", [] (CableTestRack& t) { t.window.click (t.at ({ t.centre (t.vcf, false, 0).x, (float) geometry::panelY (0) + 25.0f })); } },
        { "Escape", [] (CableTestRack& t) { EXPECT_TRUE (t.window.key (juce::KeyPress (juce::KeyPress::escapeKey))); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CableTestRack t;
        t.window.click (t.at (t.vco, true, CableTestRack::vcoSaw));
        ASSERT_TRUE (t.view().clickMode);
        c.cancel (t);
        t.window.pump();
        EXPECT_FALSE (t.view().dragging);
        EXPECT_FALSE (t.view().clickMode);
        EXPECT_EQ (t.view().pickedIndex, -1);
        EXPECT_TRUE (t.cables().empty());
        EXPECT_EQ (t.rack().nextCableColour, 0);
    }
}

TEST (CableGestureTest, EscapeWithAModifierIsNotConsumed)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    t.window.click (t.at (t.vco, true, CableTestRack::vcoSaw));
    ASSERT_TRUE (t.view().dragging);

    for (const auto mod : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier })
    {
        EXPECT_FALSE (t.window.key (juce::KeyPress (juce::KeyPress::escapeKey, mod, 0)));
        EXPECT_TRUE (t.view().dragging);
    }
    EXPECT_TRUE (t.window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (t.view().dragging);
    EXPECT_FALSE (t.window.key (juce::KeyPress (juce::KeyPress::escapeKey)));   // nothing left to cancel
}

// ---------------------------------------------------------------------------------------------
// A cable lifted off an input

TEST (CableGestureTest, LiftedCableDroppedOnNothingUnplugsInOneStep)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    t.patch (t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 5);

    t.window.drag (t.at (t.vcf, false, CableTestRack::vcfIn), t.at (emptyRack));
    t.window.pump();
    EXPECT_TRUE (t.cables().empty());
    EXPECT_EQ (t.rack().undoStack.size(), 1u);

    t.rack().undo();
    ASSERT_EQ (t.cables().size(), 1u);
    EXPECT_TRUE (sameCable (t.cables()[0], t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 5));
}

TEST (CableGestureTest, LiftedCableMovedToAnotherInputKeepsItsColourInOneStep)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    t.patch (t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 5);
    t.rack().nextCableColour = 3;

    t.window.drag (t.at (t.vcf, false, CableTestRack::vcfIn), t.at (t.vcf, false, CableTestRack::vcfCv));
    t.window.pump();
    auto cables = t.cables();
    ASSERT_EQ (cables.size(), 1u);
    EXPECT_TRUE (sameCable (cables[0], t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfCv, 5));
    EXPECT_EQ (t.rack().nextCableColour, 3);
    EXPECT_EQ (t.rack().undoStack.size(), 1u);

    t.rack().undo();   // the one step puts it back on its input
    cables = t.cables();
    ASSERT_EQ (cables.size(), 1u);
    EXPECT_TRUE (sameCable (cables[0], t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 5));
}

TEST (CableGestureTest, LiftedCableGoesBackOnEscapeOrAClickThenAPressOnTheRack)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { const char* name; bool drag; };
    for (const auto& c : { Case { "drag, Escape", true }, Case { "click, press on the rack", false } })
    {
        SCOPED_TRACE (c.name);
        CableTestRack t;
        t.patch (t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 5);
        const auto input = t.at (t.vcf, false, CableTestRack::vcfIn);

        if (c.drag)
        {
            t.window.mouseDown (input);
            t.window.mouseDrag (t.at (emptyRack));
            EXPECT_EQ (t.view().pickedIndex, 0);
            EXPECT_TRUE (t.window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
            t.window.mouseUp (t.at (emptyRack));
        }
        else
        {
            t.window.click (input);
            EXPECT_TRUE (t.view().clickMode);
            t.window.click (t.at (emptyRack));
        }
        t.window.pump();

        EXPECT_FALSE (t.view().dragging);
        const auto cables = t.cables();
        ASSERT_EQ (cables.size(), 1u);
        EXPECT_TRUE (sameCable (cables[0], t.vco, CableTestRack::vcoSaw, t.vcf, CableTestRack::vcfIn, 5));
        EXPECT_TRUE (t.rack().undoStack.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Where a release lands

TEST (CableGestureTest, ReleaseLandsOnAJackCloserThan13Point8Px)
{
    VOND_REQUIRE_DISPLAY();
    struct Case { float distance; bool lands; };
    // 13.8 itself is not tested: the position passes through the window's coordinates in floats.
    const Case cases[] = { { 0.0f, true }, { 13.6f, true }, { 14.0f, false }, { 18.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.distance);
        CableTestRack t;
        // Straight above the VCF's IN jack, away from every other jack of the panel.
        const auto release = t.centre (t.vcf, false, CableTestRack::vcfIn) - juce::Point<float> (0.0f, c.distance);
        t.window.drag (t.at (t.vco, true, CableTestRack::vcoSaw), t.at (release));
        t.window.pump();
        EXPECT_EQ (t.cables().size(), c.lands ? 1u : 0u);
    }
}

TEST (CableGestureTest, ReleaseTakesTheFirstInputThenOutputOfThePanelUnderThePointerOnly)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    auto& view = t.view();
    auto* vcfPanel = test::panelOf (view, t.vcf);
    ASSERT_NE (vcfPanel, nullptr);

    // Move the VCF's panel so that its IN jack sits 10 px right of the VCO's SQR output, inside
    // the VCO's panel: the release is over the VCO, so the VCF's jack is not a target.
    const auto sqr = t.centre (t.vco, true, CableTestRack::vcoSqr);
    const auto inOffset = t.centre (t.vcf, false, CableTestRack::vcfIn) - vcfPanel->getPosition().toFloat();
    vcfPanel->setTopLeftPosition ((sqr + juce::Point<float> (10.0f, 0.0f) - inOffset).roundToInt());
    view.dragPanel = vcfPanel;   // layoutPanels leaves it there while the gesture runs

    // From a VCF output, released on the VCO's SQR: the output is taken, which cannot take an
    // output, so nothing is patched; the VCF's input 10 px away is across the panel edge.
    const auto vcfInNow = vcfPanel->getPosition().toFloat() + inOffset;
    ASSERT_LT (vcfInNow.getDistanceFrom (sqr), 13.8f);
    ASSERT_TRUE (view.panels.front()->getBounds().toFloat().contains (sqr));   // the VCO's panel comes first
    t.window.drag (t.at (vcfPanel->getPosition().toFloat() + (t.centre (t.vcf, true, CableTestRack::vcfLp) - geometry::panelTopLeft (0, 12).toFloat())),
                   t.at (sqr));
    t.window.pump();
    EXPECT_TRUE (t.cables().empty());
    view.dragPanel = nullptr;
}

TEST (CableGestureTest, PendingBoundsHoldTheSaggingCurveAndItsMargins)
{
    VOND_REQUIRE_DISPLAY();
    CableTestRack t;
    auto& view = t.view();
    EXPECT_TRUE (view.pendingBounds().isEmpty());

    // Anchored on a module without a panel the fixed end is at (0, 0): the curve from (0, 0) to
    // (200, 0) sags 88 px at its control points (44, 88) and (156, 88).
    struct Case { juce::Point<float> end; float slack; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { { 200.0f, 0.0f }, 1.0f, { -18, -18, 236, 136 } },
        { { 200.0f, 0.0f }, 0.0f, { -18, -18, 236, 48 } },
        { { 0.0f, 0.0f }, 1.0f, { -18, -18, 36, 72 } },
    };
    for (const auto& c : cases)
    {
        view.dragging = true;
        view.anchorModule = 999;
        view.pendingEnd = c.end;
        view.cableSlack = c.slack;
        EXPECT_EQ (view.pendingBounds(), c.bounds);
    }

    // With the fixed end on a jack the box moves with it: (100, 200) -> (300, 200) gives
    // (82, 182, 236, 136), here shifted by the jack's centre minus (100, 200).
    view.cableSlack = 1.0f;
    view.anchorModule = t.vco;
    view.anchorIsOutput = true;
    view.anchorPort = CableTestRack::vcoSaw;
    const auto a = t.centre (t.vco, true, CableTestRack::vcoSaw);
    view.pendingEnd = a + juce::Point<float> (200.0f, 0.0f);
    const auto expected = juce::Rectangle<float> (a.x - 18.0f, a.y - 18.0f, 236.0f, 136.0f).getSmallestIntegerContainer();
    EXPECT_EQ (view.pendingBounds(), expected);
    view.cancelCableDrag();
}
} // namespace
} // namespace vond
