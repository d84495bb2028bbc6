#pragma once
// Hands JUCE the X events that its connection has read but not handed on.
//
// JUCE's X11 loop takes events only when the connection's socket becomes readable. Whatever
// the server sent before the reply to a synchronous request (JUCE syncs after destroying a
// window; asking who holds the focus, or a window's attributes, waits for a reply) is read with
// that reply into Xlib's own queue, and waits there until the next bytes arrive. The Expose
// events for the area a closing menu, dialog or file chooser uncovers come that way, as the
// window is destroyed: on a desktop with a window manager and no compositor the closed window's
// picture stayed on the rack until the pointer moved over it.
//
// At each vertical blank of the owner's display, when Xlib holds events, a message that nothing
// handles is sent to the owner's own window: its arrival makes the socket readable, and JUCE's
// loop takes everything queued. The check reads a count in memory; the message goes only when
// events wait. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vond
{
class XQueueWake
{
public:
    explicit XQueueWake (juce::Component& owner);

private:
    void check();

    juce::Component& owner;
    juce::VBlankAttachment attachment;   // last: detached before the rest goes
};
} // namespace vond
