#include "app/Launcher.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vond::launcher
{
juce::String openerForTests;

namespace
{
// The opener's executable: a path as it is, a bare name searched in PATH; empty when none.
std::string executablePath (const juce::String& program)
{
    if (program.containsChar ('/'))
        return program.toStdString();

    const auto path = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {});
    for (const auto& folder : path)
    {
        const auto candidate = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (program) : juce::File();
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName().toStdString();
    }
    return {};
}

// Closes every descriptor from 3 up except keep (between fork and exec: system calls only).
void closeInheritedFiles (int keep, int highest)
{
#ifdef SYS_close_range
    if (::syscall (SYS_close_range, 3u, (unsigned) keep - 1u, 0u) == 0
        && ::syscall (SYS_close_range, (unsigned) keep + 1u, ~0u, 0u) == 0)
        return;
#endif
    for (int fd = 3; fd <= highest; ++fd)
        if (fd != keep)
            ::close (fd);
}

// Runs program with one argument, detached. True once it was started (its exec succeeded).
bool run (const juce::String& program, const juce::String& argument)
{
    const auto path = executablePath (program);
    if (path.empty())
        return false;

    // Everything the children use is made before the fork: after it, a child of a threaded
    // process may only make system calls.
    std::string name = program.fromLastOccurrenceOf ("/", false, false).toStdString();
    std::string arg = argument.toStdString();
    char* argv[] = { name.data(), arg.data(), nullptr };

    rlimit files {};
    const int highest = ::getrlimit (RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                            ? (int) std::min<rlim_t> (files.rlim_cur, 65536) - 1
                            : 65535;

    // The opener reports a failed exec through this pipe; a successful exec closes it empty.
    int report[2];
    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const pid_t child = ::fork();
    if (child == 0)
    {
        // The first child starts the opener and leaves at once, so that the opener is adopted
        // by the system and the program never has to wait for it.
        ::close (report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            sigset_t none;
            sigemptyset (&none);
            ::sigprocmask (SIG_SETMASK, &none, nullptr);
            ::signal (SIGPIPE, SIG_DFL);
            closeInheritedFiles (report[1], highest);

            ::execve (path.c_str(), argv, environ);
            const int error = errno;
            [[maybe_unused]] const auto written = ::write (report[1], &error, sizeof (error));
            ::_exit (127);
        }
        ::_exit (grandchild > 0 ? 0 : 1);
    }

    ::close (report[1]);
    bool started = false;
    if (child > 0)
    {
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

        int error = 0;
        ssize_t n;
        while ((n = ::read (report[0], &error, sizeof (error))) < 0 && errno == EINTR) {}
        started = WIFEXITED (status) && WEXITSTATUS (status) == 0 && n == 0;
    }
    ::close (report[0]);
    return started;
}

juce::String opener()
{
    return openerForTests.isNotEmpty() ? openerForTests : juce::String ("xdg-open");
}
} // namespace

bool showFolder (const juce::File& folder)
{
    // A full path starts with "/": the opener never takes it for one of its options.
    if (folder == juce::File() || ! folder.isDirectory())
        return false;
    return run (opener(), folder.getFullPathName());
}

bool openUrl (const juce::String& address)
{
    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false);
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false);

    if (! (scheme.equalsIgnoreCase ("https") || scheme.equalsIgnoreCase ("http")) || host.isEmpty())
        return false;

    for (auto c = address.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c <= ' ' || *c == 0x7F)
            return false;

    return run (opener(), address);
}
} // namespace vond::launcher
