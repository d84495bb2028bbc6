#include "tests/ui/XDisplay.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace vond::test
{
namespace
{
// One connection for the whole process, never closed: when the last client of an X server
// disconnects, the server resets and forgets every atom interned so far, and a connection that
// opens meanwhile can be cut by the reset. Keeping this one open rules both out.
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}
} // namespace

bool hasDisplay()
{
    return display() != nullptr;
}

void registerWindowManagerAtoms()
{
    // The names JUCE's X11 layer looks up without creating them.
    static const bool done = []
    {
        if (display() == nullptr)
            return false;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display(), name, False);
        XSync (display(), False);
        return true;
    }();
    static_cast<void> (done);
}
} // namespace vond::test
