#include "app/FileWriting.h"
#include "app/Presets.h"
#include "engine/PluginProcessor.h"
#include "support/TempFolder.h"
#include "engine/TextReading.h"
#include "tests/support/HostileTexts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vond
{
namespace
{
TEST (PatchFolder, OverrideIsReturnedAndCreatedWithItsParents)
{
    test::TempFolder temp;
    const auto override = temp / "deep/er/Patches";
    presets::patchFolderForTests = override;

    EXPECT_EQ (presets::patchFolder(), override);
    EXPECT_TRUE (override.isDirectory());

    // Removed behind the program's back: the next call makes it again.
    temp.folder.getChildFile ("deep").deleteRecursively();
    EXPECT_EQ (presets::patchFolder(), override);
    EXPECT_TRUE (override.isDirectory());

    presets::patchFolderForTests = juce::File();
}

TEST (PatchFolder, DefaultIsPatchesUnderTamberlowVondrelInApplicationData)
{
    presets::patchFolderForTests = juce::File();
    const test::ScopedHome standIn;

    const auto folder = presets::patchFolder();
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Tamberlow/Vondrel/Patches");

    EXPECT_EQ (folder, expected);
    EXPECT_TRUE (folder.isAChildOf (standIn.home.folder));
    EXPECT_TRUE (folder.isDirectory());
}

TEST (PatchFolder, FolderThatCannotBeCreatedIsStillReturned)
{
    test::TempFolder temp;
    const auto blocker = temp / "file";
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    presets::patchFolderForTests = blocker.getChildFile ("Patches");

    EXPECT_EQ (presets::patchFolder(), blocker.getChildFile ("Patches"));
    EXPECT_FALSE (presets::patchFolder().isDirectory());

    presets::patchFolderForTests = juce::File();
}
// ---------------------------------------------------------------------------------------------
// The library's listing order

// Points patchFolder (and the favourites file) into a fresh temp folder for one test.
struct Library : testing::Test
{
    void SetUp() override
    {
        presets::patchFolderForTests = temp / "Vondrel/Patches";
        presets::favoritesFileForTests = juce::File();
    }
    void TearDown() override
    {
        presets::patchFolderForTests = juce::File();
        presets::favoritesFileForTests = juce::File();
    }

    juce::File folder() const { return temp / "Vondrel/Patches"; }

    void create (const juce::StringArray& relativePaths) const
    {
        for (const auto& path : relativePaths)
        {
            const auto file = folder().getChildFile (path);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText ("<PATCH/>"));
        }
    }

    // The scanned library as "category/name" lines, each checked against its file.
    juce::StringArray listing() const
    {
        juce::StringArray lines;
        for (const auto& e : presets::scan())
        {
            EXPECT_TRUE (e.file.existsAsFile()) << e.file.getFullPathName();
            EXPECT_EQ (e.file.getFileNameWithoutExtension(), e.name);
            lines.add (e.category + "/" + e.name);
        }
        return lines;
    }

    test::TempFolder temp;
};

struct ScanCase
{
    const char* what;
    juce::StringArray files;      // relative to the patch folder
    juce::StringArray expected;   // category/name in listing order
};

TEST_F (Library, ScanListsCategoriesAndFilesInTheirOrder)
{
    const ScanCase cases[] = {
        { "nothing", {}, {} },
        { "a blank sorts before the extension's dot",
          { "Leads/Lead.vondpatch", "Leads/Lead Two.vondpatch" }, { "Leads/Lead Two", "Leads/Lead" } },
        { "case is ignored and the dot sorts before a digit",
          { "Pads/Bass2.vondpatch", "Pads/bass.vondpatch" }, { "Pads/bass", "Pads/Bass2" } },
        { "digits have no numeric order", { "Patch 2.vondpatch", "Patch 10.vondpatch" },
          { "My Patches/Patch 10", "My Patches/Patch 2" } },
        { "the name ends at the last dot; the extension in any case; other files are no patches",
          { "A.B.vondpatch", "X.VONDPATCH", ".hidden.vondpatch", "notes.txt", ".factory-presets-v3", "Keys/readme" },
          { "My Patches/.hidden", "My Patches/A.B", "My Patches/X" } },
        { "one level deep only", { "Pads/Old/x.vondpatch", "Pads/Glass.vondpatch" }, { "Pads/Glass" } },
        { "backup folders are skipped; their name is matched with its case",
          { "Old factory presets (v2)/Bass/a.vondpatch", "Old factory presets (v2)/b.vondpatch",
            "Old factory presets backup/c.vondpatch", "old factory presets/d.vondpatch" },
          { "old factory presets/d" } },
        { "factory groups first in their order, then user folders by path, then the top",
          { "Top.vondpatch", "Drums/Kick.vondpatch", "Acid/Line.vondpatch", "Sequences/Run.vondpatch",
            "Keys/Clav.vondpatch", "Bass/Sub.vondpatch", "Leads/Saw.vondpatch", "bass/lower.vondpatch" },
          { "Bass/Sub", "Leads/Saw", "Keys/Clav", "Sequences/Run", "Acid/Line", "bass/lower", "Drums/Kick",
            "My Patches/Top" } },
        { "a folder named My Patches is a group of its own",
          { "My Patches/Same.vondpatch", "Same.vondpatch" }, { "My Patches/Same", "My Patches/Same" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder().deleteRecursively();
        create (c.files);
        EXPECT_EQ (listing(), c.expected);
    }
}

TEST_F (Library, MissingFolderIsCreatedAndScansEmpty)
{
    EXPECT_FALSE (folder().exists());
    EXPECT_TRUE (presets::scan().empty());
    EXPECT_TRUE (folder().isDirectory());
}

// ---------------------------------------------------------------------------------------------
// Favourites

struct FavouritesCase
{
    const char* what;
    const char* text;              // the file's content; null: no file
    juce::StringArray expected;
};

TEST_F (Library, FavouritesReadFromAnyRootWithoutDuplicates)
{
    const FavouritesCase cases[] = {
        { "no file", nullptr, {} },
        { "as written", "<VONDREL_FAVORITES><FAVORITE preset=\"Pads/Glass\"/><FAVORITE preset=\"Bass/Sub\"/></VONDREL_FAVORITES>",
          { "Pads/Glass", "Bass/Sub" } },
        { "a foreign root", "<?xml version=\"1.0\"?><OTHER><FAVORITE preset=\"Pads/Glass\"/></OTHER>", { "Pads/Glass" } },
        { "a lower-case child counts, others do not",
          "<VONDREL_FAVORITES><favorite preset=\"A/B\"/><FAV preset=\"C/D\"/><FAVORITE PRESET=\"E/F\"/></VONDREL_FAVORITES>",
          { "A/B", "" } },
        { "a missing attribute is one empty key", "<VONDREL_FAVORITES><FAVORITE/><FAVORITE/></VONDREL_FAVORITES>", { "" } },
        { "a key twice is read once, exactly compared",
          "<VONDREL_FAVORITES><FAVORITE preset=\"A/B\"/><FAVORITE preset=\"a/b\"/><FAVORITE preset=\"A/B\"/></VONDREL_FAVORITES>",
          { "A/B", "a/b" } },
        { "not XML", "VONDREL_FAVORITES A/B", {} },
        { "an external entity is never read",
          "<!DOCTYPE VONDREL_FAVORITES [<!ENTITY zero SYSTEM \"/dev/zero\">]>"
          "<VONDREL_FAVORITES><FAVORITE preset=\"&zero;\"/></VONDREL_FAVORITES>", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = presets::favoritesFile();
        file.deleteFile();
        if (c.text != nullptr)
            ASSERT_TRUE (file.replaceWithText (c.text));

        EXPECT_EQ (presets::loadFavorites(), c.expected);
    }
}

TEST_F (Library, FavouritesAreReadOnlyFromRegularFilesWithinTheLimit)
{
    const auto file = presets::favoritesFile();
    const juce::String valid = "<VONDREL_FAVORITES><FAVORITE preset=\"A/B\"/></VONDREL_FAVORITES>";

    // A pipe without a writer and a link to an endless device: refused before a byte is read.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (presets::loadFavorites().isEmpty());
    file.deleteFile();
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true));
    EXPECT_TRUE (presets::loadFavorites().isEmpty());
    file.deleteFile();

    // A valid file padded beyond the limit.
    ASSERT_TRUE (file.replaceWithText (valid + juce::String::repeatedString (" ", (int) presets::maxFavoritesFileBytes)));
    EXPECT_TRUE (presets::loadFavorites().isEmpty());
    ASSERT_TRUE (file.replaceWithText (valid));
    EXPECT_EQ (presets::loadFavorites(), juce::StringArray ("A/B"));
}

// The largest list the limits admit: as many keys as elements (the root aside), the file just
// within its size limit. Read whole, in order, each key once.
TEST_F (Library, FavouritesFileAtTheLimitsIsReadWhole)
{
    juce::StringArray keys;
    for (int i = 0; i < text::maxXmlElements - 1; ++i)
        keys.add ("User Folder/Patch " + juce::String (i % 30000) + " " + juce::String::repeatedString ("x", 78));
    presets::saveFavorites (keys);

    const auto size = presets::favoritesFile().getSize();
    ASSERT_LE (size, presets::maxFavoritesFileBytes);
    ASSERT_GT (size, presets::maxFavoritesFileBytes * 9 / 10);

    const auto read = presets::readFavourites();
    keys.removeRange (30000, keys.size());   // the keys past 30000 repeat earlier ones
    EXPECT_EQ (read.keys, keys);
    EXPECT_EQ (read.set.size(), 30000u);
    EXPECT_TRUE (read.contains (keys[29999]));
}

// What saveFavorites writes, readFavourites reads whole, with the longest and oddest keys, at the
// limits and just beyond them. 30,000 keys of 120 characters once saved as 4.35 MB, which the
// reader refused: every favourite was gone. A list whose file the reader would refuse is not
// written, and the file keeps the list it had.
TEST_F (Library, FavouritesAreWrittenOnlyWhenTheyReadBackWhole)
{
    const auto utf8 = [] (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes)); };
    const juce::StringArray readable { "Pads/Glass", "Bass/Sub" };
    const struct
    {
        const char* name;
        juce::String piece;   // repeated to make up a key
        int pieces;
    } kinds[] = {
        { "keys of 120 characters", "x", 110 },
        { "4-byte characters", utf8 ("\xf0\x9f\x8e\xb9"), 120 },
        { "3-byte characters", utf8 ("\xe9\x9f\xb3"), 240 },
        { "quotes and markup", "\"<&>'", 100 },        // written as references
        { "control characters", "\t\r\n\x01\x7f", 100 },
        { "short keys, as many as there may be", "", 0 },
    };

    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.name);
        const auto keys = [&] (int count)
        {
            juce::StringArray list;
            for (int i = 0; i < count; ++i)
                list.add ("Category/" + juce::String (i) + " " + juce::String::repeatedString (k.piece, k.pieces));
            return list;
        };

        ASSERT_EQ (presets::saveFavorites (readable), presets::FavouritesSave::saved);
        EXPECT_EQ (presets::saveFavorites (keys (40000)), presets::FavouritesSave::tooLong);
        EXPECT_EQ (presets::loadFavorites(), readable);

        // The longest list that is saved: doubled until one is not, then halved between.
        int saved = 1, refused = 1;
        while (presets::saveFavorites (keys (refused)) == presets::FavouritesSave::saved)
            saved = refused, refused *= 2;
        while (refused - saved > 1)
        {
            const int middle = (saved + refused) / 2;
            (presets::saveFavorites (keys (middle)) == presets::FavouritesSave::saved ? saved : refused) = middle;
        }

        ASSERT_EQ (presets::saveFavorites (keys (saved)), presets::FavouritesSave::saved);
        EXPECT_EQ (presets::loadFavorites(), keys (saved));
        EXPECT_EQ (presets::saveFavorites (keys (saved + 1)), presets::FavouritesSave::tooLong);
        EXPECT_EQ (presets::loadFavorites(), keys (saved));
        // What stopped it is the reader: the list one key longer, as JUCE's own writer writes it,
        // reads as none.
        juce::XmlElement root ("VONDREL_FAVORITES");
        for (const auto& key : keys (saved + 1))
            root.createNewChildElement ("FAVORITE")->setAttribute ("preset", key);
        ASSERT_TRUE (root.writeTo (presets::favoritesFile()));
        EXPECT_TRUE (presets::loadFavorites().isEmpty()) << saved << " keys";
    }
}

