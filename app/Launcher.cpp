#include "app/Launcher.h"
#include "app/Updates.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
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

// Reports a failure on the message thread.
void report (const Failed& failed)
{
    if (failed)
        juce::MessageManager::callAsync (failed);
}

// Starts the opener with target as its only argument, looked up on PATH, in a session of its
// own with no terminal input or output. A thread of its own waits for it, so it leaves no zombie,
// and reports an exit with a failure (a non-zero status, a signal) within failureWindowMs.
bool startOpener (const juce::String& target, const Failed& failed)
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
    const int notStarted = posix_spawnp (&pid, opener, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (notStarted != 0)
    {
        report (failed);
        return false;
    }

    const auto started = juce::Time::getMillisecondCounter();
    std::thread ([pid, started, failed]
                 {
                     int status = 0;
                     while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
                     {
                     }
                     const bool succeeded = WIFEXITED (status) && WEXITSTATUS (status) == 0;
                     if (! succeeded && juce::Time::getMillisecondCounter() - started < (juce::uint32) failureWindowMs)
                         report (failed);
                 })
        .detach();
    return true;
}

bool open (const juce::String& target, const Failed& failed)
{
    if (openForTests)
    {
        openForTests (target);
        return true;
    }
    return startOpener (target, failed);
}

juce::String notOpened() { return "No program opened it (" + juce::String (opener) + ")."; }

// An alert with its text field beside the warning icon. JUCE lays a field out from a tenth of
// the alert's width, where the look and feel (LookAndFeel_V4's alert box) draws the icon: a
// triangle min (130, height + 18) px wide whose corner stands a tenth of that outside the alert's
// top-left corner. The field keeps its row and right edge and starts 8 px right of the icon.
class TargetAlert final : public juce::AlertWindow
{
public:
    TargetAlert (const juce::String& title, const juce::String& message)
        : AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon)
    {
    }

    void placeFieldBesideIcon()
    {
        if (auto* field = getTextEditor ("target"))
        {
            const int iconSize = std::min (130, getHeight() + 18);
            field->setBounds (field->getBounds().withLeft (iconSize - iconSize / 10 + 8));
        }
    }

private:
    void lookAndFeelChanged() override
    {
        AlertWindow::lookAndFeelChanged();   // lays everything out again
        placeFieldBesideIcon();
    }
};

// An alert naming what could not be opened in a read-only field, selected, so that the user can
// copy it (Ctrl+C) and open it by hand.
void tell (const juce::String& title, const juce::String& why, const juce::String& target)
{
    auto* alert = new TargetAlert (title, why + " You can copy it from here:");
    alert->addTextEditor ("target", target);
    if (auto* field = alert->getTextEditor ("target"))
    {
        field->setReadOnly (true);
        field->setCaretVisible (true);
        field->selectAll();
    }
    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    alert->placeFieldBesideIcon();   // once the layout is final
    alert->enterModalState (true, nullptr, true);   // deletes itself when closed
}
} // namespace

bool openAddress (const juce::String& address, Failed failed)
{
    // checked() trims and empties anything but an https address without blanks, quotes or
    // angle brackets: the same rule the update answer's addresses pass.
    const auto accepted = updates::checked ({ {}, address, {}, {} }).page;
    return accepted.isNotEmpty() && open (accepted, failed);
}

bool openFolder (const juce::File& folder, Failed failed)
{
    if (! folder.isDirectory())
    {
        report (failed);
        return false;
    }
    return open (folder.getFullPathName(), failed);
}

void openAddressOrTell (const juce::String& address)
{
    const auto accepted = updates::checked ({ {}, address, {}, {} }).page;
    openAddress (accepted, [accepted] { tell ("Couldn't open the page", notOpened(), accepted); });
}

void openFolderOrTell (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    const auto why = folder.isDirectory() ? notOpened() : juce::String ("The folder doesn't exist.");
    openFolder (folder, [path, why] { tell ("Couldn't open the folder", why, path); });
}
} // namespace vond::launcher
