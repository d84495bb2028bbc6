// The application binary as a user runs it: started on its own virtual display (xvfb-run), its
// window photographed with xwd, and, against a real JACK server (the dummy driver), recorded
// with jack_rec. Each test skips when the tools it needs are not installed.

#include "app/Settings.h"
#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <optional>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vond
{
namespace
{
const juce::File appBinary { VONDREL_APP };
const juce::File sessionScript = juce::File (VONDREL_UI_SCRIPTS).getChildFile ("app-session.sh");

bool installed (const char* tool)
{
    const auto path = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    for (const auto& folder : path)
        if (juce::File (folder).getChildFile (tool).existsAsFile())
            return true;
    return false;
}

// A child process started without a shell, its output into a log file; stopped with SIGTERM
// (then SIGKILL) when it is still running at the end of its scope.
class Spawned
{
public:
    Spawned (const juce::StringArray& args, const juce::File& log)
    {
        std::vector<std::string> strings;
        for (const auto& a : args)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Spawned() { stop(); }

    // The exit code once the process ended within the time, else -1.
    int wait (int milliseconds)
    {
        for (int waited = 0; pid > 0; waited += 20)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            }
            if (waited >= milliseconds)
                break;
            juce::Thread::sleep (20);
        }
        return -1;
    }

    void stop()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        if (wait (5000) == -1 && pid > 0)
        {
            ::kill (pid, SIGKILL);
            wait (2000);
        }
    }

    bool started() const { return pid > 0; }

private:
    pid_t pid = -1;
};

// A tool's standard output, or empty when it failed.
juce::String outputOf (const juce::StringArray& args)
{
    juce::ChildProcess process;
    if (! process.start (args))
        return {};
    auto text = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? text : juce::String();
}

// The app on its own X display, from start to the stop file.
class AppSession
{
public:
    explicit AppSession (int seconds)
        : session ({ "xvfb-run", "-a", "-s", "-noreset -screen 0 1600x1000x24", sessionScript.getFullPathName(),
                     appBinary.getFullPathName(), folder.folder.getFullPathName(), juce::String (seconds) },
                   folder / "xvfb-run.log")
    {
    }

    ~AppSession() { stop(); }

    bool waitUntilShown (int milliseconds) const
    {
        for (int waited = 0; waited < milliseconds; waited += 100)
        {
            if ((folder / "shown").existsAsFile())
                return true;
            juce::Thread::sleep (100);
        }
        return false;
    }

    // Asks the session for a new dump of the window while the app runs; whether it came in time.
    bool redump (int milliseconds) const
    {
        (folder / "dumped").deleteFile();
        (folder / "redump").create();
        for (int waited = 0; waited < milliseconds; waited += 100)
        {
            if ((folder / "dumped").existsAsFile())
                return true;
            juce::Thread::sleep (100);
        }
        return false;
    }

    // Asks the session to end the app; whether the window had opened.
    bool stop()
    {
        (folder / "stop").create();
        return session.wait (20000) == 0;
    }

    juce::File file (const juce::String& name) const { return folder / name; }

private:
    test::TempFolder folder;
    Spawned session;
};

// An xwd window dump (X Window Dump format 7, ZPixmap, 24 or 32 bits per pixel) as an image.
juce::Image readWindowDump (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 100)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    const auto field = [bytes] (int index)   // the header is big-endian
    {
        const auto* b = bytes + index * 4;
        return (uint32_t) b[0] << 24 | (uint32_t) b[1] << 16 | (uint32_t) b[2] << 8 | (uint32_t) b[3];
    };
    const uint32_t headerSize = field (0), version = field (1), format = field (2), width = field (4), height = field (5),
                   byteOrder = field (7), bitsPerPixel = field (11), bytesPerLine = field (12), redMask = field (14),
                   greenMask = field (15), blueMask = field (16), colours = field (19);
    if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0)
        return {};

    const size_t offset = headerSize + colours * 12;
    if (offset + (size_t) bytesPerLine * height > data.getSize())
        return {};

    const auto channel = [] (uint32_t pixel, uint32_t mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1u) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return (uint8_t) ((pixel >> shift) & 0xFFu);
    };

    juce::Image image (juce::Image::RGB, (int) width, (int) height, false);
    const uint32_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const auto* p = bytes + offset + y * bytesPerLine + x * step;
            uint32_t pixel = 0;
            for (uint32_t i = 0; i < step; ++i)
                pixel |= (uint32_t) p[byteOrder == 0 ? i : step - 1 - i] << (8 * i);
            image.setPixelAt ((int) x, (int) y, juce::Colour (channel (pixel, redMask), channel (pixel, greenMask), channel (pixel, blueMask)));
        }
    return image;
}

// Writes the app's own settings into the test's home with automatic update checks off, so no
// run of the app asks the maker's service.
void switchOffUpdateChecks (const test::ScopedHome& home)
{
    const auto file = settings::file();
    ASSERT_TRUE (file.isAChildOf (home.home.folder)) << file.getFullPathName();
    settings::set ({ { "autoUpdateCheck", "0" } });
}

