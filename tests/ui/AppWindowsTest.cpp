// The app's other windows closing, as a new user meets them on the real app's window (its own X
// display, tests/ui/AppSession.h): the shell's title bar Options menu and its audio settings
// dialog, the editor's file chooser, and the alert that follows a chooser's failed load. Each is
// opened and closed through the X server as a mouse and a keyboard do it, on a desktop with a
// window manager (openbox, no compositor) and on a bare X server. Right after, with no click,
// Ctrl+Z and Ctrl+Shift+Z must reach the editor (its Redo arrow lights up and goes dim again),
// and the screen where the window stood must show again what it showed before the window opened,
// with the pointer left where the last gesture put it.

#include "app/ShellSettings.h"
#include "app/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "tests/ui/AppSession.h"
#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

#include <X11/keysym.h>

namespace vond
{
namespace
{
using namespace test;

// The state the app starts from: one row of 84 HP at zoom 1, a VCO at HP 0 and a WAVETABLE at
// HP 60, with an unreadable "table" as the only .wav file in the home folder (where the table
// chooser opens). Where the VCO's first knob and a clear spot of the WAVETABLE's face are (rack
// view pixels).
struct StartingRack
{
    juce::Point<int> knob, wavetableFace;
};

StartingRack writeStartingRack (const ScopedHome& home)
{
    VondrelAudioProcessor processor;
    processor.loadEmptyRack();
    processor.uiState.setProperty ("zoom", 1.0, nullptr);
    auto& rack = processor.rack;
    rack.setRackSize (1, 84);
    const int vco = rack.addModule ("vco", 0, 0);
    rack.addModule ("wavetable", 0, 60);
    rack.clearHistory();

    StartingRack where;
    const auto& spec = rack.findPlacement (vco)->module->spec;
    for (const auto& p : spec.params)
        if (p.kind == ControlKind::knob)
        {
            where.knob = geometry::panelTopLeft (0, 0) + juce::Point<float> (geometry::mm (p.x), geometry::mm (p.y)).roundToInt();
            break;
        }
    where.wavetableFace = geometry::panelTopLeft (0, 60) + juce::Point<int> (3, 200);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    shell::SettingsFile settings;
    settings.setValue ("filterState", state.toBase64Encoding());
    EXPECT_TRUE (settings.write());

    EXPECT_TRUE (home.home.folder.getChildFile ("broken.wav").replaceWithText ("not audio"));
    return where;
}

// The app on one desktop, and the gestures the cases are made of, on the screen's coordinates.
class AppDesktop
{
public:
    AppDesktop (WindowManager manager, const StartingRack& rack) : app (120, manager), where (rack) {}

    // Whether the app's window showed its editor; the places of both then known.
    bool start()
    {
        if (! app.waitUntilShown (40000))
            return false;
        const auto shot = app.dumpShowing ([] (const juce::Image& s) { return editorIn (s).has_value(); });
        const auto found = editorIn (shot);
        if (! found)
            return false;
        window = screenPosition (app.file ("window.txt"));
        titleBarHeight = found->y;
        editor = window + *found;
        screen = std::make_unique<AppScreen> (app);
        return screen->ready();
    }

    ~AppDesktop()
    {
        screen = nullptr;   // closed before the app's display goes
        app.stop();
    }

    juce::Point<int> inRack (juce::Point<int> p) const { return editor + juce::Point<int> (0, 58) + p; }

    // Turns the VCO's first knob by the wheel: one step of the undo history, which empties the
    // redo history.
    bool turnKnob()
    {
        screen->press (inRack (where.knob), 4, 3);
        return redoLitWithin (false);
    }

    // The Redo arrow in the header, lit while there is something to redo.
    bool redoLit()
    {
        static const auto redo = inFirstWindow ([] (auto& e) -> juce::Component& { return e.redoButton; });
        const auto arrow = screen->pixels (redo.reduced (6) + editor);
        float brightest = 0.0f;
        for (int y = 0; y < arrow.getHeight(); ++y)
            for (int x = 0; x < arrow.getWidth(); ++x)
                brightest = std::max (brightest, arrow.getPixelAt (x, y).getBrightness());
        return brightest > 0.75f;
    }

    bool redoLitWithin (bool lit)
    {
        for (int waited = 0; waited < patience; waited += 50)
        {
            if (redoLit() == lit)
                return true;
            juce::Thread::sleep (50);
        }
        return false;
    }

