// The editor's side of the update check in a real window, against a server on the loopback
// address: when a check is due, what an answer stores and offers, what a manual check reports,
// skipped versions, a window that closes while the check runs, and a server that never finishes
// its answer.

#include "app/Settings.h"
#include "tests/support/LoopbackServer.h"
#include "tests/ui/UiHarness.h"

#include <optional>

namespace vond
{
namespace
{
using test::EditorWindow;
using test::LoopbackServer;

constexpr juce::int64 hour = 60 * 60 * 1000;   // ms

const std::string validAnswer =
    R"({"vondrel":{"version":"1.1.0","page":"https://tamberlow.com/vondrel/1.1.0",)"
    R"("mac":"https://tamberlow.com/dl/Vondrel-1.1.0.pkg","windows":"https://tamberlow.com/dl/Vondrel-1.1.0.exe"}})";

const std::string currentAnswer = R"({"vondrel":{"version":"1.0.0","page":"https://tamberlow.com/vondrel/1.0.0"}})";

juce::String hoursAgo (double hours)
{
    return juce::String (juce::Time::currentTimeMillis() - (juce::int64) (hours * (double) hour));
}

// Chooses "Check for updates now" in the RACK menu.
bool checkFromTheRackMenu (EditorWindow& window)
{
    return window.openMenu (window.editor().rackButton) && test::chooseMenuItem (7)
           && window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });
}

// ---------------------------------------------------------------------------------------------

TEST (UpdateCheckTest, CheckIsDueUnlessTheLastOneIsLessThanADayOld)
{
    const juce::int64 now = 1'800'000'000'000;
    const struct
    {
        juce::String last;
        bool due;
    } cases[] = {
        { "", true },
        { juce::String (now - 23 * hour), false },
        { " " + juce::String (now - 23 * hour) + "\n", false },
        { juce::String (now - 25 * hour), true },
        { juce::String (now - 24 * hour), true },
        { juce::String (now), false },
        { juce::String (now + hour), true },            // from the future: the clock moved back
        { juce::String (now - hour) + "x", true },
        { "-" + juce::String (hour), true },
        { "0", true },
        { "0001800000000000", true },                   // 16 characters
        { "999999999999999", true },                    // 15 digits, far in the future
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.last);
        EXPECT_EQ (VondrelAudioProcessorEditor::updateCheckDue (c.last, now), c.due);
    }
}

TEST (UpdateCheckTest, DueCheckRunsThreeSecondsAfterOpeningAndStoresTheAnswer)
{
    VOND_REQUIRE_DISPLAY();
    LoopbackServer server ({ { 200, validAnswer } });
    const auto opened = juce::Time::currentTimeMillis();
    EditorWindow window ([&] (VondrelAudioProcessor&)
                         {
                             updates::serviceAddress = server.address();
                             settings::set ({ { "lastUpdateCheck", hoursAgo (25) } });
                         });
    auto& notice = window.editor().updateNotice;

    window.pump (2000);
    if (juce::Time::currentTimeMillis() - opened < 2900)   // a loaded machine may pump for longer
        EXPECT_TRUE (server.requests().isEmpty());
    ASSERT_TRUE (window.pumpUntil ([&] { return notice.isVisible(); }));
    EXPECT_GE (juce::Time::currentTimeMillis() - opened, 2900);
    EXPECT_EQ (server.requests().size(), 1);

    EXPECT_EQ (notice.release.version, "1.1.0");
    EXPECT_EQ (window.editor().viewport.getY(), 92);
    const auto stored = settings::get ("lastUpdateCheck", "").getLargeIntValue();
    EXPECT_GE (stored, opened);
    EXPECT_LE (stored, juce::Time::currentTimeMillis());
    EXPECT_EQ (settings::get ("latestVersion", ""), "1.1.0");
    EXPECT_EQ (settings::get ("latestPage", ""), "https://tamberlow.com/vondrel/1.1.0");
    EXPECT_EQ (settings::get ("latestMac", ""), "https://tamberlow.com/dl/Vondrel-1.1.0.pkg");
    EXPECT_EQ (settings::get ("latestWindows", ""), "https://tamberlow.com/dl/Vondrel-1.1.0.exe");
    EXPECT_EQ (test::findAlertWindow(), nullptr);   // automatic checks never report
    window.snapshot ("offered");
}

