#include "app/Settings.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vond
{
namespace
{
// Every test reads and writes a settings file in its own temp folder, two levels below it so
// that set has folders to create.
struct SettingsFile : testing::Test
{
    void SetUp() override { settings::fileForTests = temp / "Tamberlow/Vondrel/Settings.xml"; }
    void TearDown() override { settings::fileForTests = juce::File(); }

    void write (const juce::String& text) const
    {
        settings::file().getParentDirectory().createDirectory();
        ASSERT_TRUE (settings::file().replaceWithText (text));
    }

    std::unique_ptr<juce::XmlElement> read() const { return juce::XmlDocument::parse (settings::file()); }

    test::TempFolder temp;
};

TEST_F (SettingsFile, MissingFileReadsDefaultsAndFirstSetCreatesIt)
{
    EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), "1");
    EXPECT_FALSE (settings::file().exists());

    settings::set ({ { "skippedVersion", "1.2.0" } });

    const auto root = read();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VONDREL_SETTINGS");
    EXPECT_EQ (root->getNumAttributes(), 1);
    EXPECT_EQ (root->getStringAttribute ("skippedVersion"), "1.2.0");
    EXPECT_EQ (settings::get ("skippedVersion", ""), "1.2.0");
}

TEST_F (SettingsFile, IsWrittenAsXmlWithDeclarationAndCrLf)
{
    settings::set ({ { "autoUpdateCheck", "0" } });

    const auto text = settings::file().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<VONDREL_SETTINGS autoUpdateCheck=\"0\"/>")) << text;
}

TEST_F (SettingsFile, RootTagIsMatchedIgnoringCaseAndKeptOnRewrite)
{
    write ("<vondrel_settings autoUpdateCheck=\"0\"/>");

    EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), "0");

    settings::set ({ { "skippedVersion", "1.1.0" } });
    const auto root = read();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "vondrel_settings");
    EXPECT_EQ (root->getStringAttribute ("autoUpdateCheck"), "0");
    EXPECT_EQ (root->getStringAttribute ("skippedVersion"), "1.1.0");
}

TEST_F (SettingsFile, ForeignOrBrokenFileReadsDefaultsAndIsReplacedBySet)
{
    for (const juce::String text : { "<SETTINGS autoUpdateCheck=\"0\"/>", "not xml at all", "", "<VONDREL_SETTINGS autoUpdateCheck=" })
    {
        SCOPED_TRACE (text.toStdString());
        write (text);

        EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), "1");

        settings::set ({ { "latestVersion", "1.1.0" } });
        const auto root = read();
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "VONDREL_SETTINGS");
        EXPECT_EQ (root->getNumAttributes(), 1);
        EXPECT_EQ (root->getStringAttribute ("latestVersion"), "1.1.0");
    }
}

TEST_F (SettingsFile, UnknownAttributesAndChildrenSurviveASet)
{
    write ("<VONDREL_SETTINGS futureKey=\"x\" skippedVersion=\"1.0.1\"><EXTRA a=\"b\"/></VONDREL_SETTINGS>");

    settings::set ({ { "autoUpdateCheck", "1" } });

    const auto root = read();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("futureKey"), "x");
    EXPECT_EQ (root->getStringAttribute ("skippedVersion"), "1.0.1");
    ASSERT_NE (root->getChildByName ("EXTRA"), nullptr);
    EXPECT_EQ (root->getChildByName ("EXTRA")->getStringAttribute ("a"), "b");
}

TEST_F (SettingsFile, EmptyAttributeReadsAsEmptyNotDefaultAndKeysAreExact)
{
    write ("<VONDREL_SETTINGS autoUpdateCheck=\"\" SkippedVersion=\"1.0.1\"/>");

    EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), "");
    EXPECT_EQ (settings::get ("skippedVersion", "none"), "none");
}

TEST_F (SettingsFile, SetWritesAllPairsInOrderAndUpdatesExistingKeysInPlace)
{
    write ("<VONDREL_SETTINGS latestPage=\"old\" skippedVersion=\"1.0.1\"/>");

    settings::set ({ { "lastUpdateCheck", "1700000000000" },
                     { "latestVersion", "1.1.0" },
                     { "latestPage", "https://tamberlow.com/vondrel" },
                     { "latestMac", "" },
                     { "latestWindows", "" } });

    const auto root = read();
    ASSERT_NE (root, nullptr);
    const juce::StringArray expected { "latestPage", "skippedVersion", "lastUpdateCheck", "latestVersion", "latestMac", "latestWindows" };
    ASSERT_EQ (root->getNumAttributes(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (root->getAttributeName (i), expected[i]);

    EXPECT_EQ (root->getStringAttribute ("latestPage"), "https://tamberlow.com/vondrel");
    EXPECT_EQ (settings::get ("latestMac", "x"), "");
}

// A settings file handed over by someone else is read like a patch file: each hostile text
// reads as defaults unless the text guard admits it, and the next set writes a usable file.
TEST_F (SettingsFile, HostileFilesReadAsDefaultsWithinBoundedMemoryAndSetReplacesThem)
{
    for (const auto& t : test::hostileTexts ({ "VONDREL_SETTINGS autoUpdateCheck=\"0\"" }))
    {
        SCOPED_TRACE (t.name);
        settings::file().getParentDirectory().createDirectory();
        ASSERT_TRUE (settings::file().replaceWithData (t.bytes.data(), t.bytes.size()));
        const auto memoryBefore = test::peakResidentBytes();

        // Texts past the file's megabyte are not read either.
        const auto read = t.admitted && t.bytes.size() <= 1024 * 1024 ? "0" : "1";
        EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), read);
        settings::set ({ { "skippedVersion", "1.1.0" } });
        EXPECT_EQ (settings::get ("skippedVersion", ""), "1.1.0");
        EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), read);

        EXPECT_LT (test::peakResidentBytes() - memoryBefore, (int64_t) 256 * 1024 * 1024);
    }
}

