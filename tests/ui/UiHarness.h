#pragma once
// The real processor and its editor in a real top-level X window, driven as a user drives it:
// mouse, wheel, keys and file drops are injected through the window's juce::ComponentPeer at
// positions computed from the rack geometry, and the message loop runs between steps so that
// timers, asynchronous menus and alerts act. Popup menus and alert windows are found among the
// desktop's windows and driven by keys. Snapshots (PNG) go to build/ui-artifacts/ for a person to
// look at; tests check pixels at computed places, never against golden images.
//
// Needs an X display: test.sh runs ctest under xvfb-run when DISPLAY is unset. Tests start with
// VOND_REQUIRE_DISPLAY() so that they skip, rather than fail, without one.
//
//     VOND_REQUIRE_DISPLAY();
//     vond::test::EditorWindow window;                        // starter patch, 1400 x 860
//     auto& view = window.editor().rackView;
//     window.click (window.inPeer (view, { 100.0f, 200.0f }));  // rack view coordinates
//     window.pump();
//     window.snapshot ("after-click");
//
// Everything runs on the test's thread, which is JUCE's message thread.

#include "app/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/XDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vond::test
{
#define VOND_REQUIRE_DISPLAY()                                   \
    do                                                           \
    {                                                            \
        if (! ::vond::test::hasDisplay())                        \
            GTEST_SKIP() << "needs an X display (run under xvfb-run)"; \
    } while (false)

// How long a wait for something that must happen may take (ms): a loaded machine runs the
// message loop, timers and other processes late, so a wait ends as soon as its condition holds but
// gives up only after this.
inline constexpr int patience = 10000;

// Counts the vertical blanks of the display a component's window is on, as JUCE hands them to
// the views' polls (ui/FramePoll.h). A loaded machine delays the blanks as much as the polls they
// clock, so a rate or a wait counted in blanks holds where one in milliseconds would not.
struct BlankCounter
{
    explicit BlankCounter (juce::Component& c) : attachment (&c, [this] { ++count; }) {}

    int count = 0;
    const juce::VBlankAttachment attachment;
};

// How many blanks a second the display of a component's window gives at most (Hz): its refresh
// rate, or 100 where the display states none (Xvfb), as JUCE's X11 peer clocks them.
double blankRate (const juce::Component& c);

class EditorWindow
{
public:
    // setup runs on the processor before the editor is created (restore a state, load a patch,
    // set view properties, write settings). HOME points at a fresh temp folder for the window's
    // whole life, so the user's settings and patches are never touched; the settings file is
    // Settings.xml in it (settings::fileForTests). Nothing leaves the machine: the update check
    // has no service address (it fails without a request) until a test sets one, and links and
    // folders are recorded in opened() instead of being opened.
    explicit EditorWindow (const std::function<void (VondrelAudioProcessor&)>& setup = {});
    ~EditorWindow();

    VondrelAudioProcessor& processor() { return *processorHolder; }
    VondrelAudioProcessorEditor& editor() { return *editorHolder; }
    juce::ComponentPeer& peer() { return *editorHolder->getPeer(); }

    // Every address or folder the program asked vond::launcher to open, in order.
    const juce::StringArray& opened() const { return openedTargets; }

    // Closes the window as the user does (the editor goes, the processor stays) and runs the
    // message loop briefly.
    void closeEditor();

    // Runs the message loop for the given time (timers, async calls, repaints, menus).
    void pump (int milliseconds = 60);

    // Runs the message loop for the given time in slices of 33 ms, before each processing as
    // much audio (no MIDI, blocks of 128 samples) as the slice lasts, as an audio device does
    // meanwhile. The processor is prepared at 48 kHz on first use.
    void play (int milliseconds);

    // Runs the message loop until the condition holds or the time is up; the condition's last value.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = patience);

    // A point in a component's coordinates, as a position within the window (the peer), through
    // every transform between them (the rack view's zoom included).
    juce::Point<float> inPeer (const juce::Component& c, juce::Point<float> local) const;

    // The centre of a component, as a position within the window.
    juce::Point<float> centreOf (const juce::Component& c) const;

    // Mouse input at positions within the window. Keyboard modifiers (Ctrl, Shift, Alt) are
    // taken from mods; a mouse button too (left when none is given, for down, drag and up).
    // Two clicks at one place within JUCE's double-click time make a double-click.
    void mouseMove (juce::Point<float> at, juce::ModifierKeys mods = {});
    void mouseDown (juce::Point<float> at, juce::ModifierKeys mods = {});
    void mouseDrag (juce::Point<float> to, juce::ModifierKeys mods = {});
    void mouseUp (juce::Point<float> at, juce::ModifierKeys mods = {});
    void click (juce::Point<float> at, juce::ModifierKeys mods = {});
    void rightClick (juce::Point<float> at);

    // A press, a drag through `steps` even steps, and a release.
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8, juce::ModifierKeys mods = {});

    // Wheel movement (JUCE units: 1.0 is a large step; a notch of a mouse wheel is about 0.23).
    void wheel (juce::Point<float> at, float deltaY, float deltaX = 0.0f, juce::ModifierKeys mods = {});

    // A key into the window (to its focused component, or the editor); whether it was used. The
    // peer hands it on whichever window holds the keyboard focus.
    bool key (const juce::KeyPress& key);

    // A key typed on the X server's keyboard (typeKeyOnServer): it reaches the editor only when
    // one of the program's windows holds the input focus. Letters, digits, Return, Escape and Tab,
    // with Ctrl and Shift; the test pumps and checks what the key did. False when it could not be
    // typed (no XTEST extension, a key without a keysym).
    bool typeKey (const juce::KeyPress& key);

    // A left click of the real pointer on the centre of a component of any of the program's
    // windows (a menu item, an alert's button), delivered by the X server as a mouse's click: the
    // window under the pointer receives it, and JUCE gives that window the input focus, as it does
    // for a user. The pointer is parked outside every window again afterwards. False without the
    // XTEST extension.
    bool clickOnServer (juce::Component& target);

    // Files dragged from the desktop and dropped at a position (delivered asynchronously: pump).
    bool dropFiles (juce::Point<float> at, const juce::StringArray& files);

    // Clicks the button and waits for the menu it opens; whether one opened.
    bool openMenu (juce::Component& button);

    // The "Title. Message" of the alert that opens within the time, answered with Return; empty
    // when none opened.
    juce::String answerAlert (int withinMilliseconds = patience);

    // Moves the real X pointer, for code that reads juce::Desktop::getMousePosition. Injected
    // mouse events do not move it.
    void warpPointer (juce::Point<float> at);

    // What the X server shows where the editor is (menus and alerts over it included), as the
    // user sees it, written to the artifacts like a snapshot. Unlike snapshot() nothing is painted
    // for it: pixels the program failed to repaint show as they were left.
    juce::Image screenshot (const juce::String& name);

    // Pictures: a snapshot of the editor (or one component of it) at scale 1, written as
    // <artifacts>/<Suite>.<Test>-<name>.png, and returned for pixel checks.
    juce::Image snapshot (const juce::String& name, juce::Component* component = nullptr);

    // What the window shows on the screen where a component is (the pixels of its bounds within
    // the window, through the zoom): only what was repainted since it changed. Written as an
    // artifact like a snapshot; null when the component is out of the window.
    juce::Image onScreen (const juce::String& name, const juce::Component& component);

private:
    juce::ModifierKeys withButton (juce::ModifierKeys mods) const;
    void inject (juce::Point<float> at, juce::ModifierKeys mods);

    struct AtomsFirst
    {
        AtomsFirst() { registerWindowManagerAtoms(); }   // before JUCE connects to the server
    };

    // The program's globals that tests redirect, as they were before this window.
    struct Redirected
    {
        Redirected();
        ~Redirected();
        juce::File settingsFile;
        juce::String serviceAddress;
        std::function<void (const juce::String&)> opener;
    };

    ScopedHome home;
    Redirected redirected;
    bool prepared = false;
    juce::StringArray openedTargets;
    AtomsFirst atomsFirst;
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<VondrelAudioProcessor> processorHolder;
    std::unique_ptr<VondrelAudioProcessorEditor> editorHolder;
};

