#pragma once
// The X display for programs that open real windows outside JUCE's standalone shell (the UI
// tests and the editor benchmark).

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vond::test
{
// Whether an X display can be opened (DISPLAY set and reachable).
bool hasDisplay();

// On a bare X server with no window manager, JUCE 7 looks some window-manager atoms
// (WM_PROTOCOLS and others) up "only if they exist" and then uses the missing atom, which the
// server answers with BadAtom, killing a program that did not install JUCE's standalone error
// handler. Interns them once per process, on a connection kept open so the server does not
// reset and forget them. Call it before JUCE first connects to the display. Run the server with
// -noreset where other clients come and go before the program connects.
void registerWindowManagerAtoms();

// While one lives, X errors are ignored instead of ending the process (Xlib's default): for
// requests about windows of another program, which may go at any moment (a quitting app). A
// request that fails then returns its failure, as XGetWindowAttributes returns 0. Pending errors
// are collected before and after, so only this scope's own are ignored. Message thread only.
class XErrorsIgnored
{
public:
    explicit XErrorsIgnored (void* xDisplay);
    ~XErrorsIgnored();

private:
    void* const display;

    JUCE_DECLARE_NON_COPYABLE (XErrorsIgnored)
};

// What a connection's server shows of a window or the root window (an X drawable id) within area
// (its pixels; the area must lie inside it), as an opaque image; null when it cannot be read.
juce::Image drawablePixels (void* xDisplay, unsigned long drawable, juce::Rectangle<int> area);

// What the X server shows of a window (an X window id) within area (window pixels, clipped to
// the window): the pixels the program has put on the screen, as an opaque image; null when the
// window cannot be read.
juce::Image windowPixels (unsigned long window, juce::Rectangle<int> area);

// Types a key as a keyboard does: pressed and released through the server's XTEST extension, with
// Control and Shift held around it as asked. The server hands it to the window that holds the
// input focus (to the one under the pointer while the focus is on the root window), whichever
// that is; nothing is injected into a JUCE peer. keysym is an X keysym (XK_z, XK_Return, ...).
// False when the display or the extension is missing.
bool typeKeyOnServer (unsigned long keysym, bool control = false, bool shift = false);

// The same on another connection's server (a Display*), which needs the extension.
bool typeKeyOn (void* xDisplay, unsigned long keysym, bool control = false, bool shift = false);

// The real pointer moved to a position on the screen, and its left button pressed or released,
// through XTEST: the server delivers them as a mouse's, to the window under the pointer. False
// when the display or the extension is missing.
bool movePointerOnServer (int screenX, int screenY);
bool pressLeftButtonOnServer (bool down);

// The pixels the server shows in a rectangle of the screen (every window in it as it stands now,
// menus over the editor included), row by row as 0xRRGGBB; empty when it cannot be read.
std::vector<uint32_t> screenPixels (int x, int y, int width, int height);

// Sends the window's own client a message it ignores (a ClientMessage of a type nobody knows),
// from the tests' connection. Events the client's Xlib has already read off the socket (a
// round trip reads whatever came before its reply) wait in its queue until more data arrives:
// JUCE's loop only looks when the socket is readable. The message makes it readable, so a
// FocusIn queued that way is handled now rather than in the middle of a later gesture.
void wakeWindowOwner (unsigned long window);

// The window that holds the server's input focus (None, PointerRoot or a window id).
unsigned long inputFocusWindow();

// A small mapped window of another X client (a connection of its own, not JUCE's), standing in
// for another program's window.
class ForeignWindow
{
public:
    ForeignWindow();
    ~ForeignWindow();

    // Gives it the input focus, as a window manager does when the user clicks another program.
    void takeFocus();
    bool hasFocus() const;

private:
    unsigned long window = 0;
};
} // namespace vond::test
