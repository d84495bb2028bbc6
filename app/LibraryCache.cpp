/*
 * Keeps the scanned library and the favourites list in memory and hands them back while the stat
 * stamps taken at the last read still match what stat reports now. Stamp::of records device,
 * inode, size and both times. mayMissChangesAfter decides whether a stamp was taken too soon after
 * its own change to be relied on. entries and favourites both check through unchanged and read
 * again otherwise. saveFavourites takes a new stamp after its own write, so the next favourites
 * call can reuse the saved keys.
 */
#include "app/LibraryCache.h"

#include <sys/stat.h>

namespace vond::presets
{
namespace
{
// Seconds and nanoseconds are both compared, so two changes within the same second but in
// different ticks still differ.
bool same (const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A single count that can be subtracted: 3 s and 5 ns give 3000000005.
juce::int64 nanoseconds (const timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec; }
} // namespace

bool Stamp::operator== (const Stamp& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
        && same (modified, other.modified) && same (changed, other.changed);
}

Stamp Stamp::of (const juce::File& file)
{
    struct stat info {};
    // A stat failure gives an empty stamp with exists false. A file that has gone then differs
    // from its earlier stamp, while two missing stamps compare equal.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { true, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::int64) info.st_size, info.st_mtim, info.st_ctim };
}

bool Stamp::mayMissChangesAfter (timespec when) const
{
    // Every change sets the status-change time to the clock's present tick, and nobody can set
    // it to anything else: once it lies a tick before `when`, any later change shows in it.
    const bool fine = changed.tv_nsec != 0 || modified.tv_nsec != 0;
    const juce::int64 tick = fine ? 50000000 : 2000000000;   // ns
    // Worked case, fine times: changed at 10.000 s and taken at 10.030 s gives 10.000e9 > 10.030e9
    // - 0.05e9, so the stamp may miss changes and is not trusted. A stamp of something missing is
    // always trusted.
    return exists && nanoseconds (changed) > nanoseconds (when) - tick;
}

timespec LibraryCache::now()
{
    timespec t {};
    clock_gettime (CLOCK_REALTIME, &t);
    return t;
}

bool LibraryCache::unchanged (const std::vector<Watched>& watched, bool trusted)
{
    // An empty list means nothing was read yet. An untrusted stamp forces a new read on every call
    // until a read yields only stamps that are old enough.
    if (! trusted || watched.empty())
        return false;
    for (const auto& w : watched)
        if (Stamp::of (w.file) != w.stamp)
            return false;
    return true;
}

std::shared_ptr<const std::vector<Entry>> LibraryCache::entries()
{
    const auto folder = patchFolder();
    // Comparing the first watched entry with patchFolder() makes a switch to another patch folder
    // rescan even when every stamp still matches.
    if (library != nullptr && libraryFolders.front().file == folder && unchanged (libraryFolders, libraryTrusted))
        return library;

    // Each folder is stamped before it is read: a change while the scan runs shows at the next use.
    libraryFolders.clear();
    libraryTrusted = true;
    const auto started = now();
    auto scanned = scan ([&] (const juce::File& f)
    {
        auto stamp = Stamp::of (f);
        // One stamp that is too fresh leaves the whole scan untrusted, so the next call scans
        // again.
        libraryTrusted = libraryTrusted && ! stamp.mayMissChangesAfter (started);
        libraryFolders.push_back ({ f, stamp });
    });

    // A new vector is made instead of changing the old one, so whoever holds the previous pointer
    // keeps the list its ids point into.
    library = std::make_shared<const std::vector<Entry>> (std::move (scanned));
    return library;
}

const Favourites& LibraryCache::favourites()
{
    const auto file = favoritesFile();
    if (! favouritesFile.empty() && favouritesFile.front().file == file && unchanged (favouritesFile, favouritesTrusted))
        return favouriteKeys;

    const auto started = now();
    // The stamp is taken before the read: a write during the read changes the file after its stamp
    // and shows at the next call.
    const auto stamp = Stamp::of (file);
    favouritesTrusted = ! stamp.mayMissChangesAfter (started);
    favouritesFile = { { file, stamp } };
    favouriteKeys = readFavourites();
    return favouriteKeys;
}

FavouritesSave LibraryCache::saveFavourites (const juce::StringArray& keys)
{
    const auto saved = saveFavorites (keys);
    if (saved != FavouritesSave::saved)
    {
        // An empty list makes the next favourites call read the file as it stands.
        favouritesFile.clear();
        return saved;
    }

    const auto file = favoritesFile();
    const auto started = now();
    const auto stamp = Stamp::of (file);
    favouritesTrusted = ! stamp.mayMissChangesAfter (started);
    favouritesFile = { { file, stamp } };
    // The keys kept are the ones just written, not read back, so the bar's own save costs no read.
    favouriteKeys = {};
    for (const auto& key : keys)
        favouriteKeys.add (key);
    return saved;
}
} // namespace vond::presets
