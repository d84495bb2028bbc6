#pragma once
// The application binary as a user runs it, for the tests that start it: on its own virtual
// display (xvfb-run) through tests/ui/app-session.sh, its window photographed with xwd, its
// screen reached through its X server as a pointing device reaches it.

#include "tests/support/TempFolder.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

class VondrelAudioProcessorEditor;

#include <functional>
#include <optional>
#include <vector>
#include <sys/types.h>

struct _XDisplay;

namespace vond::test
{
// The app's executable, as built.
const juce::File& appBinary();

// Whether a program of that name is on the PATH.
bool installed (const char* tool);

// A child process started without a shell, its output into a log file; stopped with SIGTERM
// (then SIGKILL) when it is still running at the end of its scope.
class Spawned
{
public:
    Spawned (const juce::StringArray& args, const juce::File& log);
    ~Spawned() { stop(); }

    // The exit code once the process ended within the time, else -1.
    int wait (int milliseconds);
    void stop();
    bool started() const { return pid > 0; }

private:
    pid_t pid = -1;
};

// A tool's standard output, or empty when it failed.
juce::String outputOf (const juce::StringArray& args);

// The app on its own X display, from start to the stop file (tests/ui/app-session.sh): a bare X
// server, or a desktop whose window manager (openbox, without a compositor) runs before the app
// starts.
enum class WindowManager { none, openbox };

class AppSession
{
public:
    explicit AppSession (int seconds, WindowManager manager = WindowManager::none);
    ~AppSession() { stop(); }

    bool waitUntilShown (int milliseconds) const;

    // Asks the session for a new dump of the window (window.xwd) while the app runs; whether it
    // came within the time.
    bool redump (int milliseconds) const;

    // The window's dump, taken again while it does not show what `shows` looks for (a loaded
    // machine paints late), for at most a minute: the last one taken.
    juce::Image dumpShowing (const std::function<bool (const juce::Image&)>& shows) const;

    // Asks the session to end the app; whether the window had opened.
    bool stop();

    juce::File file (const juce::String& name) const { return folder / name; }

    // The app's process id, once started.
    pid_t appPid() const;

    // The app's exit status once it has gone within the time (128 + n when signal n ended it),
    // else -1.
    int waitForAppExit (int milliseconds) const;

private:
    TempFolder folder;
    Spawned session;
};

// An xwd window dump (X Window Dump format 7, ZPixmap, 24 or 32 bits per pixel) as an image.
juce::Image readWindowDump (const juce::File& file);

// The accent colour of the header's line and the primary button.
inline bool amber (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 80; }

// Where the editor stands in a dump of the app's window: found by the amber line 3 px above the
// header's foot, which spans the whole editor.
std::optional<juce::Point<int>> editorIn (const juce::Image& shot);

// The window's top-left corner on the screen, from xwininfo's description of it (window.txt).
juce::Point<int> screenPosition (const juce::File& windowInfo);

// Where a part of the editor stands in the app's first window (the size a fresh start gives),
// in the editor's coordinates: laid out by an editor of the same size in this process.
juce::Rectangle<int> inFirstWindow (const std::function<juce::Component& (VondrelAudioProcessorEditor&)>& part);

// The app's X server, reached as another client of it: the pointer moved, its buttons pressed and
// keys typed as a pointing device and a keyboard do it (the XTest extension; the server hands a
// key to the window holding the input focus), the windows on the screen listed and its pixels
// read. Close it before the session ends: a connection that loses its server ends the process.
class AppScreen
{
public:
    explicit AppScreen (const AppSession& app);
    ~AppScreen();

    bool ready() const { return display != nullptr; }

    // Moves the pointer to a point of the screen and presses and releases a button there `times`
    // times (1 is the left button, 3 the right one, 4 the wheel turned up a notch).
    void press (juce::Point<int> at, unsigned button, int times = 1);

    // Types a key (an X keysym), with Control and Shift held around it as asked.
    bool type (unsigned long keysym, bool control = false, bool shift = false);

    // The top-level windows that are shown, with their places on the screen: the app's window
    // (or the window manager's frame around it), and a menu or a dialog while one is open.
    struct Window
    {
        unsigned long id = 0;
        juce::Rectangle<int> bounds;
        bool operator== (const Window& other) const { return id == other.id; }
    };
    std::vector<Window> shownWindows();

    // The first window shown that is none of `before`, once one shows within the time.
    std::optional<Window> newWindow (const std::vector<Window>& before, int milliseconds);

    // Whether the window (or one inside it, as a window manager's frame holds the app's window)
    // holds the input focus within the time: a window that opened takes it a moment later.
    bool focused (const Window& window, int milliseconds);

    // Whether the window is gone from the screen within the time.
    bool gone (const Window& window, int milliseconds);

    // What the screen shows in an area (clipped to the screen).
    juce::Image pixels (juce::Rectangle<int> area);

private:
    _XDisplay* display = nullptr;
};

// Writes the app's own settings into the test's home with automatic update checks off, so no
// run of the app asks the maker's service.
void switchOffUpdateChecks (const ScopedHome& home);
} // namespace vond::test