// The other top-level windows: the newest visible popup menu (a submenu when one is open), the
// newest visible alert window, the newest visible window of a type (JUCE's file chooser dialog);
// null when there is none.
juce::Component* findPopupMenu();
juce::AlertWindow* findAlertWindow();

template <typename Window>
Window* findDesktopWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* w = dynamic_cast<Window*> (desktop.getComponent (i)); w != nullptr && w->isVisible())
            return w;
    return nullptr;
}

// An alert's title and message as "Title. Message" (JUCE 7 keeps them for accessibility only).
inline juce::String alertText (const juce::AlertWindow& alert) { return alert.getDescription(); }

// A key into another top-level window (a menu or an alert) through its own peer.
bool pressKeyIn (juce::Component& window, const juce::KeyPress& key);

// Chooses the n-th enabled item of the newest open menu (counted from 1, separators and headers
// not counted) with Down and Return. Whether a menu was open.
bool chooseMenuItem (int n);

// One line of the newest open menu as the user reads it: its text, whether it can be chosen or
// opened (submenus can; disabled information lines and headers cannot), and its tick.
struct MenuLine
{
    juce::String text;
    bool enabled = false;
    bool ticked = false;
};

// The lines of the newest open menu (a submenu when one is open), separators left out; empty
// when no menu is open.
std::vector<MenuLine> menuLines();

// The item of the n-th enabled line of the newest open menu (counted as chooseMenuItem counts),
// or of the line that shows a text (a header too); null when there is none.
juce::Component* menuItem (int n);
juce::Component* menuItem (const juce::String& text);

// The button of a window (an alert, a dialog) that shows the text, or null.
juce::Button* buttonIn (juce::Component& window, const juce::String& text);

// The texts of the ticked lines of the newest open menu.
juce::StringArray tickedLines();

// Opens the submenu of the n-th enabled item of the newest open menu (Down, Right), to read it.
// Whether the submenu opened.
bool openSubmenu (int n);

// Walks down a menu and its submenus and chooses the last item of the path: path[0] counts the
// enabled items of the newest open menu as chooseMenuItem does; each further entry opens the
// submenu under the item before it (Right) and counts within it from 1. Whether every menu along
// the way was open.
bool chooseMenuPath (std::initializer_list<int> path);

// Whether a popup menu is open, running the message loop until one shows or the time is up.
bool menuOpens (int timeoutMilliseconds = patience);

// The panel of a module id in the rack view, or null.
ModulePanel* panelOf (RackView& view, int moduleId);

// The first panel of a module type in the rack view; throws when there is none.
ModulePanel& panelOfType (RackView& view, const juce::String& type);

// Where snapshots go (build/ui-artifacts), created on first use.
juce::File artifactFolder();

// Writes an image as PNG into the artifact folder (the suite and test names are prefixed).
juce::File writeArtifact (const juce::Image& image, const juce::String& name);

// The colour of one pixel, opaque images assumed; (x, y) in image pixels.
inline juce::Colour pixelAt (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }

// Whether two colours differ by at most `tolerance` in each channel (0..255).
bool colourNear (juce::Colour a, juce::Colour b, int tolerance = 2);
} // namespace vond::test
