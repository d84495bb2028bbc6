// The application binary as a user runs it: started on its own virtual display (xvfb-run), its
// window photographed with xwd, and, against a real JACK server (the dummy driver), recorded
// with jack_rec. Each test skips when the tools it needs are not installed.

#include "app/Settings.h"
#include "tests/ui/AppSession.h"
#include "tests/ui/FreeSequencer.h"
#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <unistd.h>

namespace vond
{
namespace
{
using namespace test;

// The starter patch's first filter (row 1, HP 0, a navy panel), through the fit-width zoom.
juce::Colour firstFilterPixel (const juce::Image& shot, juce::Point<int> editor)
{
    const float scale = 1388.0f / (float) geometry::viewWidth (84);
    const auto at = (juce::Point<float> (geometry::sideMargin + 76.0f, (float) geometry::panelY (1) + 200.0f) * scale).toInt()
                    + editor + juce::Point<int> (0, 58);
    return shot.getPixelAt (at.x, at.y);
}

// Whether a dump shows the editor with its rack painted.
bool rackShows (const juce::Image& shot)
{
    const auto editor = editorIn (shot);
    if (! editor)
        return false;
    const auto panel = firstFilterPixel (shot, *editor);
    return panel.getBlue() > panel.getRed() + 25;
}

TEST (AppTest, OpensOnTheStarterPatchInARealWindow)
{
    if (! installed ("xvfb-run") || ! installed ("xwd") || ! installed ("xwininfo"))
        GTEST_SKIP() << "needs xvfb-run, xwd and xwininfo";
    ASSERT_TRUE (appBinary().existsAsFile()) << appBinary().getFullPathName();

    test::ScopedHome home;   // a first start: no saved state, no audio device settings
    switchOffUpdateChecks (home);
    AppSession app (90);
    ASSERT_TRUE (app.waitUntilShown (40000)) << app.file ("app.log").loadFileAsString();

    const auto shot = app.dumpShowing (rackShows);
    EXPECT_TRUE (app.stop());
    ASSERT_TRUE (shot.isValid());
    test::writeArtifact (shot, "window");

    // The editor inside the shell's window.
    const auto found = editorIn (shot);
    ASSERT_TRUE (found.has_value());
    const auto editor = *found;
    ASSERT_GE (shot.getWidth() - editor.x, 1400);   // the first window is 1400 x 860
    ASSERT_GE (shot.getHeight() - editor.y, 860);

    // "+ ADD MODULE" in its accent pill at x 910, and the white badge ring around the logo.
    EXPECT_TRUE (amber (shot.getPixelAt (editor.x + 918, editor.y + 28)));
    const auto ring = shot.getPixelAt (editor.x + 35, editor.y + 11);
    EXPECT_GT (ring.getBrightness(), 0.85f) << ring.toDisplayString (false);

    const auto panel = firstFilterPixel (shot, editor);
    EXPECT_GT (panel.getBlue(), panel.getRed() + 25) << panel.toDisplayString (false);
}

// The shell's settings file, damaged or handed over: JUCE's parser never returns from an
// instruction followed by text inside an element. The app moves the file aside and opens.
TEST (AppTest, OpensWhenItsShellSettingsFileIsHostile)
{
    if (! installed ("xvfb-run") || ! installed ("xwd") || ! installed ("xwininfo"))
        GTEST_SKIP() << "needs xvfb-run, xwd and xwininfo";
    ASSERT_TRUE (appBinary().existsAsFile()) << appBinary().getFullPathName();

    test::ScopedHome home;
    switchOffUpdateChecks (home);
    const auto file = home.home.folder.getChildFile (".config/Vondrel.settings");
    file.getParentDirectory().createDirectory();
    const juce::String hostile ("<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP><?x?>text</DEVICESETUP></VALUE></PROPERTIES>");
    ASSERT_TRUE (file.replaceWithText (hostile));

    AppSession app (30);
    ASSERT_TRUE (app.waitUntilShown (40000)) << app.file ("app.log").loadFileAsString();
    EXPECT_TRUE (app.stop());
    EXPECT_EQ (file.getSiblingFile ("Vondrel.settings.unreadable").loadFileAsString(), hostile);
}

TEST (AppTest, PlaysThroughARealJackServer)
{
    for (const char* tool : { "xvfb-run", "xwininfo", "xwd", "jackd", "jack_lsp", "jack_rec" })
        if (! installed (tool))
            GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE (appBinary().existsAsFile());

    // The starter patch as the user last left it, with one change: its sequencer's RUN input
    // unpatched, so that it plays with no MIDI reaching the app.
    test::ScopedHome home;
    switchOffUpdateChecks (home);
    bool starterComplete = false;
    {
        juce::ScopedJuceInitialiser_GUI init;
        VondrelAudioProcessor processor;
        auto& rack = processor.rack;
        starterComplete = rack.placements.size() == 25;
        test::unpatchSequencerRun (rack);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        juce::XmlElement settings ("PROPERTIES");   // the standalone shell's settings file
        auto* value = settings.createNewChildElement ("VALUE");
        value->setAttribute ("name", "filterState");
        value->setAttribute ("val", state.toBase64Encoding());
        const auto file = home.home.folder.getChildFile (".config/Vondrel.settings");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (settings.writeTo (file));
    }

    // A private server (the dummy driver: no sound card), which the app, finding no ALSA
    // device, connects to.
    test::TempFolder work;
    const auto server = "vondrel-test-" + juce::String ((int) getpid());
    setenv ("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);
    Spawned jackd ({ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512" }, work / "jackd.log");
    ASSERT_TRUE (jackd.started());

    AppSession app (60);
    juce::String ports;
    for (int waited = 0; waited < 40000 && ! ports.contains ("Vondrel:out_2"); waited += 200)
    {
        juce::Thread::sleep (200);
        ports = outputOf ({ "jack_lsp" });
    }
    ASSERT_TRUE (ports.contains ("Vondrel:out_1") && ports.contains ("Vondrel:out_2"))
        << ports << app.file ("app.log").loadFileAsString() << (work / "jackd.log").loadFileAsString();

    const auto take = work / "take.wav";
    juce::ChildProcess recorder;
    ASSERT_TRUE (recorder.start (juce::StringArray { "jack_rec", "-f", take.getFullPathName(), "-d", "3", "-b", "24",
                                                     "Vondrel:out_1", "Vondrel:out_2" }));
    EXPECT_TRUE (recorder.waitForProcessToFinish (20000));
    EXPECT_TRUE (app.stop());
    jackd.stop();
    unsetenv ("JACK_DEFAULT_SERVER");

    take.copyFileTo (test::artifactFolder().getChildFile ("AppTest.PlaysThroughARealJackServer-take.wav"));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (take));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    EXPECT_GE (reader->lengthInSamples, 48000 * 3 - 4096);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    bool finite = true;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            finite = finite && std::isfinite (audio.getSample (c, i));
    EXPECT_TRUE (finite);

    if (starterComplete)
    {
        const float peak = audio.getMagnitude (0, audio.getNumSamples());
        EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 1.0e-3f);   // it plays
        EXPECT_LT (peak, 0.999f);                                                  // unclipped
    }
}
} // namespace
} // namespace vond