TEST (UpdateCheckTest, NoAutomaticCheckWithinADayOrWhenSwitchedOff)
{
    VOND_REQUIRE_DISPLAY();
    const struct
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> settings;
    } cases[] = {
        { "checked 23 hours ago", { { "lastUpdateCheck", hoursAgo (23) } } },
        // Switched off: no request, but the cached newer release is still offered.
        { "switched off", { { "autoUpdateCheck", "0" }, { "latestVersion", "1.1.0" }, { "latestPage", "https://tamberlow.com/v" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackServer server ({ { 200, validAnswer } });
        EditorWindow window ([&] (VondrelAudioProcessor&)
                             {
                                 updates::serviceAddress = server.address();
                                 for (const auto& [key, value] : c.settings)
                                     settings::set ({ { key, value } });
                             });
        window.pump (4000);
        EXPECT_TRUE (server.requests().isEmpty());
        EXPECT_EQ (window.editor().updateNotice.isVisible(), settings::get ("autoUpdateCheck", "1") == "0");
    }
}

TEST (UpdateCheckTest, ManualCheckReportsFailureAndTheLatestVersion)
{
    VOND_REQUIRE_DISPLAY();
    LoopbackServer server ({ { 500, validAnswer }, { 200, currentAnswer }, { 500, validAnswer } });
    EditorWindow window ([&] (VondrelAudioProcessor&)
                         {
                             updates::serviceAddress = server.address();
                             settings::set ({ { "lastUpdateCheck", hoursAgo (1) } });
                         });
    const auto lastCheck = settings::get ("lastUpdateCheck", "");

    // 500: nothing stored, and the user is told.
    ASSERT_TRUE (checkFromTheRackMenu (window));
    EXPECT_EQ (window.answerAlert(), "Vondrel updates. Couldn't reach tamberlow.com. Check your internet connection and try again.");
    EXPECT_EQ (settings::get ("lastUpdateCheck", ""), lastCheck);
    EXPECT_EQ (settings::get ("latestVersion", "none"), "none");

    // The running version: stored, not offered, reported.
    ASSERT_TRUE (checkFromTheRackMenu (window));
    EXPECT_EQ (window.answerAlert(), "Vondrel updates. Vondrel 1.0.0 is the latest version.");
    EXPECT_EQ (settings::get ("latestVersion", ""), "1.0.0");
    EXPECT_NE (settings::get ("lastUpdateCheck", ""), lastCheck);
    EXPECT_FALSE (window.editor().updateNotice.isVisible());

    // An automatic check that fails says nothing.
    window.editor().checkForUpdates (false);
    ASSERT_TRUE (window.pumpUntil ([&] { return server.requests().size() == 3; }));
    EXPECT_EQ (window.answerAlert (1000), "");
    EXPECT_EQ (settings::get ("latestVersion", ""), "1.0.0");
}

TEST (UpdateCheckTest, SkippedVersionIsOfferedAgainOnlyByAManualCheck)
{
    VOND_REQUIRE_DISPLAY();
    test::TempFolder shared;
    const auto settingsFile = shared / "Settings.xml";
    LoopbackServer server ({ { 200, validAnswer } });
    const auto setup = [&] (VondrelAudioProcessor&)
    {
        settings::fileForTests = settingsFile;
        updates::serviceAddress = server.address();
    };
    {
        settings::fileForTests = settingsFile;
        settings::set ({ { "lastUpdateCheck", hoursAgo (1) }, { "latestVersion", "1.1.0" },
                         { "latestPage", "https://tamberlow.com/vondrel/1.1.0" } });
        settings::fileForTests = juce::File();
    }

    {
        // The cached release is offered at once; the user skips it.
        EditorWindow window (setup);
        auto& notice = window.editor().updateNotice;
        ASSERT_TRUE (notice.isVisible());
        EXPECT_EQ (notice.release.version, "1.1.0");
        window.click (window.centreOf (notice.skipButton));
        EXPECT_FALSE (notice.isVisible());
    }

    EditorWindow window (setup);
    auto& notice = window.editor().updateNotice;
    EXPECT_FALSE (notice.isVisible());

    // An automatic check finds 1.1.0 again and keeps quiet about it.
    window.editor().checkForUpdates (false);
    ASSERT_TRUE (window.pumpUntil ([&] { return server.requests().size() == 1; }));
    window.pump (300);
    EXPECT_FALSE (notice.isVisible());
    EXPECT_EQ (window.answerAlert (200), "");

    // Asked for, it is offered again.
    ASSERT_TRUE (checkFromTheRackMenu (window));
    ASSERT_TRUE (window.pumpUntil ([&] { return notice.isVisible(); }));
    EXPECT_EQ (notice.release.version, "1.1.0");
    EXPECT_EQ (settings::get ("skippedVersion", ""), "1.1.0");
}

TEST (UpdateCheckTest, WindowClosedDuringTheCheckStillStoresTheAnswer)
{
    VOND_REQUIRE_DISPLAY();
    LoopbackServer server ({ { 200, validAnswer } });
    EditorWindow window ([&] (VondrelAudioProcessor&)
                         {
                             updates::serviceAddress = server.address();
                             settings::set ({ { "lastUpdateCheck", hoursAgo (1) } });
                         });

    // The answer can only be handed over by the message loop, which runs after the window is gone.
    window.editor().checkForUpdates (true);
    window.closeEditor();
    ASSERT_TRUE (window.pumpUntil ([] { return settings::get ("latestVersion", "") == "1.1.0"; }));
    window.pump (200);
    EXPECT_EQ (test::findAlertWindow(), nullptr);
    EXPECT_EQ (server.requests().size(), 1);
}

TEST (UpdateCheckTest, AnswerThatNeverEndsFailsAtTheDeadlineAndNeverHoldsTheWindowOpen)
{
    VOND_REQUIRE_DISPLAY();
    // The status and head at once, then a few bytes of body every 100 ms without end.
    LoopbackServer server ({ { 200, validAnswer, {}, LoopbackServer::Drip::body } });
    const auto configure = [&] (VondrelAudioProcessor&)
    {
        updates::serviceAddress = server.address();
        settings::set ({ { "lastUpdateCheck", hoursAgo (1) } });
    };

    {
        EditorWindow window (configure);
        const auto lastCheck = settings::get ("lastUpdateCheck", "");
        const auto asked = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (checkFromTheRackMenu (window));
        EXPECT_EQ (window.answerAlert (updates::requestDeadlineMs + 5000),
                   "Vondrel updates. Couldn't reach tamberlow.com. Check your internet connection and try again.");
        EXPECT_GE (juce::Time::getMillisecondCounter() - asked, (juce::uint32) updates::requestDeadlineMs - 100);
        EXPECT_EQ (settings::get ("lastUpdateCheck", ""), lastCheck);
        EXPECT_EQ (settings::get ("latestVersion", "none"), "none");
    }

    // Quitting while the answer drips in: the request is cancelled, not waited out.
    std::optional<EditorWindow> window;
    window.emplace (configure);
    window->editor().checkForUpdates (true);
    ASSERT_TRUE (window->pumpUntil ([&] { return server.requests().size() == 2; }));
    window->pump (500);
    const auto quit = juce::Time::getMillisecondCounter();
    window.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - quit, (juce::uint32) updates::requestDeadlineMs / 3);
}
} // namespace
} // namespace vond
