#pragma once
// The patch library and the favourites as the preset bar keeps them between clicks: the folders
// are scanned again, and the favourites file read again, only when they changed on disk. A
// library of 51,000 patches takes a good part of a second to scan and a favourites file of
// 30,000 keys tens of milliseconds to read; an arrow click or a change of patch should cost
// neither.
//
// What "changed" means: adding, removing or renaming a file in a folder changes the folder's
// modification and status-change times (a file's content does not), so the patch folder and the
// category folders it lists are stat'ed before each use and compared with what they were at the
// scan; a new or renamed category folder changes the patch folder itself. The favourites file is
// compared by device, inode, size and times: the program replaces it by renaming a new file over
// it, which always gives it a new inode.
//
// File times are coarse (a clock tick on most Linux file systems, a second or two on others): a
// change made within the same tick as a stamp leaves the stamp as it was. A stamp that was that
// fresh when it was taken is not trusted: the next use reads again, until a stamp old enough to
// rule that out is taken. Message thread only.

#include "app/Presets.h"

#include <ctime>
#include <memory>
#include <vector>

namespace vond::presets
{
// What stat tells about a file or folder (links followed), enough to see that it changed.
struct Stamp
{
    bool exists = false;
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = 0;
    timespec modified {}, changed {};

    bool operator== (const Stamp& other) const;
    bool operator!= (const Stamp& other) const { return ! operator== (other); }

    static Stamp of (const juce::File& file);

    // Whether a change made at the same tick of the file system's clock could have left it as it
    // is: it was taken at `when` (the real-time clock) within the clock's resolution of its last
    // change. Times with a fraction of a second count as fine-grained (a tick of at most 50 ms),
    // whole seconds as coarse (2 s, as on FAT).
    bool mayMissChangesAfter (timespec when) const;
};

class LibraryCache
{
public:
    // The library in listing order (scan), rescanned when the patch folder or one of the folders
    // it lists changed, or when the patch folder is another one. Shared, so that a menu can hold
    // the list its item ids point into while the cache moves on.
    std::shared_ptr<const std::vector<Entry>> entries();

    // The favourites (readFavourites), read again when the file changed or moved.
    const Favourites& favourites();

    // Writes the list (saveFavorites) and keeps it as read, so that the bar's own write costs no
    // read. When it was not saved, the next use reads the file as it stands.
    FavouritesSave saveFavourites (const juce::StringArray& keys);

private:
    struct Watched
    {
        juce::File file;
        Stamp stamp;
    };

    // Whether every watched file still has its stamp (and none was taken too fresh).
    static bool unchanged (const std::vector<Watched>& watched, bool trusted);
    static timespec now();

    std::shared_ptr<const std::vector<Entry>> library;
    std::vector<Watched> libraryFolders;   // the patch folder first
    bool libraryTrusted = false;

    Favourites favouriteKeys;
    std::vector<Watched> favouritesFile;   // one file, or none before the first read
    bool favouritesTrusted = false;
};
} // namespace vond::presets
