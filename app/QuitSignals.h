#pragma once
// Quit requests that reach the standalone app as signals: SIGINT (Ctrl+C in the terminal it was
// started from), SIGTERM (logging out, a service manager's stop) and SIGHUP (the terminal closed).
// Their default action ends the process on the spot, and JUCE's own SIGINT handler quits without
// saving the state; here each becomes a call on the message thread, which asks the application
// to quit as the system would. The handler only writes a byte into a pipe (async-signal-safe);
// the message loop watches the pipe's other end.

#include <functional>

namespace vond
{
class QuitSignals
{
public:
    // Installs the handlers; onQuitRequest runs on the message thread once per wake-up of the
    // loop after one or more signals, however many came. A signal the process started with
    // ignored (SIGHUP under nohup, SIGINT for a command a shell runs in the background) stays
    // ignored.
    explicit QuitSignals (std::function<void()> onQuitRequest);

    // Puts the previous handlers back: signals from then on act as they did before.
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    void drain();

    std::function<void()> onQuitRequest;
    int pipeEnds[2] { -1, -1 };
};
} // namespace vond
