#include "app/ShellSettings.h"
#include "engine/TextReading.h"

#include <cstdio>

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
    // are no XML), and everything the text guard refuses. The file keeps device names and a
    // file path as JUCE took them from the system, so it may hold every reference JUCE writes.
    const auto root = text::readXmlFile (file, maxSettingsFileBytes, text::References::asJuceWrites);
    if (root == nullptr)
        return false;

    // JUCE keeps each value as text, a value element's child as that child written out, and
    // parses again every value that starts with "<" after blanks: each must pass the guard too.
    for (const auto* value : root->getChildIterator())
    {
        const auto* child = value->getFirstChildElement();
        const auto markup = (child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                              : value->getStringAttribute ("val")).trimStart();
        if (markup.startsWithChar ('<')
            && ! text::xmlPassesGuard (markup.toRawUTF8(), markup.getNumBytesAsUTF8(), text::References::asJuceWrites))
            return false;
    }
    return true;
}

bool setAsideIfUnreadable (const juce::File& file)
{
    if (isReadable (file))
        return true;

    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    return std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0;
}
} // namespace vond::shell
