#pragma once
// Hands web addresses and folders to the system's opener (xdg-open on Linux, open on macOS): the
// release page, the maker's site, the patch folder. Every link and folder the program shows goes
// through here.
//
// The opener is started directly with the target as its one argument, never through a shell:
// JUCE 7's URL::launchInDefaultBrowser, File::revealToUser and Process::openDocument hand the
// text to "sh -c" inside double quotes, where "$(...)" in an address from an update answer would
// run as a command. Only https addresses that updates::checked keeps are opened, and only folders
// that exist. Message thread; nothing waits for the opener.

#include <juce_core/juce_core.h>

#include <functional>

namespace vond::launcher
{
// Called on the message thread when an opening failed: the opener could not be started (missing
// from PATH, not executable) or it exited with a failure within failureWindowMs. An opener still
// running then counts as a success (some wait for the browser they started).
using Failed = std::function<void()>;
constexpr int failureWindowMs = 5000;

// Opens an https address in the system's browser. False when the address is refused (not one
// that updates::checked keeps, after trimming; failed is not called then) or the opener could
// not be started.
bool openAddress (const juce::String& address, Failed failed = {});

// Opens a folder in the system's file browser. False when it is not an existing folder or the
// opener could not be started; failed is called in both cases.
bool openFolder (const juce::File& folder, Failed failed = {});

// The same, telling the user when the opening fails: an alert that names the address or the
// folder in a field they can select and copy from.
void openAddressOrTell (const juce::String& address);
void openFolderOrTell (const juce::File& folder);

// When set, openAddress and openFolder pass what they would open (the trimmed address, or the
// folder's full path) to this function instead of starting anything, and report success. Tests
// record with it.
extern std::function<void (const juce::String& target)> openForTests;
} // namespace vond::launcher
