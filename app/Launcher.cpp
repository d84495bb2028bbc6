#include "app/Launcher.h"
#include "app/Updates.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace vond::launcher
{
std::function<void (const juce::String&)> openForTests;

namespace
{
#if JUCE_MAC
constexpr const char* opener = "open";
#else
constexpr const char* opener = "xdg-open";
#endif

// Starts the opener with target as its only argument, looked up on PATH, in a session of its
// own with no terminal input or output. A thread of its own waits for it, so it leaves no zombie.
bool startOpener (const juce::String& target)
{
    std::string program (opener), argument (target.toStdString());
    char* argv[] = { program.data(), argument.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
#ifdef POSIX_SPAWN_SETSID
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
#endif

    pid_t pid = 0;
    const int failed = posix_spawnp (&pid, opener, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (failed != 0)
        return false;

    std::thread ([pid]
                 {
                     int status = 0;
                     while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
                     {
                     }
                 })
        .detach();
    return true;
}

bool open (const juce::String& target)
{
    if (openForTests)
    {
        openForTests (target);
        return true;
    }
    return startOpener (target);
}
} // namespace

bool openAddress (const juce::String& address)
{
    // checked() trims and empties anything but an https address without blanks, quotes or
    // angle brackets: the same rule the update answer's addresses pass.
    const auto accepted = updates::checked ({ {}, address, {}, {} }).page;
    return accepted.isNotEmpty() && open (accepted);
}

bool openFolder (const juce::File& folder)
{
    return folder.isDirectory() && open (folder.getFullPathName());
}
} // namespace vond::launcher
