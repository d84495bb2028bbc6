#pragma once
// Opens a folder in the system's file browser or a web address in its browser by running
// xdg-open with the folder or address as its one argument. No shell is involved: the argument
// reaches the opener as it is, so no character in a path or an address can become a command.
// The opener runs detached from the program (it is not our child, so nothing waits for it or
// has to reap it) and inherits none of the program's open files beyond stdin, stdout and stderr.
// Message thread or any other thread; the call returns once the opener has been started.

#include <juce_core/juce_core.h>

namespace vond::launcher
{
// When not empty, the program run instead of xdg-open (a path, or a name looked up in PATH);
// tests point it at a recorder.
extern juce::String openerForTests;

// Shows an existing folder. False, running nothing, when it is not an existing folder; false
// too when the opener could not be started.
bool showFolder (const juce::File& folder);

// Opens an "http" or "https" address. False, running nothing, for any other text (another
// scheme, no host, blanks or control characters); false too when the opener could not be started.
bool openUrl (const juce::String& address);
} // namespace vond::launcher