// A favourites file the reader refuses (30,000 keys of 120 characters, as an earlier version
// wrote them, past the limit; a damaged one) is set aside at the next star, beside those set
// aside before: it was written over with one key, and every favourite it held was gone.
TEST_F (Library, AFavouritesFileTheReaderRefusesIsSetAsideNotWrittenOver)
{
    const auto file = presets::favoritesFile();
    juce::XmlElement root ("VONDREL_FAVORITES");
    for (int i = 0; i < 30000; ++i)
        root.createNewChildElement ("FAVORITE")->setAttribute ("preset", "Category/" + juce::String (i) + " " + juce::String::repeatedString ("x", 110));
    ASSERT_TRUE (root.writeTo (file));
    ASSERT_GT (file.getSize(), presets::maxFavoritesFileBytes);
    const auto earlier = file.loadFileAsString();
    EXPECT_TRUE (presets::loadFavorites().isEmpty());

    ASSERT_EQ (presets::saveFavorites ({ "Bass/A" }), presets::FavouritesSave::saved);
    EXPECT_EQ (presets::loadFavorites(), juce::StringArray ("Bass/A"));
    EXPECT_EQ (files::backupFile (file, 1).loadFileAsString(), earlier);

    ASSERT_TRUE (file.replaceWithText ("<VONDREL_FAVORITES><FAVORITE preset=\"Bass/A\"/>"));
    ASSERT_EQ (presets::saveFavorites ({ "Bass/B" }), presets::FavouritesSave::saved);
    EXPECT_EQ (presets::loadFavorites(), juce::StringArray ("Bass/B"));
    EXPECT_EQ (files::backupFile (file, 1).loadFileAsString(), earlier);
    EXPECT_EQ (files::backupFile (file, 2).loadFileAsString(), "<VONDREL_FAVORITES><FAVORITE preset=\"Bass/A\"/>");

    // A readable file is replaced as it always was.
    ASSERT_EQ (presets::saveFavorites ({ "Bass/C" }), presets::FavouritesSave::saved);
    EXPECT_FALSE (files::backupFile (file, 3).exists());
}

