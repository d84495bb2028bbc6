#pragma once
// A fresh folder under the system's temp directory, deleted with everything in it at the end of
// the test. Tests that touch settings or patches point the program's overrides into one, so the
// user's real application-data folder is never read or written.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vond::test
{
struct TempFolder
{
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("vondrel-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "", false))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

// Points HOME at a temp folder for the life of the object, so code that resolves the user's
// application-data folder (~/.config on Linux) lands there instead of in the real one.
struct ScopedHome
{
    ScopedHome()
    {
        if (const char* old = std::getenv ("HOME"))
            oldHome = old;

        setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (oldHome)
            setenv ("HOME", oldHome->c_str(), 1);
        else
            unsetenv ("HOME");
    }

    TempFolder home;
    std::optional<std::string> oldHome;

    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};
} // namespace vond::test