bool amber (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 80; }

// The editor's top-left corner inside the shell's window, found by the amber line 3 px above the
// header's foot (at least 1400 px long); none when the shot shows no such line.
std::optional<juce::Point<int>> editorIn (const juce::Image& shot)
{
    for (int y = 55; y < shot.getHeight(); ++y)
    {
        int count = 0;
        for (int x = 0; x < shot.getWidth(); ++x)
            count += amber (shot.getPixelAt (x, y)) ? 1 : 0;
        if (count >= 1400)
        {
            int left = 0;
            while (! amber (shot.getPixelAt (left, y)))
                ++left;
            return juce::Point<int> (left, y - 55);
        }
    }
    return std::nullopt;
}

// The starter patch's first filter (row 1, HP 0, a navy panel), through the fit-width zoom.
juce::Colour firstFilterPixel (const juce::Image& shot, juce::Point<int> editor)
{
    const float scale = 1388.0f / (float) geometry::viewWidth (84);
    const auto at = (juce::Point<float> (geometry::sideMargin + 76.0f, (float) geometry::panelY (1) + 200.0f) * scale).toInt()
                    + editor + juce::Point<int> (0, 58);
    return shot.getPixelAt (at.x, at.y);
}

// Whether the shot shows the editor with its rack painted.
bool rackShows (const juce::Image& shot)
{
    if (! shot.isValid())
        return false;
    const auto editor = editorIn (shot);
    if (! editor)
        return false;
    const auto panel = firstFilterPixel (shot, *editor);
    return panel.getBlue() > panel.getRed() + 25;
}

// ---------------------------------------------------------------------------------------------

TEST (AppTest, OpensOnTheStarterPatchInARealWindow)
{
    if (! installed ("xvfb-run") || ! installed ("xwd") || ! installed ("xwininfo"))
        GTEST_SKIP() << "needs xvfb-run, xwd and xwininfo";
    ASSERT_TRUE (appBinary.existsAsFile()) << appBinary.getFullPathName();

    test::ScopedHome home;   // a first start: no saved state, no audio device settings
    switchOffUpdateChecks (home);
    AppSession app (90);
    ASSERT_TRUE (app.waitUntilShown (40000)) << app.file ("app.log").loadFileAsString();

    // A loaded machine may paint the window after its first dump: dump it again until the rack
    // shows (for at most a minute), then judge the last dump.
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    auto shot = readWindowDump (app.file ("window.xwd"));
    while (! rackShows (shot) && juce::Time::getMillisecondCounter() < end && app.redump (10000))
        shot = readWindowDump (app.file ("window.xwd"));
    EXPECT_TRUE (app.stop());
    ASSERT_TRUE (shot.isValid());
    test::writeArtifact (shot, "window");

    const auto editor = editorIn (shot);
    ASSERT_TRUE (editor.has_value());
    ASSERT_GE (shot.getWidth() - editor->x, 1400);   // the first window is 1400 x 860
    ASSERT_GE (shot.getHeight() - editor->y, 860);

    // "+ ADD MODULE" in its accent pill at x 910, and the white badge ring around the logo.
    EXPECT_TRUE (amber (shot.getPixelAt (editor->x + 918, editor->y + 28)));
    const auto ring = shot.getPixelAt (editor->x + 35, editor->y + 11);
    EXPECT_GT (ring.getBrightness(), 0.85f) << ring.toDisplayString (false);

    const auto panel = firstFilterPixel (shot, *editor);
    EXPECT_GT (panel.getBlue(), panel.getRed() + 25) << panel.toDisplayString (false);
}

// The shell's settings file, damaged or handed over: JUCE's parser never returns from an
// instruction followed by text inside an element. The app moves the file aside and opens.
TEST (AppTest, OpensWhenItsShellSettingsFileIsHostile)
{
    if (! installed ("xvfb-run") || ! installed ("xwd") || ! installed ("xwininfo"))
        GTEST_SKIP() << "needs xvfb-run, xwd and xwininfo";
    ASSERT_TRUE (appBinary.existsAsFile()) << appBinary.getFullPathName();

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
    ASSERT_TRUE (appBinary.existsAsFile());

    // The starter patch as the user last left it, with one change: its sequencer's RUN input
    // unpatched. Patched, MIDI IN 2's gate runs the sequence only while a key is held, and no
    // MIDI reaches the app here (JUCE's JACK device carries none; this machine has no ALSA
    // sequencer). Unpatched, the line plays on its own clock as soon as the audio runs.
    test::ScopedHome home;
    switchOffUpdateChecks (home);
    bool starterComplete = false;
    {
        juce::ScopedJuceInitialiser_GUI init;
        VondrelAudioProcessor processor;
        auto& rack = processor.rack;
        starterComplete = rack.placements.size() == 25;

        for (size_t i = 0; i < rack.cables.size(); ++i)
        {
            const auto& target = rack.findPlacement (rack.cables[i].toModule)->module->spec;
            if (target.type == "seq16" && rack.cables[i].toPort == indexOfId (target.inputs, "run"))
                rack.removeCable (i--);
        }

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
