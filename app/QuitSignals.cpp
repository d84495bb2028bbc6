/*
 * Turns SIGINT, SIGTERM and SIGHUP into a callback on the JUCE message thread through a pipe. The
 * handler writes one byte to the pipe's non-blocking write end, and the Linux event loop calls
 * drain on the read end, which empties the pipe and then runs the callback. The constructor
 * creates the pipe, publishes its write end where the handler reads it, registers the read end,
 * and only then installs the handlers. The destructor undoes these steps in reverse order. The
 * saved previous handlers live at file scope, not in the object.
 */
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace vond
{
namespace
{
constexpr std::array<int, 3> quitSignals { SIGINT, SIGTERM, SIGHUP };

// Which of them the process started with ignored. Taken before main, as JUCE's start-up replaces
// SIGINT's disposition with its own handler.
const std::array<bool, 3> ignoredAtStart = []
{
    std::array<bool, 3> ignored {};
    for (size_t i = 0; i < quitSignals.size(); ++i)
    {
        struct sigaction current {};
        ignored[i] = ::sigaction (quitSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }
    return ignored;
}();

// The pipe's write end while the handlers are installed, else -1.
std::atomic<int> wakeUpFd { -1 };
static_assert (std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, 3> previous {};
std::array<bool, 3> installed {};

// Keeps errno as it was, since write may change it under the code the signal interrupted.
void onQuitSignal (int)
{
    const int savedErrno = errno;
    const char byte = 1;
    if (const int fd = wakeUpFd.load(); fd >= 0)
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);   // a full pipe already wakes the loop
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback) : onQuitRequest (std::move (callback))
{
    // Non-blocking, so the handler's write never stalls on a full pipe and drain's read loop ends
    // once the pipe is empty.
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    wakeUpFd = pipeEnds[1];
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { drain(); });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < quitSignals.size(); ++i)
        if (! ignoredAtStart[i])
            installed[i] = ::sigaction (quitSignals[i], &action, &previous[i]) == 0;
}

QuitSignals::~QuitSignals()
{
    // When pipe2 failed, nothing was registered or installed.
    if (pipeEnds[0] < 0)
        return;

    for (size_t i = 0; i < quitSignals.size(); ++i)
        if (std::exchange (installed[i], false))
            ::sigaction (quitSignals[i], &previous[i], nullptr);

    // Cleared before the ends are closed, so a handler still running never writes to a closed or
    // reused descriptor.
    wakeUpFd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

void QuitSignals::drain()
{
    char bytes[64];
    // Reads until the pipe is empty, so several signals lead to a single callback.
    while (::read (pipeEnds[0], bytes, sizeof (bytes)) > 0)
    {
    }
    if (onQuitRequest)
        onQuitRequest();
}
} // namespace vond
