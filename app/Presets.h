#pragma once
// The user's patch library on disk: the patch folder with one sub-folder per category, the
// order in which its patches are listed, the favourites file that marks some of them, and the
// installer that fills the folder with the factory patches once per version of the factory set.
//
// Layout of <user application data>/Tamberlow/Vondrel:
//   Patches/                          the patch folder
//     Bass/, Leads/, Pads/, Keys/, Sequences/   the factory categories, listed first
//     <any other folder>/             a category of the user's
//     *.vondpatch                     the category "My Patches"
//     Old factory presets (vN)/       the installer's backups of edited factory files (not listed)
//     .factory-presets-vN             the installer's marker of factory set version N
//   Favorites.xml                     "VONDREL_FAVORITES" with one "FAVORITE preset=..." per key
//
// Free functions without state: every call looks at the disk again. Message thread only.
// What cannot be read reads as empty; a list that cannot be saved says why.

#include <juce_core/juce_core.h>

#include <functional>
#include <unordered_set>
#include <vector>

namespace vond::presets
{
// One patch of the library. Category and name are kept in favourites and states: they are the
// names made valid text (engine/FileNames.h), whatever bytes the folder and file names hold.
struct Entry
{
    juce::String category;   // the sub-folder holding the file, or "My Patches" at the top
    juce::String name;       // the file name without its extension
    juce::File file;
};

// When not empty, patchFolder and favoritesFile return these instead (tests use them).
extern juce::File patchFolderForTests;
extern juce::File favoritesFileForTests;

// patchFolderForTests when set, else <user application data>/Tamberlow/Vondrel/Patches.
// Creates the folder with its parents on every call when it is missing; a failure is ignored.
juce::File patchFolder();

// favoritesFileForTests when set, else "Favorites.xml" beside the patch folder.
juce::File favoritesFile();

// The favourite keys in file order, each once, and the same keys as a set for lookups (a menu
// of the whole library asks once per patch).
struct Favourites
{
    // Over the text's bytes: juce::String's own hash decodes it character by character.
    struct Hash
    {
        size_t operator() (const juce::String& key) const noexcept;
    };

    juce::StringArray keys;
    std::unordered_set<juce::String, Hash> set;

    bool contains (const juce::String& key) const { return set.count (key) != 0; }

    // Appends the key unless it is there already.
    void add (const juce::String& key);
};

// The one limit of the favourites file, for the reader and the writer alike: a file larger than
// this is not read, and a list whose file would be larger is not written (bytes). It holds as
// many favourites as the text guard admits elements (32,767) at 127 bytes a line.
constexpr juce::int64 maxFavoritesFileBytes = 4 * 1024 * 1024;

// The favourite keys (category + "/" + name) in file order, each once. Empty when the file is
// missing, not a regular file, larger than maxFavoritesFileBytes or not XML. The root's tag is
// not checked; children tagged "FAVORITE" in any case count, one without "preset" as "".
Favourites readFavourites();
juce::StringArray loadFavorites();

// What came of saving a list of favourites.
enum class FavouritesSave
{
    saved,
    tooLong,      // its file would be one readFavourites refuses: past maxFavoritesFileBytes or the
                  // text guard's limits, or a key that is no valid text
    notWritten    // the disk refused it: full, or the folder not writable
};

// Rewrites the favourites file from the list (through a temporary file renamed into place). The
// file is written only when its text is one readFavourites reads back whole; otherwise, or when
// the write fails, it is left as it was. A file there that readFavourites refuses is not
// written over but set aside (files::setAside: "Favorites.xml.unreadable").
FavouritesSave saveFavorites (const juce::StringArray& keys);

// The library in listing order: Bass, Leads, Pads, Keys, Sequences, the other sub-folders by
// path, then "My Patches"; within a folder its "*.vondpatch" files (any case) by path. Paths are
// compared ignoring case, character by character. Only one level of sub-folders is looked at,
// and folders named "Old factory presets..." are left out. Files are not opened.
std::vector<Entry> scan();

// The same, calling listing with each folder just before it is read: the patch folder first,
// then each category folder (the factory ones whether or not they exist).
std::vector<Entry> scan (const std::function<void (const juce::File& folder)>& listing);

// The version of the embedded factory set; its marker is ".factory-presets-v" + the version.
constexpr int factoryPresetVersion = 3;

// Copies the embedded factory patches into their category folders unless the marker of this
// version is there. Missing files are written. When an older version was installed before, a
// factory file whose bytes differ from the embedded ones (the user edited it) is first copied
// to "Old factory presets (v<older>)/<category>/" and replaced only when that copy succeeded.
// Writes the marker at the end, whatever failed before.
void installFactoryPresets();

// A category or patch name as one path component within the patch folder: characters that
// file names cannot hold removed (juce::File::createLegalFileName), and "" for "." and "..",
// which would lead out of the folder.
juce::String legalName (const juce::String& name);
} // namespace vond::presets
