#pragma once
// The standalone shell's own settings file (~/.config/Vondrel.settings): JUCE's window keeps the
// audio device set-up and the last state there, as XML of PROPERTIES > VALUE elements. JUCE
// reads it with its unguarded parsers (a binary or compressed variant first, then XML), and
// parses again every value that starts with "<", so it is checked before JUCE sees it.

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

namespace vond::shell
{
// Large enough for a saved state at the processor's size limit (256 MB), kept as base 64 (bytes).
constexpr int64_t maxSettingsFileBytes = 360LL * 1024 * 1024;

// Where and how the shell keeps its settings: ~/.config/Vondrel.settings, as XML.
juce::PropertiesFile::Options settingsOptions();

// Whether JUCE may read the file: none there, or a regular file of at most
// maxSettingsFileBytes whose XML the text guard admits, with every value JUCE would parse as
// XML admitted too. JUCE's binary and compressed formats (never written by this program) are not.
bool isReadable (const juce::File& file);

// Backups of refused files tried at most: "<name>.unreadable", then "<name>.unreadable-2" up to
// "<name>.unreadable-<maxBackups>".
constexpr int maxBackups = 100;

// The name of the n-th backup (counted from 1) of a refused settings file.
juce::File backupFile (const juce::File& file, int n);

// Called before the shell reads its settings: a file that is not readable is renamed to the
// first backup name that is free, so that the shell starts on its defaults and the user's file
// is kept. An existing backup is never replaced. True when the file may be read now; false when
// it stays where it is (every backup name taken, or the folder refuses the rename).
bool setAsideIfUnreadable (const juce::File& file);
} // namespace vond::shell
