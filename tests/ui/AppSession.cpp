/*
 * Runs the app binary in its own virtual X session for the tests and reads back what it shows.
 * Spawned starts a child with posix_spawnp, sends its stdout and stderr to a log, and reaps it or
 * kills it. AppSession runs xvfb-run with the session script and talks to it only through marker
 * files in its temp folder: shown, redump/dumped, stop, app.pid, app.status and display.txt.
 * Because folder is declared before session, the folder exists when the constructor passes its
 * paths. readWindowDump and editorIn turn an xwd dump into an image and find the editor in it.
 * AppScreen joins the same display as a second client to send XTest input and to list windows and
 * read pixels.
 */
#include "tests/ui/AppSession.h"
#include "tests/ui/UiHarness.h"
#include "tests/ui/XDisplay.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp, so the child inherits this process's environment, including variables
// set with setenv just before, such as JACK_DEFAULT_SERVER.
extern char** environ;

namespace vond::test
{
const juce::File& appBinary()
{
    // Built from VONDREL_APP on the first call; later calls return the same object.
    static const juce::File binary { VONDREL_APP };
    return binary;
}

bool installed (const char* tool)
{
    // An unset PATH gives no folders, so the result is false. Only existence as a file is checked,
    // not whether it can be executed.
    const auto path = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    for (const auto& folder : path)
        if (juce::File (folder).getChildFile (tool).existsAsFile())
            return true;
    return false;
}

//==============================================================================
Spawned::Spawned (const juce::StringArray& args, const juce::File& log)
{
    // argv below points into these strings' buffers, so strings must outlive the spawn and must
    // not grow once argv is filled.
    std::vector<std::string> strings;
    for (const auto& a : args)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    // posix_spawnp needs argv to end with a null pointer.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's fd 1 is opened on the log, truncated. The dup2 that follows must come after this
    // open, so that stderr shares the same file.
    posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    // The quit signals act as they do for a program started from a terminal, even when the
    // tests run with one of them ignored (under nohup, say).
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t quitSignals;
    sigemptyset (&quitSignals);
    for (const int s : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&quitSignals, s);
    posix_spawnattr_setsigdefault (&attributes, &quitSignals);
    // The default-signal set above only takes effect when this flag is set.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    // argv[0] is looked up on PATH. When the spawn fails, pid stays -1, so started() is false and
    // wait and stop do nothing.
    if (posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
}

int Spawned::wait (int milliseconds)
{
    // Polls every 20 ms with WNOHANG. A process that has already ended is reaped even with 0 ms,
    // because the check comes before the deadline test. wait (5000) makes up to 251 checks.
    for (int waited = 0; pid > 0; waited += 20)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            // pid becomes -1 once the child is reaped, so it is never waited on or killed again. A
            // death by signal returns -1, the same as a timeout.
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }
        if (waited >= milliseconds)
            break;
        juce::Thread::sleep (20);
    }
    return -1;
}

void Spawned::stop()
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    // -1 also comes back after a death by signal, but then pid is -1, so the pid test keeps
    // SIGKILL for a child that is still running.
    if (wait (5000) == -1 && pid > 0)
    {
        ::kill (pid, SIGKILL);
        wait (2000);
    }
}

juce::String outputOf (const juce::StringArray& args)
{
    juce::ChildProcess process;
    if (! process.start (args))
        return {};
    auto text = process.readAllProcessOutput();
    // A non-zero exit discards the output, so callers treat failure the same as empty output.
    return process.getExitCode() == 0 ? text : juce::String();
}

//==============================================================================
AppSession::AppSession (int seconds, WindowManager manager)
    : session ({ "xvfb-run", "-a", "-s", "-noreset -screen 0 1600x1000x24",
                 juce::File (VONDREL_UI_SCRIPTS).getChildFile ("app-session.sh").getFullPathName(),
                 appBinary().getFullPathName(), folder.folder.getFullPathName(), juce::String (seconds),
                 manager == WindowManager::openbox ? "openbox" : "" },
               folder / "xvfb-run.log")
{
}

bool AppSession::waitUntilShown (int milliseconds) const
{
    for (int waited = 0; waited < milliseconds; waited += 100)
    {
        // Polled every 100 ms; a 40000 ms limit makes up to 400 checks.
        if ((folder / "shown").existsAsFile())
            return true;
        juce::Thread::sleep (100);
    }
    return false;
}

