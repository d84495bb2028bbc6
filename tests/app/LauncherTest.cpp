// The launcher hands folders and web addresses to the opener as one argument each, never through
// a shell, and refuses anything that is neither an existing folder nor an http(s) address.

#include "app/Launcher.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
// A stand-in opener that records its arguments (NUL-separated) beside itself.
struct Recorder : testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n", false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));
        launcher::openerForTests = script.getFullPathName();
    }
    void TearDown() override { launcher::openerForTests = {}; }

    // The arguments of the opener's run, once it has written them (empty after 5 s without).
    juce::StringArray recorded() const
    {
        const auto out = script.withFileExtension ("sh.out");
        for (int waited = 0; ! out.existsAsFile() && waited < 5000; waited += 10)
            juce::Thread::sleep (10);

        juce::MemoryBlock data;
        out.loadFileAsData (data);
        out.deleteFile();

        juce::StringArray args;
        const auto* p = static_cast<const char*> (data.getData());
        for (size_t start = 0, i = 0; i < data.getSize(); ++i)
            if (p[i] == 0)
            {
                args.add (juce::String::fromUTF8 (p + start, (int) (i - start)));
                start = i + 1;
            }
        return args;
    }

    bool ran() const { return script.withFileExtension ("sh.out").existsAsFile(); }

    test::TempFolder temp;
    const juce::File script = temp / "opener.sh";
};

TEST_F (Recorder, FolderReachesTheOpenerAsOneArgumentUntouched)
{
    const auto folder = temp / "it's a \"folder\"; $(touch pwned) `touch pwned` & | > x\nnext";
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (launcher::showFolder (folder));
    EXPECT_EQ (recorded(), juce::StringArray (folder.getFullPathName()));
    EXPECT_FALSE ((temp / "pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (Recorder, OnlyExistingFoldersAreShown)
{
    EXPECT_FALSE (launcher::showFolder (temp / "missing"));
    ASSERT_TRUE ((temp / "file").create());
    EXPECT_FALSE (launcher::showFolder (temp / "file"));
    EXPECT_FALSE (launcher::showFolder (juce::File()));
    juce::Thread::sleep (100);
    EXPECT_FALSE (ran());
}

TEST_F (Recorder, OnlyWebAddressesAreOpened)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://tamberlow.com/vondrel?from=app&v=1.0", true },
        { "http://127.0.0.1:8080/release", true },
        { "HTTPS://TAMBERLOW.COM", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://tamberlow.com", false },
        { "https://", false },
        { "--help https://tamberlow.com", false },
        { "https://tamberlow.com/a b", false },
        { "https://tamberlow.com/\nx", false },
        { "", false },
    };

    for (const auto& [address, opened] : cases)
    {
        SCOPED_TRACE (address);
        EXPECT_EQ (launcher::openUrl (address), opened);
        if (opened)
            EXPECT_EQ (recorded(), juce::StringArray (address));
    }
    juce::Thread::sleep (100);
    EXPECT_FALSE (ran());
}

TEST_F (Recorder, MissingOpenerIsReportedAsNotStarted)
{
    launcher::openerForTests = (temp / "no-such-opener").getFullPathName();
    EXPECT_FALSE (launcher::showFolder (temp.folder));

    launcher::openerForTests = "vondrel-no-such-opener-anywhere";
    EXPECT_FALSE (launcher::openUrl ("https://tamberlow.com"));
}
} // namespace
} // namespace vond
