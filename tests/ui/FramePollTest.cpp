// A view's poll clocked by the display: about its rate while its component is on the screen,
// never faster; a component on no display is polled at the same rate by a timer of its own.

#include "tests/ui/UiHarness.h"
#include "ui/FramePoll.h"

namespace vond
{
namespace
{
TEST (FramePollTest, PollsAtItsRateShownOrNot)
{
    VOND_REQUIRE_DISPLAY();
    test::EditorWindow window;

    // Shown from the start, never, or only from halfway (then the timer gives way to the blanks).
    enum Shown { shown, notShown, shownHalfway };
    struct Case { double hz; Shown when; };
    const Case cases[] = { { 30.0, shown }, { 10.0, shown }, { 8.0, shown }, { 1000.0, shown },
                           { 30.0, notShown }, { 30.0, shownHalfway } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz, " + (c.when == shown ? "shown" : c.when == notShown ? "not shown" : "shown halfway"));
        juce::Component owner;
        if (c.when == shown)
            window.editor().addAndMakeVisible (owner);

        int polls = 0;
        FramePoll poll (owner, c.hz, [&] { ++polls; });
        const double start = juce::Time::getMillisecondCounterHiRes();
        window.pump (300);
        if (c.when == shownHalfway)
            window.editor().addAndMakeVisible (owner);
        window.pump (300);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        // Never more than the rate allows, nor more than the display's blanks; at least one. The
        // first poll comes at once, and a blank may poll up to half a period before its due time.
        EXPECT_GE (polls, 1);
        EXPECT_LE (polls, (int) (seconds * std::min (c.hz, 250.0) + 0.5) + 1);
        if (c.when != notShown)
            window.editor().removeChildComponent (&owner);
    }
}
} // namespace
} // namespace vond