// A favourites file handed over by someone else: each hostile text (the star of "A/B" around
// it) reads as no favourites unless the text guard admits it and it fits the limit.
TEST_F (Library, HostileFavouritesFilesReadAsNoneWithinBoundedMemory)
{
    const auto file = presets::favoritesFile();
    for (const auto& t : test::hostileTexts ({ "VONDREL_FAVORITES", "FAVORITE preset=\"A/B\"" }))
    {
        SCOPED_TRACE (t.name);
        ASSERT_TRUE (file.replaceWithData (t.bytes.data(), t.bytes.size()));
        const auto memoryBefore = test::peakResidentBytes();

        const bool read = t.admitted && (juce::int64) t.bytes.size() <= presets::maxFavoritesFileBytes;
        EXPECT_EQ (presets::loadFavorites(), read ? juce::StringArray ("A/B") : juce::StringArray());

        EXPECT_LT (test::peakResidentBytes() - memoryBefore, (int64_t) 256 * 1024 * 1024);
    }
}

TEST_F (Library, FavouritesRoundTripThroughTheirFile)
{
    const juce::StringArray keys { "Pads/Glass", "My Patches/Tom & Jerry's \"<best>\"",
                                   juce::String (juce::CharPointer_UTF8 ("Bass/Gr\xc3\xb6\xc3\x9f" "e \xe2\x98\x85")), "" };
    presets::saveFavorites (keys);
    EXPECT_EQ (presets::loadFavorites(), keys);

    const auto text = presets::favoritesFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<FAVORITE preset=\"Pads/Glass\"/>\r\n")) << text;

    // An empty list leaves only the empty root.
    presets::saveFavorites ({});
    const auto root = juce::XmlDocument::parse (presets::favoritesFile().loadFileAsString());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VONDREL_FAVORITES");
    EXPECT_EQ (root->getNumChildElements(), 0);
    EXPECT_EQ (root->getNumAttributes(), 0);
}

