#pragma once
// Counts how often the program opens a folder or a file in it (Linux inotify), to show what it
// reads from disk without timing it: listing a folder opens it, reading a file opens it, while a
// look at a file's status (stat) opens nothing.
//
//     test::OpenWatch watch (library.folder);
//     bar.step (+1);
//     EXPECT_EQ (watch.opens(), 0);                  // the folder itself was not listed
//     EXPECT_EQ (watch.opens ("Favorites.xml"), 0);  // nor that file in it read

#include <juce_core/juce_core.h>

#include <map>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace vond::test
{
class OpenWatch
{
public:
    explicit OpenWatch (const juce::File& folder)
        : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            watching = ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_OPEN) >= 0;
    }

    ~OpenWatch()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isWatching() const { return watching; }

    // The opens since the last call for the same name: of the folder itself when name is empty,
    // else of its child of that name.
    int opens (const juce::String& name = {})
    {
        drain();
        return std::exchange (counts[name], 0);
    }

private:
    void drain()
    {
        alignas (inotify_event) char buffer[8192];
        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                ++counts[event->len > 0 ? juce::String::fromUTF8 (event->name) : juce::String()];
                at += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }
    }

    int fd = -1;
    bool watching = false;
    std::map<juce::String, int> counts;

    JUCE_DECLARE_NON_COPYABLE (OpenWatch)
};
} // namespace vond::test
