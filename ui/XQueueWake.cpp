// JUCE's own Xlib entry points (it loads the library at run time): the X headers come with
// JUCE's header when asked for, before anything else includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/XQueueWake.h"

namespace vond
{
XQueueWake::XQueueWake (juce::Component& ownerIn) : owner (ownerIn), attachment (&owner, [this] { check(); })
{
}

void XQueueWake::check()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    auto* peer = owner.getPeer();
    if (display == nullptr || peer == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x.xEventsQueued (display, QueuedAlready) == 0)
        return;

    // A client message of a type JUCE does not know: it ignores it on arrival.
    static const Atom wake = x.xInternAtom (display, "VONDREL_WAKE", False);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) peer->getNativeHandle();
    event.xclient.message_type = wake;
    event.xclient.format = 32;
    x.xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    x.xFlush (display);
#endif
}
} // namespace vond
