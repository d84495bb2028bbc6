/*
 * Gives the UI tests direct access to the X server through one process-wide Xlib connection:
 * reading back pixels of windows and the screen, faking pointer and key input through XTEST,
 * querying and moving the input focus, and creating another client's window. Most functions use
 * the connection from display(), which is null when no server is reachable; they then return
 * false, an empty result or do nothing. Most requests end with XSync, so by the time a call
 * returns the server has handled it and reported any error. XErrorsIgnored swaps in a handler that
 * discards errors and puts the previous one back when it goes.
 */
#include "tests/ui/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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
    // A function-local static, so it is opened once, on first use; it stays null for the whole
    // process when the open fails.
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

        // With only_if_exists False, each atom is created when the server does not have it yet.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display(), name, False);
        // The round trip makes sure every atom exists on the server before this returns.
        XSync (display(), False);
        return true;
    }();
    // The flag is kept only so the lambda runs once; this line keeps the compiler from warning
    // about an unused variable.
    static_cast<void> (done);
}

namespace
{
// The handler that was in place when the scope began, put back by the destructor.
XErrorHandler handlerBeforeIgnoring = nullptr;
// Returning 0 discards the error, so the failing request just reports its own failure.
int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

XErrorsIgnored::XErrorsIgnored (void* xDisplay) : display (xDisplay)
{
    if (display == nullptr)
        return;
    // Syncing first delivers errors of earlier requests to the previous handler, not to
    // ignoreError.
    XSync (static_cast<Display*> (display), False);
    handlerBeforeIgnoring = XSetErrorHandler (ignoreError);
}

XErrorsIgnored::~XErrorsIgnored()
{
    if (display == nullptr)
        return;
    // Sync before restoring, so errors of this scope's requests still reach ignoreError.
    XSync (static_cast<Display*> (display), False);
    XSetErrorHandler (handlerBeforeIgnoring);
}

juce::Image drawablePixels (void* xDisplay, unsigned long drawable, juce::Rectangle<int> area)
{
    auto* d = static_cast<Display*> (xDisplay);
    if (d == nullptr || area.isEmpty())
        return {};

    XSync (d, False);
    auto* shown = XGetImage (d, (Drawable) drawable, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                             (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (shown == nullptr)
        return {};

    // Shifts the pixel and mask right until the mask's lowest set bit is bit 0, then keeps 8 bits:
    // mask 0x00FF00 with pixel 0x123456 shifts 8 times and gives 0x34.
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

    // Not cleared, since the loop below writes every pixel.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (shown, x, y);
            pixels.setPixelColour (x, y, juce::Colour (channel (pixel, shown->red_mask), channel (pixel, shown->green_mask),
                                                       channel (pixel, shown->blue_mask)));
        }
    XDestroyImage (shown);
    return image;
}

juce::Image windowPixels (unsigned long window, juce::Rectangle<int> area)
{
    auto* d = display();
    // The window may be destroyed at any moment; then XGetWindowAttributes returns 0 instead of
    // ending the process.
    const XErrorsIgnored windowMayGo (d);
    XWindowAttributes attributes {};
    // An unmapped window has no contents on the screen to read.
    if (d == nullptr || XGetWindowAttributes (d, (Window) window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    // A request outside the window is an X error, which ends the process.
    return drawablePixels (d, window, area.getIntersection ({ 0, 0, attributes.width, attributes.height }));
}

namespace
{
// The display, when it has the XTEST extension.
Display* testingDisplay()
{
    // The extension is queried once per process.
    static const bool hasExtension = []
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return display() != nullptr && XTestQueryExtension (display(), &event, &error, &major, &minor);
    }();
    return hasExtension ? display() : nullptr;
}
} // namespace

void wakeWindowOwner (unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    // The atom is created on first use, since no existing one is looked up.
    event.xclient.message_type = XInternAtom (d, "VONDREL_TEST_WAKE", False);
    event.xclient.format = 32;
    XSendEvent (d, (Window) window, False, 0, &event);   // no mask: to the window's creator
    XFlush (d);
}

bool movePointerOnServer (int screenX, int screenY)
{
    auto* d = testingDisplay();
    if (d == nullptr)
        return false;
    // Screen -1 moves the pointer on the screen it is currently on.
    XTestFakeMotionEvent (d, -1, screenX, screenY, CurrentTime);
    XSync (d, False);
    return true;
}

bool pressLeftButtonOnServer (bool down)
{
    auto* d = testingDisplay();
    if (d == nullptr)
        return false;
    // Button 1 is the left button.
    XTestFakeButtonEvent (d, 1, down ? True : False, CurrentTime);
    XSync (d, False);
    return true;
}

bool typeKeyOn (void* xDisplay, unsigned long keysym, bool control, bool shift)
{
    auto* d = static_cast<Display*> (xDisplay);
    if (d == nullptr)
        return false;

    // XKeysymToKeycode gives 0 when no key on the keyboard produces the keysym.
    const auto code = [d] (unsigned long sym) { return XKeysymToKeycode (d, (KeySym) sym); };
    const KeyCode key = code (keysym), controlKey = code (XK_Control_L), shiftKey = code (XK_Shift_L);
    if (key == 0)
        return false;

    // Modifiers go down before the key and come up after it, in reverse order, as a keyboard sends
    // them.
    if (control)
        XTestFakeKeyEvent (d, controlKey, True, CurrentTime);
    if (shift)
        XTestFakeKeyEvent (d, shiftKey, True, CurrentTime);
    XTestFakeKeyEvent (d, key, True, CurrentTime);
    XTestFakeKeyEvent (d, key, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent (d, shiftKey, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent (d, controlKey, False, CurrentTime);
    XSync (d, False);
    return true;
}

bool typeKeyOnServer (unsigned long keysym, bool control, bool shift)
{
    return typeKeyOn (testingDisplay(), keysym, control, shift);
}

std::vector<uint32_t> screenPixels (int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    auto* d = display();
    if (d == nullptr || width <= 0 || height <= 0)
        return pixels;

    XSync (d, False);
    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;

    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        // The same shifting as in drawablePixels, but a zero mask leaves the pixel unshifted and
        // keeps its low byte.
        while (mask != 0 && (mask & 1u) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return (uint32_t) ((pixel >> shift) & 0xFFu);
    };
    pixels.reserve ((size_t) width * (size_t) height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const auto p = XGetPixel (image, column, row);
            // Packs the channels as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456.
            pixels.push_back (channel (p, image->red_mask) << 16 | channel (p, image->green_mask) << 8 | channel (p, image->blue_mask));
        }
    XDestroyImage (image);
    return pixels;
}

unsigned long inputFocusWindow()
{
    // Stays None when there is no display.
    Window focus = None;
    int revert = 0;
    if (display() != nullptr)
        XGetInputFocus (display(), &focus, &revert);
    return focus;
}
ForeignWindow::ForeignWindow()
{
    if (auto* d = display())
    {
        // A 100-by-100 window with no border, placed at 1700,1000 on the root window.
        window = XCreateSimpleWindow (d, DefaultRootWindow (d), 1700, 1000, 100, 100, 0, 0, 0);
        XMapWindow (d, window);
        // The sync makes the window exist and be mapped before the constructor returns; without a
        // display, window stays 0 and the other members do nothing.
        XSync (d, False);
    }
}

ForeignWindow::~ForeignWindow()
{
    if (window != 0)
    {
        XDestroyWindow (display(), window);
        XSync (display(), False);
    }
}

void ForeignWindow::takeFocus()
{
    if (window != 0)
    {
        // RevertToParent hands the focus to the parent if this window becomes unviewable.
        XSetInputFocus (display(), window, RevertToParent, CurrentTime);
        XSync (display(), False);
    }
}

bool ForeignWindow::hasFocus() const
{
    return window != 0 && inputFocusWindow() == window;
}
} // namespace vond::test
