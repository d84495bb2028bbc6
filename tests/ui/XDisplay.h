#pragma once
// The X display for programs that open real windows outside JUCE's standalone shell (the UI
// tests and the editor benchmark).

#include <juce_graphics/juce_graphics.h>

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

// What the X server shows of a window (an X window id) within area (window pixels, clipped to
// the window): the pixels the program has put on the screen, as an opaque image; null when the
// window cannot be read.
juce::Image windowPixels (unsigned long window, juce::Rectangle<int> area);
} // namespace vond::test
