#include "app/Presets.h"
#include "app/FileWriting.h"
#include "engine/FileNames.h"
#include "engine/TextReading.h"

#include <algorithm>

namespace vond::presets
{
juce::File patchFolderForTests;
juce::File favoritesFileForTests;

namespace
{
const juce::StringArray& factoryCategories()
{
    static const juce::StringArray names { "Bass", "Leads", "Pads", "Keys", "Sequences" };
    return names;
}

const juce::String myPatches { "My Patches" };
const juce::String backupPrefix { "Old factory presets" };

// Upper-cased character by character; a path that is a prefix of another comes first.
void sortByPath (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
}

// The folder's patch files (direct children, hidden ones too) in path order, as entries.
void listFolder (const juce::File& folder, const juce::String& category, std::vector<Entry>& into)
{
    // JUCE matches wildcards case-sensitively on Linux: the extension is tested here instead.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    files.removeIf ([] (const juce::File& f) { return ! text::fileName (f).endsWithIgnoreCase (".vondpatch"); });
    sortByPath (files);

    for (const auto& f : files)
        into.push_back ({ category, text::fileNameWithoutExtension (f), f });
}
} // namespace

juce::File patchFolder()
{
    auto folder = patchFolderForTests;

    if (folder == juce::File())
        folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                     .getChildFile ("Tamberlow")
                     .getChildFile ("Vondrel")
                     .getChildFile ("Patches");

    folder.createDirectory();
    return folder;
}

juce::File favoritesFile()
{
    if (favoritesFileForTests != juce::File())
        return favoritesFileForTests;
    return patchFolder().getParentDirectory().getChildFile ("Favorites.xml");
}

juce::StringArray loadFavorites()
{
    juce::StringArray keys;

    // Read like a patch file: a regular file within its limit, parsed from memory through the
    // text guard, so that neither a device nor an external entity is ever read.
    const auto root = text::readXmlFile (favoritesFile(), maxFavoritesFileBytes);
    if (root == nullptr)
        return keys;

    for (const auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("FAVORITE"))
            keys.addIfNotAlreadyThere (child->getStringAttribute ("preset"));

    return keys;
}

void saveFavorites (const juce::StringArray& keys)
{
    juce::XmlElement root ("VONDREL_FAVORITES");
    for (const auto& key : keys)
        root.createNewChildElement ("FAVORITE")->setAttribute ("preset", key);

    juce::MemoryOutputStream written;
    root.writeTo (written);   // the default format: declaration, CR LF, wrapped at 60 columns

    // A text loadFavorites would refuse never replaces the file: it would lose every favourite.
    const auto* data = static_cast<const char*> (written.getData());
    if (! text::xmlPassesGuard (data, written.getDataSize()))
        return;

    const auto file = favoritesFile();
    file.getParentDirectory().createDirectory();
    files::replaceWith (file, data, written.getDataSize());
}

std::vector<Entry> scan()
{
    const auto folder = patchFolder();
    std::vector<Entry> entries;

    for (const auto& category : factoryCategories())
        listFolder (folder.getChildFile (category), category, entries);

    auto folders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    sortByPath (folders);
    for (const auto& sub : folders)
    {
        const auto name = sub.getFileName();
        if (factoryCategories().contains (name) || name.startsWith (backupPrefix))
            continue;
        listFolder (sub, text::fileName (sub), entries);
    }

    listFolder (folder, myPatches, entries);
    return entries;
}

juce::String legalName (const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name);
    return legal == "." || legal == ".." ? juce::String() : legal;
}
} // namespace vond::presets