// Starring a patch whose file or folder name was no valid text wrote a favourites file that read
// as none at all: the library's key, the loaded patch's key (which the star toggles) and the
// file now all hold the names made valid text, and agree.
TEST_F (Library, PatchesNamedInBytesThatAreNoTextCanBeStarredAmongOthers)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    VondrelAudioProcessor processor;

    juce::StringArray favourites;
    for (int i = 0; i < 40; ++i)
        favourites.add ("Pads/Patch " + juce::String (i));
    presets::saveFavorites (favourites);

    for (const auto& s : test::hostileStrings())
    {
        if (! test::canBeFileName (s.bytes))
            continue;
        SCOPED_TRACE (s.name);
        ASSERT_TRUE (test::makeFolder (test::childFile (folder(), s.bytes)));
        const auto file = test::childFile (folder(), s.bytes + "/" + s.bytes + ".vondpatch");
        ASSERT_TRUE (test::writeBytes (file, "<PATCH/>"));

        const auto entries = presets::scan();
        const auto entry = std::find_if (entries.begin(), entries.end(), [&] (const presets::Entry& e) { return e.file == file; });
        ASSERT_NE (entry, entries.end());
        const auto key = s.valid + "/" + s.valid;
        EXPECT_EQ (std::string ((entry->category + "/" + entry->name).toRawUTF8()), key);

        // The star's key is the loaded patch's category and name.
        ASSERT_TRUE (processor.loadPatchFile (file));
        const auto starred = processor.uiState["presetCategory"].toString() + "/" + processor.getPresetName();
        EXPECT_EQ (std::string (starred.toRawUTF8()), key);

        favourites.addIfNotAlreadyThere (starred);   // names made valid may meet
        presets::saveFavorites (favourites);
        EXPECT_EQ (presets::loadFavorites(), favourites);
        file.deleteFile();
    }
}