    // Presses a button of the pointer (the left one unless told) at a point and waits for the
    // window that opens.
    std::optional<AppScreen::Window> clickOpening (juce::Point<int> at, unsigned button = 1, int times = 1)
    {
        const auto shown = screen->shownWindows();
        screen->press (at, button, times);
        auto opened = screen->newWindow (shown, patience);
        if (opened)
            covered.push_back (opened->bounds);
        return opened;
    }

    // A menu takes no click in its first 250 ms (a press that opened it, released over it, picks
    // nothing): a user reads it first.
    static void readMenu() { juce::Thread::sleep (500); }

    // Types a key that closes the window and waits until it is gone. A dialog, a chooser or an
    // alert takes the input focus a moment after it shows (a window manager maps it first): the
    // key is typed once it has it, as a user sees the window before typing. A menu leaves the
    // focus where it is and takes the keys the program gets meanwhile.
    bool typeClosing (const AppScreen::Window& w, unsigned long keysym, bool takesFocus = true)
    {
        return (! takesFocus || screen->focused (w, patience)) && screen->type (keysym) && screen->gone (w, patience);
    }

    // The title bar's Options button (JUCE's standalone window puts it at x 8, 60 px wide).
    juce::Point<int> optionsButton() const { return window + juce::Point<int> (38, 6 + (titleBarHeight - 8) / 2); }

    // Whether the screen shows again, where the case's windows stood, what it showed before they
    // opened, but inside `open` (a window still shown): at most 2 % of those pixels differ (the
    // pointer's hover may light a button).
    bool uncoveredAreaRepainted (juce::Rectangle<int> open = {})
    {
        for (int waited = 0;; waited += 100)
        {
            bool all = true;
            for (const auto& area : covered)
                all = all && (area == open || differingShare (area, open) <= 0.02f);
            if (all)
                return true;
            if (waited >= patience)
                return false;
            juce::Thread::sleep (100);
        }
    }

    float differingShare (juce::Rectangle<int> area, juce::Rectangle<int> open)
    {
        const auto now = screen->pixels (area);
        int differing = 0, compared = 0;
        for (int y = 0; y < now.getHeight(); ++y)
            for (int x = 0; x < now.getWidth(); ++x)
            {
                const juce::Point<int> at (area.getX() + x, area.getY() + y);
                if (open.contains (at))
                    continue;
                const auto a = now.getPixelAt (x, y), b = before.getPixelAt (at.x, at.y);
                differing += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                                     + std::abs (a.getBlue() - b.getBlue()) > 48 ? 1 : 0;
                ++compared;
            }
        return (float) differing / (float) std::max (1, compared);
    }

