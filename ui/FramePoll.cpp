#include "ui/FramePoll.h"

#include <algorithm>

namespace vond
{
FramePoll::FramePoll (juce::Component& ownerIn, double hz, std::function<void()> pollToRun)
    : owner (ownerIn), poll (std::move (pollToRun)), periodMs (1000.0 / hz), attachment (&owner, [this] { frame(); })
{
    owner.addComponentListener (this);
    followDisplay();
}

FramePoll::~FramePoll()
{
    owner.removeComponentListener (this);
    stopTimer();
}

void FramePoll::followDisplay()
{
    if (owner.getPeer() != nullptr)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (std::max (1, getInterval()));
}

void FramePoll::timerCallback()
{
    // The blanks go on from this poll's schedule once the owner is shown, without a poll at once.
    due = juce::Time::getMillisecondCounterHiRes() + periodMs;
    poll();
}

void FramePoll::frame()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double frameMs = lastFrame > 0.0 ? now - lastFrame : 0.0;
    lastFrame = now;

    // A blank less than half a frame before the due time is the nearest one to it.
    if (now + 0.5 * std::min (frameMs, periodMs) < due)
        return;

    // From the due time, so that the rate holds on average; after a stall, from now, without a
    // burst of polls to catch up.
    due = now - due > periodMs ? now + periodMs : due + periodMs;
    poll();
}
} // namespace vond