// The old dumped marker is deleted before redump is requested, so a stale marker cannot end the
// wait early.
bool AppSession::redump (int milliseconds) const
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

juce::Image AppSession::dumpShowing (const std::function<bool (const juce::Image&)>& shows) const
{
    // The first dump is read without a request. Each retry asks for a redump within 10 s. A failed
    // redump or the one-minute deadline ends the loop and returns the last shot, which may be
    // invalid or may not show what was sought.
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    auto shot = readWindowDump (file ("window.xwd"));
    while (! (shot.isValid() && shows (shot)) && juce::Time::getMillisecondCounter() < end && redump (10000))
        shot = readWindowDump (file ("window.xwd"));
    return shot;
}

bool AppSession::stop()
{
    (folder / "stop").create();
    // Success only when xvfb-run exits with 0 within 20 s. Called again by the destructor, that
    // call recreates the stop file and wait returns -1 at once, since pid is already -1.
    return session.wait (20000) == 0;
}

pid_t AppSession::appPid() const
{
    // A missing or empty app.pid gives 0.
    return (pid_t) file ("app.pid").loadFileAsString().getIntValue();
}

int AppSession::waitForAppExit (int milliseconds) const
{
    for (int waited = 0; waited < milliseconds; waited += 100)
    {
        // An empty app.status counts as not written yet.
        if (const auto status = file ("app.status").loadFileAsString(); status.isNotEmpty())
            return status.getIntValue();
        juce::Thread::sleep (100);
    }
    return -1;
}