    AppSession app;
    const StartingRack where;
    std::unique_ptr<AppScreen> screen;
    juce::Point<int> window, editor;
    int titleBarHeight = 0;
    juce::Image before;                          // the screen before the case's first window opened
    std::vector<juce::Rectangle<int>> covered;   // where the windows of the case stood
};

// The cases: each opens and closes windows of the app; whether it went as planned.
using Case = std::pair<const char*, std::function<bool (AppDesktop&)>>;

bool optionsMenuEscaped (AppDesktop& d)
{
    const auto menu = d.clickOpening (d.optionsButton());
    return menu && d.typeClosing (*menu, XK_Escape, false);
}

bool audioSettingsEscaped (AppDesktop& d)
{
    const auto menu = d.clickOpening (d.optionsButton());
    if (! menu)
        return false;
    d.readMenu();
    // "Audio/MIDI Settings...", the first item: 20 px high under a 1 px border.
    const auto dialog = d.clickOpening (menu->bounds.getTopLeft() + juce::Point<int> (60, 11));
    return dialog && d.screen->gone (*menu, patience) && d.typeClosing (*dialog, XK_Escape);
}

bool saveChooserEscaped (AppDesktop& d)
{
    static const auto save = inFirstWindow ([] (auto& e) -> juce::Component& { return e.saveButton; });
    const auto chooser = d.clickOpening (d.editor + save.getCentre());
    return chooser && d.typeClosing (*chooser, XK_Escape);
}

bool unreadableTableLoaded (AppDesktop& d)
{
    const auto menu = d.clickOpening (d.inRack (d.where.wavetableFace), 3);
    if (! menu)
        return false;
    d.readMenu();
    // "Load a wavetable (.wav)...": under the module's name, its first item and a separator.
    const auto chooser = d.clickOpening (menu->bounds.getTopLeft() + juce::Point<int> (60, 75));
    if (! chooser || ! d.screen->gone (*menu, patience))
        return false;
    // A double click on the list's first row, the only file: JUCE's chooser is 600 x 500, its list
    // under the folder's box.
    const auto alert = d.clickOpening (chooser->bounds.getTopLeft() + juce::Point<int> (100, 93), 1, 2);
    if (! alert || ! d.screen->gone (*chooser, patience))
        return false;
    // Around the alert, the menu and the chooser are gone from the screen while it is open.
    EXPECT_TRUE (d.uncoveredAreaRepainted (alert->bounds));
    return d.typeClosing (*alert, XK_Return);
}

void runCases (WindowManager manager, const std::vector<Case>& cases)
{
    ScopedHome home;
    switchOffUpdateChecks (home);
    const auto rack = writeStartingRack (home);

    AppDesktop desktop (manager, rack);
    ASSERT_TRUE (desktop.start()) << desktop.app.file ("app.log").loadFileAsString();

    for (const auto& [name, closeOne] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (desktop.turnKnob());
        juce::Thread::sleep (300);   // the knob's repaint
        desktop.before = desktop.screen->pixels ({ 0, 0, 1600, 1000 });
        desktop.covered.clear();

        ASSERT_TRUE (closeOne (desktop));
        const bool repainted = desktop.uncoveredAreaRepainted();
        EXPECT_TRUE (repainted);
        if (! repainted)
            writeArtifact (desktop.screen->pixels ({ 0, 0, 1600, 1000 }), juce::String ("stale-") + name);

        // Typed at once, with the pointer where the case left it.
        ASSERT_TRUE (desktop.screen->type (XK_z, true));
        EXPECT_TRUE (desktop.redoLitWithin (true)) << "Ctrl+Z did not undo";
        ASSERT_TRUE (desktop.screen->type (XK_z, true, true));
        EXPECT_TRUE (desktop.redoLitWithin (false)) << "Ctrl+Shift+Z did not redo";
    }
}

// Why the cases cannot run here, or "" when they can.
juce::String missingFor (std::initializer_list<const char*> tools)
{
    for (const auto* tool : tools)
        if (! installed (tool))
            return juce::String ("needs ") + tool;
    if (juce::FileChooser::isPlatformDialogAvailable())
        return "the system's chooser (zenity, kdialog) is another program's window";
    return {};
}

TEST (AppWindowsTest, UnderAWindowManagerKeysReachTheEditorAndTheScreenIsRepaintedAsSoonAsAWindowCloses)
{
    if (const auto missing = missingFor ({ "xvfb-run", "xwd", "xwininfo", "xprop", "openbox" }); missing.isNotEmpty())
        GTEST_SKIP() << missing;
    ASSERT_TRUE (appBinary().existsAsFile()) << appBinary().getFullPathName();

    // A closing chooser's picture stayed on the rack in about a third of the closings: several.
    runCases (WindowManager::openbox, { { "Options menu, Escape", optionsMenuEscaped },
                                        { "Options, Audio/MIDI Settings, Escape", audioSettingsEscaped },
                                        { "SAVE, the chooser cancelled with Escape", saveChooserEscaped },
                                        { "SAVE again", saveChooserEscaped },
                                        { "SAVE a third time", saveChooserEscaped },
                                        { "WAVETABLE, an unreadable table, the alert closed with Enter", unreadableTableLoaded } });
}

TEST (AppWindowsTest, OnABareXServerKeysReachTheEditorAndTheScreenIsRepaintedAsSoonAsAWindowCloses)
{
    if (const auto missing = missingFor ({ "xvfb-run", "xwd", "xwininfo" }); missing.isNotEmpty())
        GTEST_SKIP() << missing;
    ASSERT_TRUE (appBinary().existsAsFile()) << appBinary().getFullPathName();

    runCases (WindowManager::none, { { "Options menu, Escape", optionsMenuEscaped },
                                     { "Options, Audio/MIDI Settings, Escape", audioSettingsEscaped },
                                     { "SAVE, the chooser cancelled with Escape", saveChooserEscaped },
                                     { "WAVETABLE, an unreadable table, the alert closed with Enter", unreadableTableLoaded } });
}
} // namespace
} // namespace vond
