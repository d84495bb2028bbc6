// The factory installer against a patch folder in every state a user's folder can be in: empty,
// installed, upgraded from an older set with files the user edited, and with things in the way.

#include "app/Presets.h"
#include "engine/TextReading.h"
#include "support/TempFolder.h"

#include <FactoryPresetData.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <sys/stat.h>

namespace vond
{
namespace
{
// The embedded set as "category/name" -> its bytes.
const std::map<juce::String, juce::MemoryBlock>& factorySet()
{
    // Built on the first call and kept for the whole process. Each embedded resource is parsed
    // only to read its category and name attributes. The key joins them with a slash, so
    // patch(key) lands in one subfolder per category. Two resources with the same category and
    // name would fall into one entry, and the count check below would then fail.
    static const auto set = []
    {
        std::map<juce::String, juce::MemoryBlock> patches;
        for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
        {
            int size = 0;
            const char* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[i], size);
            const auto root = text::parseXml (data, (size_t) size);
            patches[root->getStringAttribute ("category") + "/" + root->getStringAttribute ("name")] = juce::MemoryBlock (data, (size_t) size);
        }
        return patches;
    }();
    return set;
}

struct Installer : testing::Test
{
    // Points the installer at this fixture's temporary folder before each test. TearDown puts back
    // an empty File so the override ends with the fixture.
    void SetUp() override { presets::patchFolderForTests = folder(); }
    void TearDown() override { presets::patchFolderForTests = juce::File(); }

    juce::File folder() const { return temp / "Patches"; }
    juce::File patch (const juce::String& key) const { return folder().getChildFile (key + ".vondpatch"); }
    // Markers are dotfiles named by set version. For example, version 3 gives .factory-presets-v3.
    // Since allFiles lists them, every expected set must include them.
    juce::File marker (int version) const { return folder().getChildFile (".factory-presets-v" + juce::String (version)); }
    // An upgrade's backups keep the category subfolder. For example, backup(2, "Bass/Acid Line")
    // is Old factory presets (v2)/Bass/Acid Line.vondpatch.
    juce::File backup (int version, const juce::String& key) const
    {
        return folder().getChildFile ("Old factory presets (v" + juce::String (version) + ")").getChildFile (key + ".vondpatch");
    }

    static juce::MemoryBlock bytes (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return data;
    }

    // Every file below the patch folder, relative to it.
    std::set<juce::String> allFiles() const
    {
        // Only files are collected, recursively, so empty category or backup folders never appear.
        // A comparison against this set fails on any stray file, such as an extra backup or a
        // leftover temporary copy.
        std::set<juce::String> files;
        for (const auto& f : folder().findChildFiles (juce::File::findFiles, true, "*"))
            files.insert (f.getRelativePathFrom (folder()));
        return files;
    }

    // The whole set as an earlier version left it.
    void installAll() const
    {
        // Writes the embedded bytes directly, with no marker; callers create the markers of the
        // version they simulate. An ASSERT failure here returns only from this helper, not from
        // the calling test.
        for (const auto& [key, data] : factorySet())
        {
            ASSERT_TRUE (patch (key).getParentDirectory().createDirectory());
            ASSERT_TRUE (patch (key).replaceWithData (data.getData(), data.getSize()));
        }
    }

