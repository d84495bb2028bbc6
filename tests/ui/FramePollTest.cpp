// A view's poll clocked by the display: about its rate while its component is on the screen,
// never faster, and not at all while it is not shown.

#include "tests/ui/UiHarness.h"
#include "ui/FramePoll.h"

namespace vond
{
namespace
{
TEST (FramePollTest, PollsAtItsRateOnlyWhileShown)
{
    VOND_REQUIRE_DISPLAY();
    test::EditorWindow window;

    struct Case { double hz; bool shown; };
    const Case cases[] = { { 30.0, true }, { 10.0, true }, { 8.0, true }, { 1000.0, true }, { 30.0, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + (c.shown ? " Hz, shown" : " Hz, not shown"));
        juce::Component owner;
        if (c.shown)
            window.editor().addAndMakeVisible (owner);

        int polls = 0;
        FramePoll poll (owner, c.hz, [&] { ++polls; });
        const double start = juce::Time::getMillisecondCounterHiRes();
        window.pump (600);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        if (! c.shown)
        {
            EXPECT_EQ (polls, 0);
            continue;
        }
        // Never more than the rate allows (the first poll comes at once), nor more than the
        // display's blanks; at least one.
        EXPECT_GE (polls, 1);
        EXPECT_LE (polls, (int) (seconds * std::min (c.hz, 250.0)) + 1);
        window.editor().removeChildComponent (&owner);
    }
}
} // namespace
} // namespace vond
