#pragma once
// Gives the keyboard focus back to the editor when one of the program's other windows closes.
//
// Popup menus, alerts and JUCE's file chooser are top-level windows of their own, and each takes
// the window system's input focus: an alert and a chooser when they open, a menu once its shadow
// maps or when it is clicked. When such a window goes, the X server hands the focus to the root
// window, so no key reaches the editor (undo, redo, Escape) until the user clicks into it again.
//
// returnWhenClosed watches one such window: when it is hidden or deleted while it holds the input
// focus, the focus goes back to the component that had it when the watch began (the button that
// opened a menu, the rack view, the editor). A window that no longer holds the focus when it goes
// (another program took it meanwhile, so JUCE dismissed the menu) leaves it where it is.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vond::focus
{
// Watches a top-level window of the program until it is deleted. The focus goes back to home;
// without one, to the component focused now outside the window, and when there is none (a
// submenu opens from a menu that holds the focus) to the home of the last watch.
void returnWhenClosed (juce::Component& window, juce::Component* home = nullptr);

// After FileChooser::launchAsync: watches JUCE's own chooser, the newest modal component then (it
// has taken the focus already, so the caller names home). The system's chooser (zenity,
// kdialog) is another program's window and is not watched.
void returnWhenChooserCloses (juce::Component& home);
} // namespace vond::focus
