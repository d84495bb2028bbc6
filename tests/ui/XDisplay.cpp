#include "tests/ui/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

juce::Image windowPixels (unsigned long window, juce::Rectangle<int> area)
{
    auto* d = display();
    XWindowAttributes attributes {};
    if (d == nullptr || XGetWindowAttributes (d, (Window) window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    // A request outside the window is an X error, which ends the process.
    area = area.getIntersection ({ 0, 0, attributes.width, attributes.height });
    if (area.isEmpty())
        return {};

    XSync (d, False);
    auto* shown = XGetImage (d, (Window) window, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                             (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (shown == nullptr)
        return {};

    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return (juce::uint8) 0;
        while ((mask & 1u) == 0)
        {
            mask >>= 1;
            pixel >>= 1;
        }
        return (juce::uint8) (pixel & mask & 0xffu);
    };

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (shown, x, y);
            image.setPixelAt (x, y, juce::Colour (channel (pixel, shown->red_mask), channel (pixel, shown->green_mask),
                                                  channel (pixel, shown->blue_mask)));
        }
    XDestroyImage (shown);
    return image;
}
} // namespace vond::test