// Every valid text set reads back; a value that is no valid text never leaves a file that reads
// as defaults (the user's opt-out of update checks would be lost): such a set writes nothing.
TEST_F (SettingsFile, EveryValidValueReadsBackAndNoneMakesTheFileUnreadable)
{
    for (const auto& s : test::hostileStrings())
    {
        SCOPED_TRACE (s.name);
        write ("<VONDREL_SETTINGS autoUpdateCheck=\"0\"/>");

        const auto valid = juce::String::fromUTF8 (s.valid.data(), (int) s.valid.size());
        settings::set ({ { "latestPage", valid } });
        EXPECT_EQ (settings::get ("latestPage", "none"), valid);

        settings::set ({ { "latestPage", test::juceString (s.bytes) } });
        EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), "0");
    }
}

TEST_F (SettingsFile, OnlyARegularFileOfAtMostAMegabyteIsRead)
{
    settings::file().getParentDirectory().createDirectory();
    const auto fifo = temp / "pipe";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A settings file of over a megabyte is no settings file.
    const auto large = temp / "large.xml";
    ASSERT_TRUE (large.replaceWithText ("<VONDREL_SETTINGS autoUpdateCheck=\"0\" pad=\"" + juce::String::repeatedString ("x", 1 << 20) + "\"/>"));

    // Each stands where the settings file should be; reading one would wait or never end. A
    // write goes through the link: a device or a pipe is never replaced (nor read), the file too
    // large is.
    for (const auto& target : { juce::File ("/dev/zero"), fifo, juce::File ("/dev/urandom"), large })
    {
        SCOPED_TRACE (target.getFullPathName().toStdString());
        settings::file().deleteFile();
        ASSERT_TRUE (target.createSymbolicLink (settings::file(), true));

        EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), "1");
        settings::set ({ { "autoUpdateCheck", "0" } });
        EXPECT_TRUE (settings::file().isSymbolicLink());
        EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), target == large ? "0" : "1");
        struct stat info {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (S_ISREG (info.st_mode), target == large);
    }
}

// A disk that fills up while the file is rewritten (here a file size limit) leaves the old file
// as it was, and no temporary file beside it: a truncated one would read as defaults, with
// automatic checks back on.
TEST_F (SettingsFile, WriteCutShortLeavesTheOldFile)
{
    settings::set ({ { "autoUpdateCheck", "0" }, { "skippedVersion", "1.1.0" } });
    const auto before = settings::file().loadFileAsString();

    {
        const test::FileSizeLimit limit ((rlim_t) before.getNumBytesAsUTF8());
        settings::set ({ { "latestPage", "https://tamberlow.com/" + juce::String::repeatedString ("x", 200) } });
    }

    EXPECT_EQ (settings::file().loadFileAsString(), before);
    EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), "0");
    EXPECT_EQ (settings::file().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    settings::set ({ { "latestPage", "https://tamberlow.com/" } });
    EXPECT_EQ (settings::get ("latestPage", ""), "https://tamberlow.com/");
    EXPECT_EQ (settings::get ("skippedVersion", ""), "1.1.0");
}

// A value that would take the file past the size its reader admits is not written: a file past
// the limit would read as defaults (automatic checks back on, a skipped version offered again).
TEST_F (SettingsFile, AFileItsReaderWouldRefuseIsNeverWritten)
{
    settings::set ({ { "autoUpdateCheck", "0" } });
    settings::set ({ { "latestPage", juce::String::repeatedString ("x", 1024 * 1024) } });
    EXPECT_EQ (settings::get ("autoUpdateCheck", "1"), "0");
    EXPECT_EQ (settings::get ("latestPage", "none"), "none");

    settings::set ({ { "latestPage", "https://tamberlow.com/" } });
    EXPECT_EQ (settings::get ("latestPage", "none"), "https://tamberlow.com/");
}

TEST (SettingsLocation, DefaultsToTheUsersApplicationDataFolderAndCreatesNothing)
{
    settings::fileForTests = juce::File();
    const test::ScopedHome standIn;

    const auto f = settings::file();
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Tamberlow/Vondrel/Settings.xml");

    EXPECT_EQ (f, expected);
    EXPECT_TRUE (f.isAChildOf (standIn.home.folder));
    EXPECT_FALSE (f.getParentDirectory().exists());
}
} // namespace
} // namespace vond
