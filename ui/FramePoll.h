#pragma once
// A view's poll at a steady rate, clocked by the vertical blank of the display its component is
// shown on (juce::VBlankAttachment) rather than by a juce::Timer of its own. JUCE already wakes
// the message thread at every vertical blank to paint what was marked; a poll that runs in the
// same pass marks what changed just before that paint, and costs no further wake-up of JUCE's
// timer thread and of the message thread. A timer per view would add one of each per tick, which
// is most of what a window at rest costs.
//
// The poll runs on the blank nearest to each due time, so on average exactly `hz` times a second
// (30 Hz on a 60 Hz display: every other blank), never faster than the display. A component that
// is on no display (built before its window, or kept off screen) has no blanks: it is polled by a
// timer of its own at the same rate until it is shown, so it still follows what it watches.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vond
{
class FramePoll : private juce::ComponentListener,
                  private juce::Timer
{
public:
    FramePoll (juce::Component& owner, double hz, std::function<void()> poll);
    ~FramePoll() override;

    // The time between two polls (ms, rounded).
    int getInterval() const { return juce::roundToInt (periodMs); }

private:
    void frame();

    // Blanks while the owner has a window on a display, else the timer.
    void followDisplay();
    void componentParentHierarchyChanged (juce::Component&) override { followDisplay(); }
    void timerCallback() override;

    juce::Component& owner;
    std::function<void()> poll;
    double periodMs;
    double due = 0.0;         // Time::getMillisecondCounterHiRes of the next poll; the first blank polls
    double lastFrame = 0.0;   // of the last blank
    juce::VBlankAttachment attachment;   // last: detached before the rest goes

    JUCE_DECLARE_NON_COPYABLE (FramePoll)
};
} // namespace vond
