#include "app/ShellSettings.h"
#include "app/FileWriting.h"
#include "engine/TextReading.h"
#include "engine/TextWriting.h"

#include <optional>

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

namespace
{
// Whether JUCE, having read a value as this text, may parse it again as XML: it does so with
// every value that starts with "<" after blanks.
bool mayBeParsedAgain (const juce::String& value)
{
    const auto markup = value.trimStart();
    return ! markup.startsWithChar ('<') || text::xmlPassesGuard (markup.toRawUTF8(), markup.getNumBytesAsUTF8());
}

// Whether the values of a file the guard admitted may be handed to JUCE: JUCE keeps each as
// text, a value element's child as that child written out.
bool valuesMayBeParsedAgain (const juce::XmlElement& root)
{
    for (const auto* value : root.getChildIterator())
    {
        const auto* child = value->getFirstChildElement();
        if (! mayBeParsedAgain (child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                 : value->getStringAttribute ("val")))
            return false;
    }
    return true;
}
} // namespace

bool isReadable (const juce::File& file)
{
    if (! file.exists())
        return true;   // JUCE reads nothing either

    // Refused here: devices, pipes, oversized files, JUCE's binary formats (their magic numbers
    // are no XML), and everything the text guard refuses.
    const auto root = text::readXmlFile (file, maxSettingsFileBytes);
    return root != nullptr && valuesMayBeParsedAgain (*root);
}

bool setAsideIfUnreadable (const juce::File& file)
{
    return isReadable (file) || files::setAside (file);
}

namespace
{
// The text as JUCE's XML writer can carry it: what is no character (a surrogate, a code beyond
// U+10FFFF, bytes that are no UTF-8) as U+FFFD (text::validUnicode). JUCE would write those as
// character references that its reader and the guard refuse, or end the text there.
juce::String writable (const juce::String& text)
{
    return text::validUnicode (text);
}

// The file's text as JUCE's PropertiesFile writes it: a VALUE element per property, its value
// as a child element when it is XML, else as the "val" attribute. Nothing when the text would
// not be readable.
std::optional<juce::String> settingsText (const juce::StringPairArray& properties)
{
    juce::XmlElement doc ("PROPERTIES");
    for (int i = 0; i < properties.size(); ++i)
    {
        const auto value = writable (properties.getAllValues()[i]);
        auto markup = text::parseXml (value);
        if (markup == nullptr && ! mayBeParsedAgain (value))
            continue;   // JUCE would parse it when it reads it, and not all of it is XML

        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", writable (properties.getAllKeys()[i]));
        if (markup != nullptr)
            e->addChildElement (markup.release());
        else
            e->setAttribute ("val", value);
    }

    // Within the limits of what is read back: the guard's limits hold for the whole file.
    auto result = text::xmlText (doc);
    const auto root = text::parseXml (result);
    if (result.getNumBytesAsUTF8() > (size_t) maxSettingsFileBytes || root == nullptr || ! valuesMayBeParsedAgain (*root))
        return {};
    return result;
}

// JUCE's save, the timer's and the destructor's, does nothing: it never writes.
juce::PropertiesFile::Options neverWrittenByJuce (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

SettingsFile::SettingsFile (const juce::PropertiesFile::Options& options)
    : juce::PropertiesFile (neverWrittenByJuce (options)), millisecondsBeforeWriting (options.millisecondsBeforeSaving)
{
}

SettingsFile::~SettingsFile()
{
    delay.stopTimer();
    writeIfNeeded();
}

bool SettingsFile::write()
{
    const juce::ScopedLock lock (getLock());
    delay.stopTimer();

    const auto text = settingsText (getAllProperties());
    const auto& file = getFile();
    if (! text.has_value() || ! file.getParentDirectory().createDirectory() || ! files::replaceWith (file, *text))
        return false;

    setNeedsToBeSaved (false);
    return true;
}

bool SettingsFile::writeIfNeeded()
{
    const juce::ScopedLock lock (getLock());
    return ! needsToBeSaved() || write();
}

void SettingsFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();   // tells the listeners, marks the file to be written
    if (millisecondsBeforeWriting > 0)
        delay.startTimer (millisecondsBeforeWriting);
    else if (millisecondsBeforeWriting == 0)
        writeIfNeeded();
}
} // namespace vond::shell