// Every valid key reads back, and a key that is no valid text never leaves a file that reads as
// no favourites: such a list is not written when the reader would refuse it.
TEST_F (Library, FavouritesKeepEveryValidKeyAndNeverWriteAFileTheyCouldNotRead)
{
    for (const auto& s : test::hostileStrings())
    {
        SCOPED_TRACE (s.name);
        const juce::StringArray keys { "Pads/Glass", juce::String::fromUTF8 (s.valid.data(), (int) s.valid.size()) };
        presets::saveFavorites (keys);
        EXPECT_EQ (presets::loadFavorites(), keys);

        presets::saveFavorites ({ test::juceString (s.bytes) });
        EXPECT_FALSE (presets::loadFavorites().isEmpty());
    }
}

TEST_F (Library, FavouritesFileLiesBesideThePatchFolderUnlessOverridden)
{
    EXPECT_FALSE (folder().exists());
    EXPECT_EQ (presets::favoritesFile(), temp / "Vondrel/Favorites.xml");
    EXPECT_TRUE (folder().isDirectory());

    // The override's folder is made when the list is written.
    presets::favoritesFileForTests = temp / "elsewhere/deeper/Favs.xml";
    presets::saveFavorites ({ "A/B" });
    EXPECT_TRUE ((temp / "elsewhere/deeper/Favs.xml").existsAsFile());
    EXPECT_FALSE ((temp / "Vondrel/Favorites.xml").exists());
}

TEST (LegalName, KeepsNamesInsideThePatchFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Bass", "Bass" }, { "../../.ssh", ".....ssh" }, { "..", "" }, { ".", "" }, { "a/b\\c:d", "abcd" },
        { "My Patches", "My Patches" }, { "...", "..." },
    };
    for (const auto& [name, legal] : cases)
        EXPECT_EQ (presets::legalName (name), legal) << name;
}
} // namespace
} // namespace vond
