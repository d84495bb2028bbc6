#pragma once
// Keeps the keyboard with the editor: whatever window of the program closes, the keys reach the
// editor again at once, without a click.
//
// Popup menus, alerts, dialogs and file choosers are top-level windows of their own: the editor's,
// and those of the standalone shell around it (its Options menu, the audio settings dialog, the
// state file choosers). Each may take the window system's input focus: an alert, a dialog and a
// chooser when they open, a menu once its shadow maps or when it is clicked. When such a window
// goes, a bare X server hands the focus to the root window, where no key reaches the editor; a
// window manager hands it back to the editor's window, where JUCE gives the keyboard to the
// component that had it last, which may be a part of the shell (its Options button, its title
// bar) that passes no key to the editor.
//
// KeyboardHome watches every top-level window of the program but the editor's own: each one met
// when the keyboard focus moves (a window that takes the focus is met as it opens) and each menu
// handed to watch() as it opens (menus take no keyboard focus of their own). When a watched
// window is hidden or deleted while it holds the input focus, the focus goes to the program's
// window that stays in front (the menu a submenu came from, an alert opened meanwhile), else to
// the editor: the component in it that had the focus last. And whenever the keyboard focus lands
// on a part of the editor's window outside the editor, it goes on to the editor. A window that no
// longer holds the focus when it goes (another program took it) leaves it where it is.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace vond::focus
{
class KeyboardHome : private juce::FocusChangeListener
{
public:
    // The editor, as home of the keyboard while it lives (the newest home acts, when there are
    // several).
    explicit KeyboardHome (juce::Component& editor);
    ~KeyboardHome() override;

private:
    class Watch;

    void globalFocusChanged (juce::Component* focused) override;
    void watchShownWindows();
    void watch (juce::Component& window);
    void windowGoing (juce::Component& window);
    void windowDeleted (juce::Component& window);
    void comeHome();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> lastFocused;   // in the editor
    std::map<juce::Component*, std::unique_ptr<Watch>> watches;

    friend void watch (juce::Component&);
    JUCE_DECLARE_NON_COPYABLE (KeyboardHome)
};

// A window that takes no keyboard focus when it opens (a popup menu, from the look and feel),
// watched from the start.
void watch (juce::Component& window);
} // namespace vond::focus
