#include "app/ShellSettings.h"
#include "engine/PluginProcessor.h"
#include "tests/support/FileSizeLimit.h"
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

// What JUCE's window wrote (the device set-up as a child element, the state in base 64) is kept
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
// The ways the shell's settings reach the disk: when the shell asks, a moment after a change,
// and when the settings object goes (the app's quit paths end in all three). Each, on a disk
// that fills up (here a file size limit), leaves the previous file as it was, readable, with
// the rack in it and nothing beside it; the next one that fits writes the new state.
TEST_F (ShellSettingsFile, AWriteCutShortLeavesThePreviousFile)
{
    enum class Way { write, writeIfNeeded, afterTheDelay, whenItGoes };
    const struct
    {
        const char* name;
        Way way;
    } ways[] = {
        { "write", Way::write },
        { "writeIfNeeded", Way::writeIfNeeded },
        { "after the delay", Way::afterTheDelay },
        { "when it goes", Way::whenItGoes },
    };

    const juce::ScopedJuceInitialiser_GUI messageLoop;
    // JUCE's timer thread starts from the message loop: one that an earlier test in this process
    // made without a loop never started, and this starts it.
    juce::Timer::callPendingTimersSynchronously();
    auto options = shell::settingsOptions();
    options.millisecondsBeforeSaving = 20;

    // A state of that many random bytes, in base 64. The files stay under JUCE's 16 kB buffer:
    // its writer misses a short write only when it is the last one.
    const auto state = [] (int bytes) {
        juce::MemoryBlock block ((size_t) bytes);
        juce::Random (bytes).fillBitsRandomly (block.getData(), block.getSize());
        return block.toBase64Encoding();
    };
    const auto saved = state (2000), larger = state (6000), next = state (3000);

    // Brings the change to the disk the given way; whether the write went through where it says.
    const auto writeOut = [&] (std::unique_ptr<shell::SettingsFile>& settings, Way way) {
        switch (way)
        {
            case Way::write: return settings->write();
            case Way::writeIfNeeded: return settings->writeIfNeeded();
            case Way::afterTheDelay: juce::MessageManager::getInstance()->runDispatchLoopUntil (300); break;
            case Way::whenItGoes: settings = nullptr; break;
        }
        return true;
    };

    for (const auto& w : ways)
    {
        SCOPED_TRACE (w.name);
        file.getParentDirectory().deleteRecursively();
        {
            shell::SettingsFile settings (options);
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "ALSA");
            settings.setValue ("audioSetup", &setup);
            settings.setValue ("filterState", saved);
            ASSERT_TRUE (settings.write());
        }
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));

        auto settings = std::make_unique<shell::SettingsFile> (options);
        {
            const test::FileSizeLimit limit ((rlim_t) before.getSize());
            settings->setValue ("filterState", larger);
            if (w.way == Way::write || w.way == Way::writeIfNeeded)
                EXPECT_FALSE (writeOut (settings, w.way));
            else
                writeOut (settings, w.way);
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_TRUE (after == before);
        EXPECT_TRUE (shell::isReadable (file));
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_TRUE (openAsJuceDoes()->getValue ("filterState") == saved);

        if (settings == nullptr)
            settings = std::make_unique<shell::SettingsFile> (options);
        settings->setValue ("filterState", next);
        EXPECT_TRUE (writeOut (settings, w.way));
        const auto reread = openAsJuceDoes();
        EXPECT_TRUE (reread->getValue ("filterState") == next);
        const auto setup = reread->getXmlValue ("audioSetup");
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");
    }
}

// Whatever the settings hold when they are written, the file is read back, by the shell's
// check and by JUCE: text goes as it is, and so does XML (JUCE's own values). Characters XML
// cannot carry come back as U+FFFD; a value that starts like markup but is not XML (JUCE would
// parse it when asked for it) is left out, the rest written.
TEST_F (ShellSettingsFile, WhatTheShellWritesIsReadBack)
{
    const auto utf8 = [] (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes)); };
    const juce::String none ("(none)");
    const struct
    {
        const char* name;
        juce::String value, readBack;
    } values[] = {
        { "device set-up", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DEVICESETUP deviceType=\"JACK\" name=\"a &amp; &lt;b&gt;\"/>\n",
          "<DEVICESETUP deviceType=\"JACK\" name=\"a &amp; &lt;b&gt;\"/>" },
        { "state in base 64", juce::String::repeatedString ("QUJD+/==", 20000), {} },
        { "path", utf8 ("/home/u/Gr\xc3\xbc\xc3\x9f" "e \xe9\x9f\xb3 \xf0\x9f\x8e\xb9.vondpatch"), {} },
        { "control characters", "a\x01\x1f\t\r\n\x7f" "b", {} },
        { "markup as text", "a < b & \"c\" > 'd'", {} },
        { "XML after blanks", "  <a/>", "<a/>" },
        { "invalid UTF-8", utf8 ("a\x80z"), utf8 ("a\xef\xbf\xbdz") },
        { "unpaired surrogate", utf8 ("a\xed\xa0\x80z"), utf8 ("a\xef\xbf\xbdz") },
        { "code beyond U+10FFFF", utf8 ("a\xf4\x90\x80\x80z"), utf8 ("a\xef\xbf\xbdz") },
        { "surrogate in XML", utf8 ("<A v=\"\xed\xa0\x80\"/>"), utf8 ("<A v=\"&#65533;\"/>") },
        { "instruction in XML", "<a><?x?>b</a>", none },
        { "unclosed XML", "<a>", none },
    };

    {
        shell::SettingsFile settings;
        for (const auto& v : values)
            settings.setValue (v.name, v.value);
        ASSERT_TRUE (settings.write());
    }

    EXPECT_TRUE (shell::isReadable (file));
    const auto settings = openAsJuceDoes();
    for (const auto& v : values)
    {
        SCOPED_TRACE (v.name);
        EXPECT_EQ (settings->getValue (v.name, none), v.readBack.isEmpty() ? v.value : v.readBack);
    }
}
// The shell keeps names JUCE took from the system as they came (the path of a state file) and
// the processor's state in base 64: whatever hostile string they hold, the file is kept and
// reads back, each name made valid text.
TEST_F (ShellSettingsFile, HostileNamesAndStatesReadBack)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& s : test::hostileStrings())
    {
        SCOPED_TRACE (s.name);
        const auto raw = test::juceString (s.bytes);

        VondrelAudioProcessor processor;
        processor.setPresetInfo (raw, raw);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        {
            shell::SettingsFile settings;
            settings.setValue ("lastStateFile", "/home/user/" + raw);
            settings.setValue ("filterState", state.toBase64Encoding());
            ASSERT_TRUE (settings.write());
        }

        EXPECT_TRUE (shell::isReadable (file));
        const auto settings = openAsJuceDoes();
        EXPECT_EQ (std::string (settings->getValue ("lastStateFile").toRawUTF8()), "/home/user/" + s.valid);

        juce::MemoryBlock restoredState;
        ASSERT_TRUE (restoredState.fromBase64Encoding (settings->getValue ("filterState")));
        VondrelAudioProcessor restored;
        restored.setStateInformation (restoredState.getData(), (int) restoredState.getSize());
        EXPECT_EQ (std::string (restored.getPresetName().toRawUTF8()), test::keptAsName (s.valid));
    }
}
} // namespace
} // namespace vond
