#pragma once
// A stand-in for the system's opener (xdg-open) first on PATH for the life of the object: a shell
// script of the test's choosing, or none at all. PATH is put back afterwards.

#include "tests/support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vond::test
{
struct StandInOpener
{
    // script: the body after "#!/bin/sh" (none: no opener anywhere on PATH). keepPath: the
    // folders of PATH stay behind the stand-in's (the script may run other programs); without it
    // PATH holds the stand-in's folder alone.
    explicit StandInOpener (const char* script, bool keepPath = false, bool executable = true)
    {
        const auto bin = temp / "bin";
        bin.createDirectory();
        if (script != nullptr)
        {
            const auto opener = bin.getChildFile ("xdg-open");
            opener.replaceWithText ("#!/bin/sh\n" + juce::String (script), false, false, "\n");
            opener.setExecutePermission (executable);
        }

        oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
        setenv ("PATH", (bin.getFullPathName() + (keepPath ? ":" + oldPath : juce::String())).toRawUTF8(), 1);
    }

    ~StandInOpener() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    TempFolder temp;
    juce::String oldPath;

    JUCE_DECLARE_NON_COPYABLE (StandInOpener)
};
} // namespace vond::test
