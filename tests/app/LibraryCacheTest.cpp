// The library and the favourites as the preset bar keeps them: a change on disk is seen by the
// very next use, even one made right after the last look (within the same tick of the file
// system's clock), and nothing is read again while nothing changed.

#include "app/LibraryCache.h"
#include "support/OpenWatch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace vond
{
namespace
{
struct LibraryCacheTest : testing::Test
{
    LibraryCacheTest()
    {
        presets::patchFolderForTests = folder;
        presets::favoritesFileForTests = juce::File();
    }
    ~LibraryCacheTest() override
    {
        presets::patchFolderForTests = juce::File();
        presets::favoritesFileForTests = juce::File();
    }

    void add (const juce::String& path) const
    {
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("<PATCH/>")) << path;
    }

    void move (const juce::String& from, const juce::String& to) const
    {
        ASSERT_TRUE (folder.getChildFile (from).moveFileTo (folder.getChildFile (to))) << from;
    }

    void remove (const juce::String& path) const { ASSERT_TRUE (folder.getChildFile (path).deleteRecursively()) << path; }

    static juce::StringArray lines (const std::vector<presets::Entry>& entries)
    {
        juce::StringArray out;
        for (const auto& e : entries)
            out.add (e.category + "/" + e.name + " " + e.file.getFullPathName());
        return out;
    }

    test::TempFolder temp;
    const juce::File folder = temp / "Vondrel/Patches";
    presets::LibraryCache cache;
};

struct ChangeCase
{
    const char* what;
    std::function<void (LibraryCacheTest&)> change;
};

TEST_F (LibraryCacheTest, ListingFollowsEveryChangeAtOnce)
{
    const ChangeCase cases[] = {
        { "a file added at the top", [] (auto& t) { t.add ("Top.vondpatch"); } },
        { "a file added in a category folder", [] (auto& t) { t.add ("Bass/Sub.vondpatch"); } },
        { "another one, at once", [] (auto& t) { t.add ("Bass/Sub 2.vondpatch"); } },
        { "a file renamed in a category folder", [] (auto& t) { t.move ("Bass/Sub.vondpatch", "Bass/Deep.vondpatch"); } },
        { "a file moved to another folder", [] (auto& t) { t.move ("Bass/Deep.vondpatch", "Deep.vondpatch"); } },
        { "a file removed", [] (auto& t) { t.remove ("Bass/Sub 2.vondpatch"); } },
        { "a user folder added", [] (auto& t) { t.add ("Drums/Kick.vondpatch"); } },
        { "a user folder renamed", [] (auto& t) { t.move ("Drums", "Perc"); } },
        { "a file added in the renamed folder", [] (auto& t) { t.add ("Perc/Snare.vondpatch"); } },
        { "a user folder removed", [] (auto& t) { t.remove ("Perc"); } },
        { "a folder linked in as a category, then filled", [] (auto& t)
          {
              ASSERT_TRUE ((t.temp / "Shared").createDirectory());
              ASSERT_TRUE ((t.temp / "Shared").createSymbolicLink (t.folder.getChildFile ("Shared"), true));
              ASSERT_TRUE ((t.temp / "Shared/Linked.vondpatch").replaceWithText ("<PATCH/>"));
          } },
        { "a file added behind the link", [] (auto& t) { ASSERT_TRUE ((t.temp / "Shared/Linked 2.vondpatch").replaceWithText ("<PATCH/>")); } },
        { "the patch folder removed", [] (auto& t) { t.remove (""); } },
    };

    // Each change follows the last look at once, and is looked at again at once.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        cache.entries();
        c.change (*this);
        EXPECT_EQ (lines (*cache.entries()), lines (presets::scan()));
    }

    // Many changes in quick succession, each looked at.
    for (int i = 0; i < 50; ++i)
    {
        add ("Bass/Quick " + juce::String (i) + ".vondpatch");
        ASSERT_EQ (cache.entries()->size(), (size_t) i + 1) << "after adding file " << i;
    }
}

TEST_F (LibraryCacheTest, FavouritesFollowEveryChangeAtOnce)
{
    const auto file = presets::favoritesFile();
    const ChangeCase cases[] = {
        { "written by another instance", [] (auto&) { presets::saveFavorites ({ "Pads/Glass", "Bass/Sub" }); } },
        { "rewritten in place, the size the same", [&] (auto&)
          {
              juce::FileOutputStream out (file);
              ASSERT_TRUE (out.openedOk());
              out.setPosition (0);
              out.truncate();
              out.writeText ("<VONDREL_FAVORITES><FAVORITE preset=\"Pads/Glass\"/><FAVORITE preset=\"Bass/Dub\"/></VONDREL_FAVORITES>", false, false, nullptr);
          } },
        { "removed", [&] (auto&) { ASSERT_TRUE (file.deleteFile()); } },
        { "written anew", [] (auto&) { presets::saveFavorites ({ "Keys/Clav" }); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        cache.favourites();
        c.change (*this);
        EXPECT_EQ (cache.favourites().keys, presets::loadFavorites());
    }

    // The cache's own write is what it then holds, and what the file holds.
    const juce::StringArray keys { "Leads/Saw", "Pads/Glass" };
    ASSERT_EQ (cache.saveFavourites (keys), presets::FavouritesSave::saved);
    EXPECT_EQ (cache.favourites().keys, keys);
    EXPECT_TRUE (cache.favourites().contains ("Pads/Glass"));
    EXPECT_EQ (presets::loadFavorites(), keys);

    // A write that fails leaves the cache with the file as it stands, not with the list it tried.
    presets::favoritesFileForTests = temp / "Favorites.xml/inside a file";
    ASSERT_TRUE ((temp / "Favorites.xml").replaceWithText ("a file where a folder should be"));
    EXPECT_EQ (cache.saveFavourites ({ "Bass/Lost" }), presets::FavouritesSave::notWritten);
    EXPECT_TRUE (cache.favourites().keys.isEmpty());
}

TEST_F (LibraryCacheTest, NothingIsReadAgainWhileNothingChanged)
{
    add ("Bass/A.vondpatch");
    add ("B.vondpatch");
    presets::saveFavorites ({ "Bass/A" });
    test::OpenWatch patches (folder), beside (folder.getParentDirectory());
    ASSERT_TRUE (patches.isWatching());

    // Stamps taken within a clock tick of a change are not trusted: the first looks read.
    const auto settle = [&]
    {
        juce::Thread::sleep (100);
        cache.entries();
        cache.favourites();
        patches.opens();
        beside.opens ("Favorites.xml");
    };
    settle();
    settle();

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (cache.entries()->size(), 2u);
        EXPECT_TRUE (cache.favourites().contains ("Bass/A"));
    }
    EXPECT_EQ (patches.opens(), 0) << "the patch folder was listed again";
    EXPECT_EQ (beside.opens ("Favorites.xml"), 0) << "the favourites were read again";
}
} // namespace
} // namespace vond
