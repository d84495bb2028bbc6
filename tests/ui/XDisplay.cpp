#include "tests/ui/XDisplay.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace vond::test
{
bool hasDisplay()
{
    static const bool available = []
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        XCloseDisplay (display);
        return true;
    }();
    return available;
}

void registerWindowManagerAtoms()
{
    // The names JUCE's X11 layer looks up without creating them.
    static const bool done = []
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);
        XSync (display, False);
        return true;   // the connection stays open until the process ends
    }();
    static_cast<void> (done);
}
} // namespace vond::test
