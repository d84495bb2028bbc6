#include "app/ShellSettings.h"
#include "engine/TextReading.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vond::shell
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vondrel";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

bool isReadable (const juce::File& file)
{
    if (! file.exists())
        return true;   // JUCE reads nothing either

    // Refused here: devices, pipes, oversized files, JUCE's binary formats (their magic numbers
    // are no XML), and everything the text guard refuses.
    const auto root = text::readXmlFile (file, maxSettingsFileBytes);
    if (root == nullptr)
        return false;

    // JUCE keeps each value as text, a value element's child as that child written out, and
    // parses again every value that starts with "<" after blanks: each must pass the guard too.
    for (const auto* value : root->getChildIterator())
    {
        const auto* child = value->getFirstChildElement();
        const auto markup = (child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                              : value->getStringAttribute ("val")).trimStart();
        if (markup.startsWithChar ('<') && ! text::xmlPassesGuard (markup.toRawUTF8(), markup.getNumBytesAsUTF8()))
            return false;
    }
    return true;
}

juce::File backupFile (const juce::File& file, int n)
{
    return file.getSiblingFile (file.getFileName() + ".unreadable" + (n > 1 ? "-" + juce::String (n) : juce::String()));
}

namespace
{
enum class Moved { yes, nameTaken, failed };

// Renames from to to unless to exists, atomically: rename() alone would replace it. Where the
// file system has no such rename, a hard link (which also refuses an existing name) and an
// unlink do it; both leave a link as the link, not what it points to.
Moved moveWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return Moved::yes;
    if (errno == EEXIST)
        return Moved::nameTaken;
    if (errno != EINVAL && errno != ENOSYS)
        return Moved::failed;

    if (::link (from, to) != 0)
        return errno == EEXIST ? Moved::nameTaken : Moved::failed;
    if (::unlink (from) != 0)
    {
        ::unlink (to);
        return Moved::failed;
    }
    return Moved::yes;
}
} // namespace

bool setAsideIfUnreadable (const juce::File& file)
{
    if (isReadable (file))
        return true;

    const auto from = file.getFullPathName();
    for (int n = 1; n <= maxBackups; ++n)
    {
        const auto moved = moveWithoutReplacing (from.toRawUTF8(), backupFile (file, n).getFullPathName().toRawUTF8());
        if (moved != Moved::nameTaken)
            return moved == Moved::yes;
    }
    return false;
}
} // namespace vond::shell
