// What the editor repaints on its own, in the real window: nothing while nothing moves, and
// while the starter patch plays only the displays and step buttons that show it, each in its own
// area. Requests and paints are watched through test::PaintProbe; the audio thread's work is done
// by the test between slices of the message loop, as the audio device would do it meanwhile.

#include "tests/ui/FreeSequencer.h"
#include "tests/ui/PaintProbe.h"
#include "tests/ui/UiHarness.h"
#include "ui/DisplayComponent.h"
#include "ui/SwitchComponents.h"

namespace vond
{
namespace
{
using test::EditorWindow;

void runningStarter (VondrelAudioProcessor& p)
{
    test::unpatchSequencerRun (p.rack);
    p.rack.clearHistory();
}

juce::String describe (const test::PaintProbe::Request& r)
{
    return juce::String (typeid (*r.origin).name()) + " " + r.area.toString();
}

TEST (IdleRepaintTest, NothingRepaintsWhileNothingMoves)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;
    window.pump (300);

    test::PaintProbe probe (window.editor());
    window.pump (100);   // installing the probe repaints everything once
    probe.clear();
    window.pump (1000);
    for (const auto& r : probe.requests())
        ADD_FAILURE() << describe (r);
}

TEST (IdleRepaintTest, PlayingRepaintsOnlyWhatShowsTheSoundInItsOwnArea)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window (runningStarter);
    window.play (300);

    test::PaintProbe probe (window.editor());
    window.play (100);
    probe.clear();
    window.play (1000);

    // Each request a display's or a step button's own area; none of a panel, the cable layer,
    // the rack view or the editor.
    int displays = 0, steps = 0;
    for (const auto& r : probe.requests())
    {
        const bool display = dynamic_cast<DisplayComponent*> (r.origin) != nullptr;
        const bool step = dynamic_cast<StepButtonComponent*> (r.origin) != nullptr;
        displays += display ? 1 : 0;
        steps += step ? 1 : 0;
        EXPECT_TRUE ((display || step) && r.origin->getLocalBounds().contains (r.area)) << describe (r);
    }

    // The lamps, envelopes, wavetable view and meter follow at 30 Hz; the steps move at 1/16.
    EXPECT_GT (displays, 60);
    EXPECT_GT (steps, 8);
}
} // namespace
} // namespace vond
