#include "app/ShellSettings.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vond
{
namespace
{
// The shell's settings file in a stand-in home folder.
struct ShellSettingsFile : testing::Test
{
    void SetUp() override { file.getParentDirectory().createDirectory(); }

    void write (const std::string& bytes) const { ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())); }

    juce::File aside() const { return file.getSiblingFile ("Vondrel.settings.unreadable"); }

    // What JUCE's window reads from the file now: its settings object, loaded.
    std::unique_ptr<juce::PropertiesFile> openAsJuceDoes() const
    {
        return std::make_unique<juce::PropertiesFile> (shell::settingsOptions());
    }

    test::ScopedHome home;
    const juce::File file = shell::settingsOptions().getDefaultFile();
};

TEST_F (ShellSettingsFile, LivesInTheUsersConfigFolder)
{
    EXPECT_EQ (file, home.home.folder.getChildFile (".config/Vondrel.settings"));
}

// What the shell writes (the device set-up as a child element, the state in base 64) is kept
// and read back; so is a missing file.
TEST_F (ShellSettingsFile, FilesTheShellWritesAreKept)
{
    EXPECT_TRUE (shell::setAsideIfUnreadable (file));

    {
        auto settings = openAsJuceDoes();
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "system <1> & \"2\"");
        settings->setValue ("audioSetup", &setup);
        settings->setValue ("filterState", juce::MemoryBlock ("VC2!\x05\0\0\0<a/>", 13).toBase64Encoding());
        settings->setValue ("note", "a < b");   // not markup, yet parsed by JUCE as if it were
        ASSERT_TRUE (settings->save());
    }

    EXPECT_TRUE (shell::isReadable (file));
    EXPECT_TRUE (shell::setAsideIfUnreadable (file));
    EXPECT_FALSE (aside().exists());

    const auto settings = openAsJuceDoes();
    const auto setup = settings->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system <1> & \"2\"");
    EXPECT_TRUE (settings->getValue ("filterState").isNotEmpty());
}

// Each hostile text is moved aside unless the text guard admits it, before JUCE's parsers see
// it; what is left JUCE reads within bounded time and memory.
TEST_F (ShellSettingsFile, HostileFilesAreSetAsideBeforeJuceReadsThem)
{
    auto texts = test::hostileTexts ({ "PROPERTIES", "VALUE name=\"audioSetup\"" });
    const std::string start = "<?xml version=\"1.0\"?><PROPERTIES>";
    texts.push_back ({ "instruction and text in a value",
                       start + "<VALUE name=\"audioSetup\" val=\" &lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;\"/></PROPERTIES>" });
    texts.push_back ({ "deep nesting in a value",
                       start + "<VALUE name=\"audioSetup\" val=\"" + [] {
                           std::string s;
                           for (int i = 0; i < 100000; ++i)
                               s += "&lt;n&gt;";
                           return s;
                       }() + "\"/></PROPERTIES>" });
    texts.push_back ({ "JUCE's binary format", std::string ("PROP\x01\0\0\0a\0b\0", 12) });
    texts.push_back ({ "JUCE's compressed format", std::string ("CPRP\x1f\x8b\x08\0\0\0\0\0\0\x03", 14) });

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.name);
        aside().deleteFile();
        write (t.bytes);
        const auto memoryBefore = test::peakResidentBytes();

        EXPECT_TRUE (shell::setAsideIfUnreadable (file));
        EXPECT_EQ (file.exists(), t.admitted);
        EXPECT_EQ (aside().exists(), ! t.admitted);
        if (! t.admitted)
            EXPECT_EQ (aside().getSize(), (int64_t) t.bytes.size());

        // Read as the window reads it: the file, then the device set-up in it.
        (void) openAsJuceDoes()->getXmlValue ("audioSetup");

        EXPECT_LT (test::peakResidentBytes() - memoryBefore, (int64_t) 256 * 1024 * 1024);
    }
}

// A link to a device or a pipe, or a file past the limit, is moved aside unread (the link
// itself, not what it points to), beside a file set aside before, which is kept.
TEST_F (ShellSettingsFile, WhatIsNoRegularFileWithinTheLimitIsSetAsideUnread)
{
    test::TempFolder temp;
    const auto fifo = temp / "pipe";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Sparse: no disk space, but past the limit by one byte.
    const auto large = temp / "large.settings";
    ASSERT_TRUE (large.replaceWithText ("<PROPERTIES/>"));
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), (off_t) shell::maxSettingsFileBytes + 1), 0);

    for (const auto& target : { juce::File ("/dev/zero"), juce::File ("/dev/urandom"), fifo, large })
    {
        SCOPED_TRACE (target.getFullPathName().toStdString());
        ASSERT_TRUE (aside().replaceWithText ("an earlier one"));
        ASSERT_TRUE (target.createSymbolicLink (file, true));

        EXPECT_FALSE (shell::isReadable (file));
        EXPECT_TRUE (shell::setAsideIfUnreadable (file));
        EXPECT_FALSE (file.exists() || file.isSymbolicLink());
        EXPECT_EQ (aside().loadFileAsString(), "an earlier one");
        const auto second = shell::backupFile (file, 2);
        EXPECT_TRUE (second.isSymbolicLink());
        EXPECT_EQ (second.getLinkedTarget(), target);
        EXPECT_TRUE (target.exists());
        second.deleteFile();
    }
}

// A refused file at each start is kept under the next free name, never over an earlier backup
// (a name freed meanwhile is taken again). With every name taken, the file stays where it is
// and the shell keeps its settings in memory.
TEST_F (ShellSettingsFile, EveryRefusedFileKeepsABackupOfItsOwn)
{
    const struct
    {
        int deletedBefore;    // a backup the user deleted before this start (0: none)
        const char* bytes;
        const char* backup;   // the name it is kept under
    } starts[] = {
        { 0, "first <?x?>", "Vondrel.settings.unreadable" },
        { 0, "second <?x?>", "Vondrel.settings.unreadable-2" },
        { 0, "third <?x?>", "Vondrel.settings.unreadable-3" },
        { 2, "fourth <?x?>", "Vondrel.settings.unreadable-2" },
    };

    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.bytes);
        if (start.deletedBefore > 0)
            ASSERT_TRUE (shell::backupFile (file, start.deletedBefore).deleteFile());
        write (start.bytes);
        EXPECT_TRUE (shell::setAsideIfUnreadable (file));
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (file.getSiblingFile (start.backup).loadFileAsString(), start.bytes);
    }
    EXPECT_EQ (shell::backupFile (file, 1).loadFileAsString(), "first <?x?>");
    EXPECT_EQ (shell::backupFile (file, 3).loadFileAsString(), "third <?x?>");

    for (int n = 1; n <= shell::maxBackups; ++n)
        if (! shell::backupFile (file, n).exists())
            ASSERT_TRUE (shell::backupFile (file, n).replaceWithText ("backup " + juce::String (n)));
    write ("one too many <?x?>");
    EXPECT_FALSE (shell::setAsideIfUnreadable (file));
    EXPECT_EQ (file.loadFileAsString(), "one too many <?x?>");
    EXPECT_EQ (shell::backupFile (file, 1).loadFileAsString(), "first <?x?>");
    EXPECT_EQ (shell::backupFile (file, shell::maxBackups).loadFileAsString(), "backup " + juce::String (shell::maxBackups));
    EXPECT_FALSE (shell::backupFile (file, shell::maxBackups + 1).exists());
}
} // namespace
} // namespace vond
