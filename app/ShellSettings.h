#pragma once
// The standalone shell's own settings file (~/.config/Vondrel.settings): JUCE's window keeps the
// audio device set-up and the last state there, as XML of PROPERTIES > VALUE elements. JUCE
// reads it with its unguarded parsers (a binary or compressed variant first, then XML), and
// parses again every value that starts with "<", so it is checked before JUCE sees it. JUCE
// reads it; the program writes it (SettingsFile).

#include "app/FileWriting.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

namespace vond::shell
{
// Large enough for a saved state at the processor's size limit (256 MB), kept as base 64 (bytes).
constexpr int64_t maxSettingsFileBytes = 360LL * 1024 * 1024;

// Where and how the shell keeps its settings: ~/.config/Vondrel.settings, as XML, written 3 s
// after a change.
juce::PropertiesFile::Options settingsOptions();

// The shell's settings as JUCE's window keeps them, read by JUCE and written here. JUCE's own
// save goes through XmlElement::writeTo, which on a full disk renames a truncated file over the
// good one: the next start refuses it and the user's rack is gone. This one never lets JUCE
// write. It writes the same XML (PROPERTIES > VALUE elements) whole or not at all
// (files::replaceWith): when asked, the options' millisecondsBeforeSaving after a change (as
// JUCE would), and when it goes.
class SettingsFile final : public juce::PropertiesFile
{
public:
    explicit SettingsFile (const juce::PropertiesFile::Options& options = settingsOptions());
    ~SettingsFile() override;

    // False, with the file as it was, when it cannot be written in full, or when what it would
    // hold is not readable (isReadable). What JUCE's parser cannot carry is changed on the way:
    // characters XML has no place for (surrogates, invalid UTF-8) become U+FFFD, and a value
    // that starts like markup but is not readable XML is left out.
    bool write();
    bool writeIfNeeded();

protected:
    void propertyChanged() override;

private:
    // JUCE's writers, which must not be reached through this class (they would do nothing).
    using juce::PropertiesFile::save;
    using juce::PropertiesFile::saveIfNeeded;

    struct Delay final : juce::Timer
    {
        explicit Delay (SettingsFile& s) : owner (s) {}
        void timerCallback() override { owner.writeIfNeeded(); }
        SettingsFile& owner;
    };

    const int millisecondsBeforeWriting;
    Delay delay { *this };
};

// Whether JUCE may read the file: none there, or a regular file of at most
// maxSettingsFileBytes whose XML the text guard admits, with every value JUCE would parse as
// XML admitted too. JUCE's binary and compressed formats (never written by this program) are not.
bool isReadable (const juce::File& file);

// The backups of refused files (files::setAside).
using files::backupFile;
using files::maxBackups;

// Called before the shell reads its settings: a file that is not readable is set aside
// (files::setAside), so that the shell starts on its defaults and the user's file is kept. True
// when the file may be read now; false when it stays where it is (every backup name taken, or
// the folder refuses the rename).
bool setAsideIfUnreadable (const juce::File& file);
} // namespace vond::shell