    test::TempFolder temp;
};

TEST_F (Installer, EmbeddedSetIsTheFiftyPatchesInFiveFolders)
{
    // The count and the five names fix each key's prefix, which is everything before the first
    // slash.
    ASSERT_EQ (factorySet().size(), 50u);
    std::set<juce::String> categories;
    for (const auto& [key, data] : factorySet())
        categories.insert (key.upToFirstOccurrenceOf ("/", false, false));
    EXPECT_EQ (categories, (std::set<juce::String> { "Bass", "Keys", "Leads", "Pads", "Sequences" }));
}

struct InstallCase
{
    const char* what;
    std::vector<int> markers;               // markers present before
    bool installedBefore;                   // the whole set is there, as an earlier run left it
    std::vector<juce::String> edited;       // factory files the user changed
    std::vector<juce::String> deleted;      // factory files the user removed
    std::vector<juce::String> oldBackups;   // backups an earlier upgrade left in the v2 folder
    // 0 means edited files keep the user's text. A positive value names the backup folder that
    // receives them while the factory bytes come back.
    int backupVersion;                      // where edited files go; 0: they stay as edited
    // Whether files the user deleted are written again. It is false only in the case where marker
    // 3 is already present.
    bool deletedComeBack;
};

TEST_F (Installer, InstallsOncePerVersionAndKeepsEditedFiles)
{
    const juce::String acid = "Bass/Acid Line", glass = "Pads/Glass Pad", dub = "Bass/Dub Bass";
    // Read across the rows: with marker 3, nothing is touched. With no marker, the set is
    // rewritten around the edits. With older markers, edits go to the backup of the highest
    // version present, so markers 1 and 2 give the v2 folder. In the last row, an older backup of
    // Acid Line already sits there; it must be overwritten by the new edit, with no second copy.
    const InstallCase cases[] = {
        { "an empty folder", {}, false, {}, {}, {}, 0, true },
        { "the marker present", { 3 }, true, { acid }, { glass }, {}, 0, false },
        { "only the marker deleted", {}, true, { acid }, { glass }, {}, 0, true },
        { "version 2 installed, a file edited", { 2 }, true, { acid }, { glass }, {}, 2, true },
        { "versions 1 and 2 installed", { 1, 2 }, true, { acid, dub }, {}, {}, 2, true },
        { "version 1 only", { 1 }, true, { acid }, {}, {}, 1, true },
        { "the same upgrade again", { 2 }, true, { acid }, {}, { acid }, 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All cases share the fixture's folder, so each one starts from an empty folder.
        folder().deleteRecursively();
        folder().createDirectory();
        if (c.installedBefore)
            installAll();
        for (int v : c.markers)
            ASSERT_TRUE (marker (v).create());
        for (const auto& key : c.edited)
            ASSERT_TRUE (patch (key).replaceWithText ("edited " + key));
        for (const auto& key : c.deleted)
            ASSERT_TRUE (patch (key).deleteFile());
        for (const auto& key : c.oldBackups)
        {
            ASSERT_TRUE (backup (2, key).getParentDirectory().createDirectory());
            ASSERT_TRUE (backup (2, key).replaceWithText ("an older edit"));
        }

        presets::installFactoryPresets();

        std::set<juce::String> expected;
        // Marker 3 is written in every case, and older markers stay beside it.
        EXPECT_TRUE (marker (3).existsAsFile());
        expected.insert (marker (3).getFileName());
        for (int v : c.markers)
        {
            EXPECT_TRUE (marker (v).existsAsFile()) << "older markers stay";
            expected.insert (marker (v).getFileName());
        }

        for (const auto& [key, data] : factorySet())
        {
            SCOPED_TRACE (key);
            const bool edited = std::find (c.edited.begin(), c.edited.end(), key) != c.edited.end();
            const bool deleted = std::find (c.deleted.begin(), c.deleted.end(), key) != c.deleted.end();
            // A file that stays deleted adds nothing to the expected set, so the final comparison
            // checks its absence too.
            if (deleted && ! c.deletedComeBack)
            {
                EXPECT_FALSE (patch (key).exists());
                continue;
            }

            expected.insert (patch (key).getRelativePathFrom (folder()));
            if (edited && c.backupVersion == 0)
                EXPECT_EQ (patch (key).loadFileAsString(), "edited " + key);
            else
                EXPECT_EQ (bytes (patch (key)), data);

            if (edited && c.backupVersion > 0)
            {
                EXPECT_EQ (backup (c.backupVersion, key).loadFileAsString(), "edited " + key);
                expected.insert (backup (c.backupVersion, key).getRelativePathFrom (folder()));
            }
        }

        // Checks the exact list of files: anything beyond the expected patches, backups and
        // markers fails here.
        EXPECT_EQ (allFiles(), expected);
    }
}

TEST_F (Installer, InstalledFilesAreTheEmbeddedBytes)
{
    presets::installFactoryPresets();

    const auto text = patch ("Bass/Acid Line").loadFileAsString();
    // The embedded bytes are copied unchanged, so the resource's declaration and CR LF line ends
    // reach the disk as they are.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PATCH"));
    // After every CR LF pair is removed, a remaining newline can only be a lone one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    EXPECT_EQ (bytes (patch ("Bass/Acid Line")), factorySet().at ("Bass/Acid Line"));
}

TEST_F (Installer, EditedFileStaysWhenItsBackupCannotBeWritten)
{
    installAll();
    // Marker 2 alone makes this an upgrade, which would move both edited files into the v2 backup
    // folder.
    ASSERT_TRUE (marker (2).create());
    ASSERT_TRUE (patch ("Bass/Acid Line").replaceWithText ("my own acid"));
    ASSERT_TRUE (patch ("Pads/Glass Pad").replaceWithText ("my own glass"));

    // A file where the backup folder would go: no backup can be made.
    ASSERT_TRUE (folder().getChildFile ("Old factory presets (v2)").replaceWithText ("in the way"));

    // With the backup impossible, each edited file keeps the user's text instead of being
    // replaced. Unedited files and the new marker are still written.
    presets::installFactoryPresets();

    EXPECT_EQ (patch ("Bass/Acid Line").loadFileAsString(), "my own acid");
    EXPECT_EQ (patch ("Pads/Glass Pad").loadFileAsString(), "my own glass");
    EXPECT_EQ (bytes (patch ("Bass/Dub Bass")), factorySet().at ("Bass/Dub Bass"));
    EXPECT_TRUE (marker (3).existsAsFile());
}

TEST_F (Installer, WhatIsNoRegularFileAtAFactoryPlaceIsLeftAlone)
{
    installAll();
    ASSERT_TRUE (marker (2).create());

    // A pipe with no writer (reading it would wait forever), a link to an endless device and a
    // folder: none is read, copied or replaced, and the rest of the set installs.
    ASSERT_TRUE (patch ("Bass/Dub Bass").deleteFile());
    // mkfifo returns 0 on success. Nothing writes to this FIFO, so opening it for reading would
    // block.
    ASSERT_EQ (::mkfifo (patch ("Bass/Dub Bass").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (patch ("Bass/Reese").deleteFile());
    // The true flag lets the link replace anything already at that place.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (patch ("Bass/Reese"), true));
    ASSERT_TRUE (patch ("Keys/Clav").deleteFile());
    // Creating a child file turns Clav.vondpatch into a folder with content, not an empty one.
    ASSERT_TRUE (patch ("Keys/Clav").getChildFile ("inside").create());
    // An ordinary edited file among the others, which must still be backed up and replaced.
    ASSERT_TRUE (patch ("Pads/Shimmer").replaceWithText ("edited"));

    presets::installFactoryPresets();

    struct stat info {};
    // lstat does not follow links, so the mode read here is that of the FIFO itself.
    ASSERT_EQ (::lstat (patch ("Bass/Dub Bass").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_TRUE (patch ("Bass/Reese").isSymbolicLink());
    EXPECT_TRUE (patch ("Keys/Clav").isDirectory());
    // Neither the FIFO nor the link is copied into the backup folder, even though neither matches
    // the factory bytes.
    EXPECT_FALSE (backup (2, "Bass/Dub Bass").exists());
    EXPECT_FALSE (backup (2, "Bass/Reese").exists());

    EXPECT_EQ (backup (2, "Pads/Shimmer").loadFileAsString(), "edited");
    EXPECT_EQ (bytes (patch ("Pads/Shimmer")), factorySet().at ("Pads/Shimmer"));
    EXPECT_TRUE (marker (3).existsAsFile());
}
} // namespace
} // namespace vond
