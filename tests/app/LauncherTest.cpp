// The one way links and folders leave the program: only https addresses that pass the release
// check and folders that exist, handed to the opener as one argument, never to a shell.

#include "app/Launcher.h"
#include "tests/support/StandInOpener.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vond
{
namespace
{
struct Recorded : testing::Test
{
    void SetUp() override
    {
        launcher::openForTests = [this] (const juce::String& target) { opened.add (target); };
    }
    void TearDown() override { launcher::openForTests = nullptr; }

    juce::StringArray opened;
};

TEST_F (Recorded, OnlyHttpsAddressesThatPassTheReleaseCheckAreOpened)
{
    const struct
    {
        juce::String address, opens;   // opens: "" when refused
    } cases[] = {
        { "https://tamberlow.com/vondrel/1.1.0", "https://tamberlow.com/vondrel/1.1.0" },
        { "  https://tamberlow.com/  ", "https://tamberlow.com/" },
        { "HTTPS://tamberlow.com/dl", "HTTPS://tamberlow.com/dl" },
        { "https://x/$(touch${IFS}f)", "https://x/$(touch${IFS}f)" },   // harmless as one argument
        { "http://tamberlow.com/", "" },
        { "file:///etc/passwd", "" },
        { "-h", "" },
        { "https://x/\" ; rm -rf ~", "" },
        { "https://x/a b", "" },
        { "https://x/\n", "https://x/" },   // trimmed
        { "https://x/a\nb", "" },
        { "https://x/" + juce::String::repeatedString ("a", 491), "" },   // 501 characters
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address.toStdString());
        opened.clear();
        EXPECT_EQ (launcher::openAddress (c.address), c.opens.isNotEmpty());
        EXPECT_EQ (opened.joinIntoString ("|"), c.opens);
    }
}

TEST_F (Recorded, OnlyFoldersThatExistAreOpened)
{
    test::TempFolder temp;
    const auto folder = temp / "Patches";
    const auto file = temp / "notes.txt";
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.create());

    EXPECT_TRUE (launcher::openFolder (folder));
    EXPECT_FALSE (launcher::openFolder (file));
    EXPECT_FALSE (launcher::openFolder (temp / "missing"));
    EXPECT_FALSE (launcher::openFolder (juce::File()));
    EXPECT_EQ (opened, juce::StringArray (folder.getFullPathName()));
}

// A stand-in opener first on PATH that writes down the arguments it was given, one per line.
struct FakeOpener : testing::Test
{
    void SetUp() override
    {
#if ! JUCE_LINUX
        GTEST_SKIP() << "the opener is xdg-open on Linux only";
#endif
        const auto to = arguments.getFullPathName();
        const auto script = "printf '%s\\n' \"$#\" \"$@\" > \"" + to + ".part\"\nmv \"" + to + ".part\" \"" + to + "\"\n";
        opener = std::make_unique<test::StandInOpener> (script.toRawUTF8(), true);
    }

    void TearDown() override { opener.reset(); }

    // The opener's argument count and arguments, one per line, once it has run (waits up to 5 s).
    juce::String argumentsGiven()
    {
        for (int waited = 0; waited < 5000 && ! arguments.existsAsFile(); waited += 10)
            juce::Thread::sleep (10);
        return arguments.loadFileAsString();
    }

    test::TempFolder temp;
    const juce::File arguments = temp / "arguments";
    std::unique_ptr<test::StandInOpener> opener;
};

TEST_F (FakeOpener, CommandTextInAnAddressReachesTheOpenerAsOneArgumentAndNeverRuns)
{
    const auto witness = temp / "f";
    const auto address = "https://x/$(touch${IFS}" + witness.getFullPathName() + ")`touch${IFS}" + witness.getFullPathName() + "`";

    ASSERT_TRUE (launcher::openAddress (address));
    EXPECT_EQ (argumentsGiven(), "1\n" + address + "\n");
    EXPECT_FALSE (witness.exists());
}

TEST_F (FakeOpener, FolderNamesReachTheOpenerAsOneArgument)
{
    const auto witness = temp / "g";
    const auto folder = temp / ("Bass $(touch " + witness.getFullPathName() + ") & \"x\"");
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (launcher::openFolder (folder));
    EXPECT_EQ (argumentsGiven(), "1\n" + folder.getFullPathName() + "\n");
    EXPECT_FALSE (witness.exists());
}

TEST (LauncherWithoutOpener, AMissingOpenerIsReportedNotFatal)
{
    test::TempFolder empty;
    const juce::String oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    setenv ("PATH", empty.folder.getFullPathName().toRawUTF8(), 1);
    const bool opened = launcher::openFolder (empty.folder);
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    // glibc's posix_spawnp reports a program it cannot find; either way nothing else happens.
    EXPECT_FALSE (opened);
}

TEST (LauncherFailures, AnOpenerThatIsMissingOrFailsIsReportedOnTheMessageThread)
{
#if ! JUCE_LINUX
    GTEST_SKIP() << "the opener is xdg-open on Linux only";
#endif
    test::TempFolder folder;
    const struct
    {
        const char* name;
        const char* script;   // none: no opener on PATH
        bool executable, folderOpened, fails;
    } cases[] = {
        { "no opener on PATH", nullptr, true, false, true },
        { "an opener without the execute permission", "exit 0\n", false, false, true },
        { "an opener that exits with 3", "exit 3\n", true, false, true },
        { "an opener killed by a signal", "kill -9 $$\n", true, false, true },
        { "an opener that opens", "exit 0\n", true, false, false },
        { "a folder that does not exist", "exit 0\n", true, true, true },
    };

    auto* messages = juce::MessageManager::getInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::StandInOpener opener (c.script, false, c.executable);
        int failures = 0;
        bool onMessageThread = false;
        const launcher::Failed failed = [&]
        {
            ++failures;
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        };

        if (c.folderOpened)
            launcher::openFolder (folder / "missing", failed);
        else
            launcher::openAddress ("https://tamberlow.com/", failed);

        // A failure arrives as soon as the opener ended; an opener that succeeded is given time to
        // end and be judged.
        for (int waited = 0; waited < 3000 && failures == 0; waited += 20)
            messages->runDispatchLoopUntil (20);
        EXPECT_EQ (failures, c.fails ? 1 : 0);
        EXPECT_EQ (onMessageThread, c.fails);
    }
}
} // namespace
} // namespace vond
