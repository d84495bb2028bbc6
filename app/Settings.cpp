#include "app/Settings.h"
#include "app/FileWriting.h"
#include "engine/TextReading.h"
#include "engine/TextWriting.h"

namespace vond::settings
{
juce::File fileForTests;

namespace
{
const juce::String rootTag { "VONDREL_SETTINGS" };

// The file holds a handful of short values; anything larger is not ours (bytes).
constexpr int64_t maxFileBytes = 1024 * 1024;

// The file's root element when it parses and carries our tag (any case), else null. Read like
// a patch file: only a regular file, of at most maxFileBytes, through the XML text guard.
std::unique_ptr<juce::XmlElement> readRoot()
{
    auto root = text::readXmlFile (file(), maxFileBytes);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
        return {};

    return root;
}
} // namespace

juce::File file()
{
    if (fileForTests != juce::File())
        return fileForTests;

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tamberlow")
        .getChildFile ("Vondrel")
        .getChildFile ("Settings.xml");
}

juce::String get (const juce::String& key, const juce::String& defaultValue)
{
    const auto root = readRoot();

    if (root == nullptr || ! root->hasAttribute (key))
        return defaultValue;

    return root->getStringAttribute (key);
}

void set (std::initializer_list<std::pair<juce::String, juce::String>> values)
{
    auto root = readRoot();

    // A foreign or broken file is replaced by a fresh element holding only these keys.
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> (rootTag);

    for (const auto& [key, value] : values)
        root->setAttribute (key, value);

    // Written whole or not at all: a full disk leaves the old file, never a truncated one that
    // would read as defaults (automatic checks back on, a skipped version offered again). Nor is
    // a text that get would refuse ever written: beyond its size limit or refused by the guard.
    const auto written = text::xmlBytesWithin (*root, maxFileBytes);
    if (! written)
        return;

    const auto target = file();
    target.getParentDirectory().createDirectory();
    files::replaceWith (target, written->getData(), written->getSize());
}
} // namespace vond::settings