//==============================================================================
juce::Image readWindowDump (const juce::File& file)
{
    juce::MemoryBlock data;
    // The fixed header is 25 big-endian 32-bit fields, 100 bytes. Field 19 is the last one read.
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

    // Pixels start after the header and the colour table of 12-byte entries. For example,
    // headerSize 108 with 256 colours gives 108 + 3072 = 3180.
    const size_t offset = headerSize + colours * 12;
    // The row size is widened to size_t before the multiply, and every row must fit inside the
    // file.
    if (offset + (size_t) bytesPerLine * height > data.getSize())
        return {};

    // Shifts right by the mask's trailing zero bits and keeps 8 bits. Mask 0x00FF0000 gives a
    // shift of 16, so pixel 0x00123456 yields 0x12.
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

std::optional<juce::Point<int>> editorIn (const juce::Image& shot)
{
    // The first row from y 55 with at least 1400 amber pixels, contiguous or not, marks the
    // editor. Its top is 55 rows higher and its left is the first amber x. Row 120 with amber
    // starting at x 8 gives (8, 65).
    for (int y = 55; y < shot.getHeight(); ++y)
    {
        int count = 0, left = -1;
        for (int x = 0; x < shot.getWidth(); ++x)
            if (amber (shot.getPixelAt (x, y)))
            {
                ++count;
                left = left < 0 ? x : left;
            }
        if (count >= 1400)
            return juce::Point<int> (left, y - 55);
    }
    return std::nullopt;
}

juce::Rectangle<int> inFirstWindow (const std::function<juce::Component& (VondrelAudioProcessorEditor&)>& part)
{
    EditorWindow window;
    auto& editor = window.editor();
    // part is called twice and must return the same component both times. getLocalArea maps that
    // component's bounds into the editor's coordinates.
    return editor.getLocalArea (&part (editor), part (editor).getLocalBounds());
}

juce::Point<int> screenPosition (const juce::File& windowInfo)
{
    const auto text = windowInfo.loadFileAsString();
    const auto field = [&text] (const char* name)
    { return text.fromFirstOccurrenceOf (name, false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getIntValue(); };
    return { field ("Absolute upper-left X:"), field ("Absolute upper-left Y:") };
}

//==============================================================================
AppScreen::AppScreen (const AppSession& app)
{
    const auto lines = juce::StringArray::fromLines (app.file ("display.txt").loadFileAsString());
    const auto* oldAuthority = std::getenv ("XAUTHORITY");
    const std::string kept = oldAuthority != nullptr ? oldAuthority : "";
    // XAUTHORITY is changed only around XOpenDisplay and then restored or removed, so children
    // spawned later see the environment as it was.
    setenv ("XAUTHORITY", lines[1].toRawUTF8(), 1);   // read by XOpenDisplay
    display = XOpenDisplay (lines[0].toRawUTF8());
    if (oldAuthority != nullptr)
        setenv ("XAUTHORITY", kept.c_str(), 1);
    else
        unsetenv ("XAUTHORITY");

    int event, error, major, minor;
    // Without XTest the connection is dropped, so ready() reports false.
    if (display != nullptr && ! XTestQueryExtension (display, &event, &error, &major, &minor))
    {
        XCloseDisplay (display);
        display = nullptr;
    }
}

AppScreen::~AppScreen()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void AppScreen::press (juce::Point<int> at, unsigned button, int times)
{
    // Screen -1 means the pointer's current screen. Each button event then waits 50 ms after the
    // one before.
    XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
    for (int i = 0; i < times; ++i)
    {
        XTestFakeButtonEvent (display, button, True, 50);
        XTestFakeButtonEvent (display, button, False, 50);
    }
    // Waits until the server has handled the fake events before returning.
    XSync (display, False);
}

bool AppScreen::type (unsigned long keysym, bool control, bool shift)
{
    return typeKeyOn (display, keysym, control, shift);
}

std::vector<AppScreen::Window> AppScreen::shownWindows()
{
    // The app's windows may go while they are listed (a menu closes, the app quits).
    const XErrorsIgnored windowsMayGo (display);
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> shown;
    // Only the root's direct children are listed, keeping those that are viewable. The children
    // array is freed in every case.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
                shown.push_back ({ children[i], { attributes.x, attributes.y, attributes.width, attributes.height } });
        }
    if (children != nullptr)
        XFree (children);
    return shown;
}

std::optional<AppScreen::Window> AppScreen::newWindow (const std::vector<Window>& before, int milliseconds)
{
    for (int waited = 0;; waited += 50)
    {
        // Windows are compared by id only, so a moved or resized window does not count as new.
        for (const auto& w : shownWindows())
            if (std::find (before.begin(), before.end(), w) == before.end())
                return w;
        if (waited >= milliseconds)
            return std::nullopt;
        juce::Thread::sleep (50);
    }
}

bool AppScreen::focused (const Window& window, int milliseconds)
{
    const auto inside = [this] (::Window w, ::Window outer)
    {
        const XErrorsIgnored windowMayGo (display);
        // Walks up at most 8 parents from the focus window. A focus of None or PointerRoot counts
        // as outside.
        for (int depth = 0; depth < 8 && w != None && w != PointerRoot; ++depth)
        {
            if (w == outer)
                return true;
            ::Window root, parent, *children = nullptr;
            unsigned count = 0;
            // A failed query, such as for a destroyed window, counts as outside.
            if (! XQueryTree (display, w, &root, &parent, &children, &count))
                return false;
            if (children != nullptr)
                XFree (children);
            w = parent;
        }
        return false;
    };

    for (int waited = 0;; waited += 50)
    {
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        if (inside (focus, (::Window) window.id))
            return true;
        if (waited >= milliseconds)
            return false;
        juce::Thread::sleep (50);
    }
}

bool AppScreen::gone (const Window& window, int milliseconds)
{
    for (int waited = 0;; waited += 50)
    {
        const auto shown = shownWindows();
        if (std::find (shown.begin(), shown.end(), window) == shown.end())
            return true;
        if (waited >= milliseconds)
            return false;
        juce::Thread::sleep (50);
    }
}

juce::Image AppScreen::pixels (juce::Rectangle<int> area)
{
    const auto screen = juce::Rectangle<int> (DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)));
    // Clipping to the default screen keeps drawablePixels within the root window. An area fully
    // off screen gives an empty rectangle.
    return drawablePixels (display, DefaultRootWindow (display), area.getIntersection (screen));
}

//==============================================================================
void switchOffUpdateChecks (const ScopedHome& home)
{
    const auto file = settings::file();
    // On failure this returns before settings::set, so nothing is written outside the test's home.
    ASSERT_TRUE (file.isAChildOf (home.home.folder)) << file.getFullPathName();
    settings::set ({ { "autoUpdateCheck", "0" } });
}
} // namespace vond::test
