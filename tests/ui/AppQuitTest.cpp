// Quitting the app as a system or a terminal asks it to: by a signal. The app on its own
// display (tests/ui/AppSession.h), edited through its X server.

#include "app/ShellSettings.h"
#include "app/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "tests/ui/AppSession.h"
#include "ui/RackGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace vond
{
namespace
{
using namespace test;

// A knob of the starter patch in its first row: where it sits in the rack view, and its value.
struct StarterKnob
{
    int moduleId = 0, param = -1;
    juce::Point<float> at;   // rack view pixels
    float normalised = 0.0f;
    int rackWidth = 0;       // HP
};

StarterKnob firstKnobOfTheStarterPatch (const VondrelAudioProcessor& processor)
{
    for (const auto& placement : processor.rack.placements)
    {
        const auto& spec = placement.module->spec;
        for (int i = 0; i < (int) spec.params.size() && placement.row == 0; ++i)
        {
            const auto& p = spec.params[(size_t) i];
            const float value = placement.module->getParamNormalised (i);
            if (p.kind == ControlKind::knob && p.range.interval == 0.0f && value < 0.8f)
                return { placement.module->id, i,
                         geometry::panelTopLeft (0, placement.hp).toFloat() + juce::Point<float> (geometry::mm (p.x), geometry::mm (p.y)),
                         value, processor.rack.width };
        }
    }
    return {};
}

// The knob's value in the state the shell saved in the home's settings file; -1 when none.
float savedValue (const StarterKnob& knob)
{
    juce::PropertiesFile settings (shell::settingsOptions());
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (settings.getValue ("filterState")) || state.isEmpty())
        return -1.0f;

    VondrelAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const auto* placement = processor.rack.findPlacement (knob.moduleId);
    return placement != nullptr ? placement->module->getParamNormalised (knob.param) : -1.0f;
}

// ---------------------------------------------------------------------------------------------

// Every ordinary way to quit saves the state as the close button does. On a fresh home a knob of
// the starter patch is turned with the mouse wheel, through the app's X server; then the signal
// comes: twice in a row (as an impatient service manager sends it), or while a menu is open. The
// app quits by itself, not killed by the signal, and the state it saved for its next start holds
// the turn.
TEST (AppQuitTest, QuitBySignalSavesTheEdits)
{
    if (! installed ("xvfb-run") || ! installed ("xwd") || ! installed ("xwininfo"))
        GTEST_SKIP() << "needs xvfb-run, xwd and xwininfo";
    ASSERT_TRUE (appBinary().existsAsFile()) << appBinary().getFullPathName();

    const struct
    {
        const char* name;
        int signal, times;
        bool menuOpen;
    } cases[] = {
        { "SIGINT", SIGINT, 1, false },
        { "SIGTERM", SIGTERM, 1, false },
        { "SIGHUP", SIGHUP, 1, false },
        { "SIGTERM twice", SIGTERM, 2, false },
        { "SIGTERM with the RACK menu open", SIGTERM, 1, true },
    };
    constexpr int notches = 10;   // 1 % each

    juce::ScopedJuceInitialiser_GUI init;
    StarterKnob knob;
    {
        const ScopedHome home;
        knob = firstKnobOfTheStarterPatch (VondrelAudioProcessor());
    }
    ASSERT_GE (knob.param, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedHome home;
        switchOffUpdateChecks (home);
        AppSession app (90);
        ASSERT_TRUE (app.waitUntilShown (40000)) << app.file ("app.log").loadFileAsString();

        const auto shot = app.dumpShowing ([] (const juce::Image& s) { return editorIn (s).has_value(); });
        const auto found = editorIn (shot);
        ASSERT_TRUE (found.has_value());
        const auto editor = screenPosition (app.file ("window.txt")) + *found;
        // The first window is 1400 px wide, and its zoom fits the rack's width into it beside
        // the 12 px scroll bar.
        const float scale = 1388.0f / (float) geometry::viewWidth (knob.rackWidth);
        const auto rackTop = editor + juce::Point<int> (0, 58);

        {
            AppScreen screen (app);   // closed before the app's display goes
            ASSERT_TRUE (screen.ready());
            screen.press (rackTop + (knob.at * scale).roundToInt(), 4, notches);
            if (c.menuOpen)
            {
                const auto before = screen.shownWindows();
                static const auto rackButton = inFirstWindow ([] (auto& e) -> juce::Component& { return e.rackButton; });
                screen.press (editor + rackButton.getCentre(), 1);
                ASSERT_TRUE (screen.newWindow (before, 5000).has_value()) << "the menu did not open";
            }
        }
        juce::Thread::sleep (1500);   // for the app to take the events in

        for (int i = 0; i < c.times; ++i)
            ::kill (app.appPid(), c.signal);
        EXPECT_EQ (app.waitForAppExit (20000), 0) << app.file ("app.log").loadFileAsString();
        EXPECT_TRUE (app.stop());

        EXPECT_NEAR (savedValue (knob), knob.normalised + 0.01f * notches, 1.0e-4f);
    }
}

// A disk that fills up as the app quits, here a file size limit put on the running app (with
// SIGXFSZ ignored, as a full disk sends none). The settings file was saved before with a turned
// knob and no window place, so the quit has something to write, which does not fit: the file
// keeps the rack saved before, readable at the next start, instead of a truncated file that the
// next start would set aside (the rack lost with it).
TEST (AppQuitTest, AFullDiskAtQuitKeepsTheSavedRack)
{
    if (! installed ("xvfb-run") || ! installed ("xwd") || ! installed ("xwininfo"))
        GTEST_SKIP() << "needs xvfb-run, xwd and xwininfo";
    ASSERT_TRUE (appBinary().existsAsFile()) << appBinary().getFullPathName();

    juce::ScopedJuceInitialiser_GUI init;
    ScopedHome home;
    switchOffUpdateChecks (home);

    StarterKnob knob;
    rlim_t savedBytes = 0;
    {
        VondrelAudioProcessor processor;
        knob = firstKnobOfTheStarterPatch (processor);
        ASSERT_GE (knob.param, 0);
        knob.normalised += 0.1f;
        processor.rack.findPlacement (knob.moduleId)->module->setParamNormalised (knob.param, knob.normalised);
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        shell::SettingsFile settings;
        settings.setValue ("filterState", state.toBase64Encoding());
        ASSERT_TRUE (settings.write());
        savedBytes = (rlim_t) settings.getFile().getSize();
    }

    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);   // the app starts with it ignored
    AppSession app (90);
    std::signal (SIGXFSZ, oldHandler);
    ASSERT_TRUE (app.waitUntilShown (40000)) << app.file ("app.log").loadFileAsString();

    rlimit limit {};
    ASSERT_EQ (::prlimit (app.appPid(), RLIMIT_FSIZE, nullptr, &limit), 0);
    limit.rlim_cur = savedBytes - 1;
    ASSERT_EQ (::prlimit (app.appPid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    ::kill (app.appPid(), SIGTERM);
    EXPECT_EQ (app.waitForAppExit (20000), 0) << app.file ("app.log").loadFileAsString();
    EXPECT_TRUE (app.stop());

    const auto file = shell::settingsOptions().getDefaultFile();
    EXPECT_TRUE (shell::isReadable (file));
    EXPECT_FALSE (shell::backupFile (file, 1).exists());
    EXPECT_NEAR (savedValue (knob), knob.normalised, 1.0e-4f);
}
} // namespace
} // namespace vond
