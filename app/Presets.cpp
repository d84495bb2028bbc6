#include "app/Presets.h"
#include "app/FileWriting.h"
#include "engine/FileNames.h"
#include "engine/TextReading.h"
#include "engine/TextWriting.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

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

// One direct child of a folder, as listed.
struct Child
{
    juce::String name;    // as on disk, for its path
    juce::String shown;   // the name made valid text: what the library shows and keeps
    juce::String upper;   // that upper-cased: the sort key
    bool folder = false;
};

// The folder's direct children ("." and ".." aside, hidden ones included; links followed), in
// path order compared ignoring case: upper-cased character by character, a name that is a
// prefix of another first. The children of one folder share the path before their names, and
// the byte order of UTF-8 text is the order of its characters. The type comes from the listing;
// only links and entries of unknown type are looked up one by one.
std::vector<Child> readFolder (const juce::File& folder)
{
    std::vector<Child> children;
    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return children;

    while (const auto* e = ::readdir (dir))
    {
        const char* name = e->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
        {
            struct stat info {};
            isFolder = ::fstatat (::dirfd (dir), name, &info, 0) == 0 && S_ISDIR (info.st_mode);
        }

        // Taken byte for byte: JUCE's string functions misread bytes that are no UTF-8, and its
        // copy of a C string writes past what it allocated for them.
        auto onDisk = juce::String (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (name + std::strlen (name)));
        auto shown = text::validUnicode (onDisk);
        auto upper = shown.toUpperCase();
        children.push_back ({ std::move (onDisk), std::move (shown), std::move (upper), isFolder });
    }
    ::closedir (dir);

    std::sort (children.begin(), children.end(), [] (const Child& a, const Child& b)
               { return std::strcmp (a.upper.toRawUTF8(), b.upper.toRawUTF8()) < 0; });
    return children;
}

// The folder's patch files, already listed and in order, as entries. JUCE matches wildcards
// case-sensitively on Linux: the extension is tested here instead.
void addPatches (const juce::File& folder, const std::vector<Child>& children, const juce::String& category,
                 std::vector<Entry>& into)
{
    const auto prefix = folder.getFullPathName() + "/";
    for (const auto& c : children)
    {
        if (c.folder || ! c.shown.endsWithIgnoreCase (".vondpatch"))
            continue;
        const auto file = juce::File::createFileWithoutCheckingPath (prefix + c.name);
        into.push_back ({ category, text::fileNameWithoutExtension (file), file });
    }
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

size_t Favourites::Hash::operator() (const juce::String& key) const noexcept
{
    return std::hash<std::string_view>() (std::string_view (key.toRawUTF8()));
}

void Favourites::add (const juce::String& key)
{
    if (set.insert (key).second)
        keys.add (key);
}

Favourites readFavourites()
{
    Favourites favourites;

    // Read like a patch file: a regular file within its limit, parsed from memory through the
    // text guard, so that neither a device nor an external entity is ever read.
    const auto root = text::readXmlFile (favoritesFile(), maxFavoritesFileBytes);
    if (root == nullptr)
        return favourites;

    favourites.set.reserve ((size_t) root->getNumChildElements());
    for (const auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("FAVORITE"))
            favourites.add (child->getStringAttribute ("preset"));

    return favourites;
}

juce::StringArray loadFavorites()
{
    return readFavourites().keys;
}

FavouritesSave saveFavorites (const juce::StringArray& keys)
{
    // Built from the end: JUCE appends a child by walking the whole list, prepends at once.
    juce::XmlElement root ("VONDREL_FAVORITES");
    for (int i = keys.size(); --i >= 0;)
    {
        auto* child = new juce::XmlElement ("FAVORITE");
        child->setAttribute ("preset", keys[i]);
        root.prependChildElement (child);
    }

    // The default format: declaration, CR LF, wrapped at 60 columns. A text readFavourites would
    // refuse never replaces the file: every favourite would be lost.
    const auto written = text::xmlBytesWithin (root, maxFavoritesFileBytes);
    if (! written)
        return FavouritesSave::tooLong;

    // A file there that the reader refuses (one an older version wrote past the limit, or one
    // damaged) may hold every favourite the user had: it is set aside, never written over.
    const auto file = favoritesFile();
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && text::readXmlFile (file, maxFavoritesFileBytes) == nullptr
        && ! files::setAside (file))
        return FavouritesSave::notWritten;

    file.getParentDirectory().createDirectory();
    return files::replaceWith (file, written->getData(), written->getSize()) ? FavouritesSave::saved : FavouritesSave::notWritten;
}

std::vector<Entry> scan()
{
    return scan ([] (const juce::File&) {});
}

std::vector<Entry> scan (const std::function<void (const juce::File& folder)>& listing)
{
    const auto folder = patchFolder();
    std::vector<Entry> entries;

    listing (folder);
    const auto top = readFolder (folder);

    for (const auto& category : factoryCategories())
    {
        const auto sub = folder.getChildFile (category);
        listing (sub);
        addPatches (sub, readFolder (sub), category, entries);
    }

    for (const auto& c : top)
    {
        if (! c.folder || factoryCategories().contains (c.shown) || c.shown.startsWith (backupPrefix))
            continue;
        const auto sub = juce::File::createFileWithoutCheckingPath (folder.getFullPathName() + "/" + c.name);
        listing (sub);
        addPatches (sub, readFolder (sub), c.shown, entries);
    }

    addPatches (folder, top, myPatches, entries);
    return entries;
}

juce::String legalName (const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name);
    return legal == "." || legal == ".." ? juce::String() : legal;
}
} // namespace vond::presets
