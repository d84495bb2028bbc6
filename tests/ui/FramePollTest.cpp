// A view's poll clocked by the display: at its rate while its component is on the screen, never
// faster than that nor than the display, at every blank when its rate is above the display's; a
// component on no display is polled at the same rate by a timer of its own.

#include "tests/ui/UiHarness.h"
#include "ui/FramePoll.h"

#include <cmath>

namespace vond
{
namespace
{
TEST (FramePollTest, PollsAtItsRateShownOrNot)
{
    VOND_REQUIRE_DISPLAY();
    test::EditorWindow window;
    const double blankHz = test::blankRate (window.editor());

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

        // Counted against the window's blanks, which come at most blankHz times a second. A busy
        // machine delays them as much as the polls, the blanks' own timer or the poll's, or more:
        // the polls per blank never drop below the nominal ratio for it. The span holds 16 polls
        // at the nominal rate, so that one at half of it falls short.
        const double perBlank = std::min (c.hz, blankHz) / blankHz;
        const int span = std::max (60, (int) std::ceil (16.0 / perBlank));   // blanks
        test::BlankCounter blanks (window.editor());

        int polls = 0;
        FramePoll poll (owner, c.hz, [&] { ++polls; });
        const double start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (window.pumpUntil ([&] { return blanks.count >= span / 2; }));
        if (c.when == shownHalfway)
            window.editor().addAndMakeVisible (owner);
        ASSERT_TRUE (window.pumpUntil ([&] { return blanks.count >= span; }));
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        EXPECT_GE (polls, 0.7 * perBlank * blanks.count) << blanks.count << " blanks in " << seconds << " s";

        // Never more than the rate allows, nor more than the display's blanks. The first poll
        // comes at once, and a blank may poll up to half a period before its due time.
        EXPECT_LE (polls, (int) (seconds * c.hz + 0.5) + 1);
        if (c.when == shown)
            EXPECT_LE (polls, blanks.count);
        if (c.when != notShown)
            window.editor().removeChildComponent (&owner);
    }
}
} // namespace
} // namespace vond
