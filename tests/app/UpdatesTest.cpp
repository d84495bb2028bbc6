#include "app/Updates.h"
#include "tests/app/StalledLookups.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vond
{
namespace
{
using test::LoopbackServer;
using updates::Release;

//==============================================================================
// Release validation and version comparison

TEST (UpdateRelease, CheckedKeepsValidVersionsAndEmptiesOthers)
{
    const struct
    {
        const char* version;
        const char* expected;
    } cases[] = {
        { "1.2.3", "1.2.3" },
        { "  1.2.3\t", "1.2.3" },
        { "v1.2.3", "" },
        { "2", "" },
        { "1.2.3-beta", "" },
        { "1.2.3.4.5.6.7.8.9.0.1", "" }, // 21 characters
        { "1.2.3.4.5.6.7.8.9.10", "1.2.3.4.5.6.7.8.9.10" }, // 20 characters
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        EXPECT_EQ (updates::checked ({ c.version, {}, {}, {} }).version, c.expected);
    }
}

TEST (UpdateRelease, CheckedKeepsOnlyHttpsAddressesWithoutBreakingCharacters)
{
    const auto longAddress = "https://tamberlow.com/" + juce::String::repeatedString ("a", 478); // 500
    const auto tooLong = longAddress + "a";

    const struct
    {
        juce::String address, expected;
    } cases[] = {
        { "https://tamberlow.com/vondrel/1.1.0", "https://tamberlow.com/vondrel/1.1.0" },
        { "  https://tamberlow.com/dl  ", "https://tamberlow.com/dl" },
        { "HTTPS://tamberlow.com/dl", "HTTPS://tamberlow.com/dl" },
        { "https://tamberlow.com/a b", "" },
        { "http://tamberlow.com/dl", "" },
        { "javascript:alert(1)", "" },
        { "file:///etc/passwd", "" },
        { "https://tamberlow.com/\"onclick", "" },
        { "https://tamberlow.com/<b>", "" },
        { "https://tamberlow.com/a\tb", "" },
        { longAddress, longAddress },
        { tooLong, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address.toStdString());
        const auto r = updates::checked ({ "1.0.1", c.address, c.address, c.address });
        EXPECT_EQ (r.page, c.expected);
        EXPECT_EQ (r.mac, c.expected);
        EXPECT_EQ (r.windows, c.expected);
        EXPECT_EQ (r.version, "1.0.1"); // each field stands alone
    }
}

TEST (UpdateRelease, ShouldOfferOnlyNewerVersionsThatWereNotSkipped)
{
    const struct
    {
        const char *release, *current, *skipped;
        bool offer;
    } cases[] = {
        { "1.0.1", "1.0.0", "", true },
        { "1.0.0", "1.0.0", "", false },
        { "0.9.9", "1.0.0", "", false },
        { "2.0", "1.9.9", "", true },
        { "1.10", "1.9", "", true },
        { "1.0", "1.0.0", "", false },
        { "1.0.0.1", "1.0.0", "", true },
        { "1..2", "1.0.1", "", true },
        { "1.0.2b", "1.0.1", "", true }, // leading digits count
        { " 1.0.1 ", "1.0.0", "", true },
        { "1.0.1", "1.0.0", "1.0.1", false },
        { "1.0.1", "1.0.0", "1.0.2", true },
        { "1.0.1", "1.0.0", " 1.0.1", true }, // skipped is compared exactly
        { "", "1.0.0", "", false },
        { "99999999999999999999.1", "1.0.0", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.release) + " vs " + c.current + " skipped " + c.skipped);
        EXPECT_EQ (updates::shouldOffer ({ c.release, {}, {}, {} }, c.current, c.skipped), c.offer);
    }
}

TEST (UpdateRelease, CurrentVersionIsTheBuiltInDottedVersion)
{
    EXPECT_EQ (updates::currentVersion(), "1.0.0");
    EXPECT_FALSE (updates::shouldOffer ({ updates::currentVersion(), {}, {}, {} }, updates::currentVersion(), ""));
}

//==============================================================================
// Service address

struct ServiceAddress : testing::Test
{
    void TearDown() override { updates::serviceAddress = updates::siteAddress; }
};

TEST_F (ServiceAddress, DefaultsToTheMakersSiteOverHttps)
{
    EXPECT_EQ (updates::requestAddress(), "https://tamberlow.com/wp-json/vond/v1/latest");
}

TEST_F (ServiceAddress, AcceptsHttpsAnywhereButPlainHttpOnlyOnLoopback)
{
    const struct
    {
        const char *address, *request;
    } cases[] = {
        { "https://updates.example.org/", "https://updates.example.org/wp-json/vond/v1/latest" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080/wp-json/vond/v1/latest" },
        { "http://localhost:9", "http://localhost:9/wp-json/vond/v1/latest" },
        { "http://127.1.2.3", "http://127.1.2.3/wp-json/vond/v1/latest" },
        { "http://tamberlow.com", "" },
        { "http://10.0.0.1:8080", "" },
        { "http://127.0.0.1.example.org", "" },
        { "http://127.0.0.1:80@example.org", "" },
        { "http://127.0.0.1:abc", "" },
        { "ftp://127.0.0.1", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        updates::serviceAddress = c.address;
        EXPECT_EQ (updates::requestAddress(), c.request);
    }
}

//==============================================================================
// The checker against a server on the loopback address

struct Outcome
{
    bool reached;
    Release latest;
};

struct UpdateChecker : testing::Test
{
    void TearDown() override { updates::serviceAddress = updates::siteAddress; }

    // Runs the message loop until every listener queued so far was called (at most 30 s: longer
    // than a request's deadline, so a lost result fails the test instead of hanging it).
    void waitForResults()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        while (outcomes.size() < queued && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        ASSERT_EQ (outcomes.size(), queued) << "no result arrived";
    }

    void queueCheck()
    {
        ++queued;
        checker->check ([this] (bool reached, const Release& latest) { outcomes.push_back ({ reached, latest }); });
    }

    Outcome checkOnce()
    {
        queueCheck();
        waitForResults();
        return outcomes.empty() ? Outcome { false, {} } : outcomes.back();
    }

    Outcome checkAgainst (LoopbackServer::Response response)
    {
        LoopbackServer server ({ std::move (response) });
        updates::serviceAddress = server.address();
        return checkOnce();
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::SharedResourcePointer<updates::Checker> checker;
    std::vector<Outcome> outcomes;
    size_t queued = 0;
};

const std::string validAnswer =
    R"({"vondrel":{"version":"1.1.0","page":"https://tamberlow.com/vondrel/1.1.0",)"
    R"("mac":"https://tamberlow.com/dl/Vondrel-1.1.0.pkg","windows":"https://tamberlow.com/dl/Vondrel-1.1.0.exe",)"
    R"("notes":"ignored"},"other":1})";

TEST_F (UpdateChecker, ValidAnswerReachesTheServiceAndYieldsTheRelease)
{
    LoopbackServer server ({ { 200, validAnswer } });
    updates::serviceAddress = server.address();

    const auto outcome = checkOnce();

    EXPECT_TRUE (outcome.reached);
    EXPECT_EQ (outcome.latest.version, "1.1.0");
    EXPECT_EQ (outcome.latest.page, "https://tamberlow.com/vondrel/1.1.0");
    EXPECT_EQ (outcome.latest.mac, "https://tamberlow.com/dl/Vondrel-1.1.0.pkg");
    EXPECT_EQ (outcome.latest.windows, "https://tamberlow.com/dl/Vondrel-1.1.0.exe");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_TRUE (requests[0].startsWith ("GET /wp-json/vond/v1/latest HTTP/1.1\r\n")) << requests[0];
    EXPECT_TRUE (requests[0].containsIgnoreCase ("\r\nAccept: application/json\r\n")) << requests[0];
}

TEST_F (UpdateChecker, FailedOrUnusableAnswersDoNotReachTheService)
{
    const LoopbackServer::Response cases[] = {
        { 500, validAnswer },
        { 404, "" },
        { 200, "" },
        { 200, "<html>maintenance</html>" },
        { 200, R"({"other":{"version":"1.1.0"}})" },
        { 200, R"({"vondrel":"1.1.0"})" },
        { 200, R"([{"vondrel":{"version":"1.1.0"}}])" },
        { 200, R"({"vondrel":{"version":"1.1.0")" }, // cut off
    };

    for (const auto& response : cases)
    {
        SCOPED_TRACE (std::to_string (response.status) + " " + response.body);
        const auto outcome = checkAgainst (response);
        EXPECT_FALSE (outcome.reached);
        EXPECT_EQ (outcome.latest.version, "");
        EXPECT_EQ (outcome.latest.page, "");
    }
}

TEST_F (UpdateChecker, InvalidFieldsAreEmptiedOneByOneAndNumberVersionsAccepted)
{
    const auto outcome = checkAgainst ({ 200, R"({"vondrel":{"version":1.25,"page":"http://tamberlow.com/x",)"
                                              R"("mac":"https://tamberlow.com/m","windows":["https://tamberlow.com/w"]}})" });

    EXPECT_TRUE (outcome.reached);
    EXPECT_EQ (outcome.latest.version, "1.25");
    EXPECT_EQ (outcome.latest.page, "");
    EXPECT_EQ (outcome.latest.mac, "https://tamberlow.com/m");
    EXPECT_EQ (outcome.latest.windows, "");
}

TEST_F (UpdateChecker, OversizedOrHostileAnswersAreRefused)
{
    const std::string head = R"({"vondrel":{"version":"1.1.0"},"pad":)";
    const std::string bodies[] = {
        // Valid JSON padded past 64 KB.
        head + "\"" + std::string ((size_t) updates::maxAnswerBytes, 'x') + "\"}",
        // Nesting deep enough to overflow the check thread's stack in JUCE's recursive JSON
        // parser, yet under 64 KB.
        head + std::string (65000, '['),
        // Bytes that are not UTF-8, and a NUL byte.
        head + "\"\xff\xfe\x80\"}",
        head + std::string ("\"a\0b\"}", 6),
    };

    for (const auto& body : bodies)
    {
        SCOPED_TRACE (body.substr (0, 60));
        const auto outcome = checkAgainst ({ 200, body });
        EXPECT_FALSE (outcome.reached);
        EXPECT_EQ (outcome.latest.version, "");
    }

    // A well-formed answer just under the cap is still read.
    const auto outcome = checkAgainst ({ 200, head + "\"" + std::string ((size_t) updates::maxAnswerBytes - 100, 'x') + "\"}" });
    EXPECT_TRUE (outcome.reached);
    EXPECT_EQ (outcome.latest.version, "1.1.0");
}

// JUCE's JSON parser also reads single-quoted strings: nesting hidden from a depth check that
// knows only double quotes overflows the check thread's stack. Long integer literals overflow
// inside the parser. Each answer is refused before it is parsed.
TEST_F (UpdateChecker, AnswersThatWouldOverflowTheJsonParserAreRefused)
{
    const std::string head = R"({"vondrel":{"version":"1.1.0"},)";
    const std::string bodies[] = {
        head + R"("pad":'"',"n":)" + std::string (65000, '['),
        head + R"("pad":''"',"n":)" + std::string (65000, '{'),
        head + R"("n":-"[[[[",)" + std::string (65000, '['),
        head + R"("n":1234567890123456789})",
        head + R"("n":-9999999999999999999})",
        head + R"("n":1.5e12345678901})",
        head + R"("n":]]]]})",
    };

    for (const auto& body : bodies)
    {
        SCOPED_TRACE (body.substr (0, 80));
        const auto outcome = checkAgainst ({ 200, body });
        EXPECT_FALSE (outcome.reached);
        EXPECT_EQ (outcome.latest.version, "");
    }

    // At the limits the answer is read.
    const auto outcome = checkAgainst ({ 200, head + R"("n":[123456789012345678,-1.5e+123456789,'x"[']})" });
    EXPECT_TRUE (outcome.reached);
    EXPECT_EQ (outcome.latest.version, "1.1.0");
}

// Redirects are followed by the checker itself, each target held to the rule for the service
// address: https anywhere, plain http only on this machine, nothing else, at most 5 hops.
TEST_F (UpdateChecker, RedirectsAreFollowedOnlyToAcceptableAddresses)
{
    struct Case
    {
        const char* location;   // "PORT" stands for the server's port
        bool reached;
        int requests;
    };
    const Case cases[] = {
        { "http://127.0.0.1:PORT/wp-json/vond/v1/latest?moved", true, 2 },
        { "/elsewhere/latest", true, 2 },
        { "latest2", true, 2 },
        { "http://0.0.0.0:PORT/latest", false, 1 },   // reaches this server if followed
        { "http://x@127.0.0.1:PORT/latest", false, 1 },
        { "ftp://127.0.0.1:PORT/latest", false, 1 },
        { "file:///etc/hostname", false, 1 },
        { "", false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location);
        LoopbackServer server ({ { 302, "", "Location: PLACEHOLDER\r\n" }, { 200, validAnswer } });
        const auto port = server.address().fromLastOccurrenceOf (":", false, false);
        server.setLocation (juce::String (c.location).replace ("PORT", port));
        updates::serviceAddress = server.address();

        const auto outcome = checkOnce();
        EXPECT_EQ (outcome.reached, c.reached);
        EXPECT_EQ (server.requests().size(), c.requests);
    }

    // A redirect to itself, for ever: the first request and 5 redirects, then it gives up.
    LoopbackServer loop ({ { 301, "", "Location: /wp-json/vond/v1/latest\r\n" } });
    updates::serviceAddress = loop.address();
    EXPECT_FALSE (checkOnce().reached);
    EXPECT_EQ (loop.requests().size(), 1 + updates::maxRedirects);
}

// An answer that drips in just fast enough for curl to keep waiting is given up at the request's
// deadline, whether the body or the head drips.
TEST_F (UpdateChecker, AnswersDrippingInAreGivenUpAtTheDeadline)
{
    for (const auto drip : { LoopbackServer::Drip::body, LoopbackServer::Drip::head })
    {
        LoopbackServer server ({ { 200, R"({"vondrel":{"version":"1.1.0"}})", {}, drip } });
        updates::serviceAddress = server.address();
        const auto outcome = checkOnce();
        EXPECT_FALSE (outcome.reached);
        EXPECT_EQ (outcome.latest.version, "");
    }
}

// Quitting while an answer drips in: the checker's destructor cancels the request and returns
// at once, without waiting out the deadline or killing its thread (which aborts the process).
TEST_F (UpdateChecker, DestroyingACheckerMidAnswerReturnsPromptly)
{
    LoopbackServer server ({ { 200, R"({"vondrel":{"version":"1.1.0"}})", {}, LoopbackServer::Drip::body } });
    updates::serviceAddress = server.address();

    bool called = false;
    auto own = std::make_unique<updates::Checker>();
    own->check ([&called] (bool, const Release&) { called = true; });

    const auto waitUntil = juce::Time::getMillisecondCounter() + 5000;
    while (server.requests().isEmpty() && juce::Time::getMillisecondCounter() < waitUntil)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    ASSERT_EQ (server.requests().size(), 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);   // well into the drip

    const auto started = juce::Time::getMillisecondCounterHiRes();
    own.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_LT (took, 2000.0);   // it once took 7 s and then aborted the process
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (called);
}

// Quitting while the request is held up where no cancel reaches it: a name lookup that gets no
// answer, which curl waits for even while the connection is torn down. The last holder waits for
// the request only up to its stop wait, and the request, left to end alone, delivers nothing.
TEST_F (UpdateChecker, LastHolderWaitsForARequestHeldUpInItsLookupOnlyUpToTheStopWait)
{
    test::StalledLookups lookups;
    updates::serviceAddress = "https://" + lookups.host;

    bool called = false;
    constexpr int stopWait = 500;   // ms; the app's checkers wait updates::stopWaitMs
    auto own = std::make_unique<updates::Checker> (stopWait);
    own->check ([&called] (bool, const Release&) { called = true; });
    ASSERT_TRUE (lookups.waitUntilAsked (5000));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    own.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_GE (took, stopWait - 20.0);   // it did wait: the request was still running
    EXPECT_LT (took, stopWait + 1500.0);

    // The lookup gives up; the request ends with nobody to tell.
    lookups.release();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    EXPECT_FALSE (called);
}

TEST_F (UpdateChecker, ClosedPortDoesNotReachTheService)
{
    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto port = probe.getBoundPort();
    probe.close();

    updates::serviceAddress = "http://127.0.0.1:" + juce::String (port);
    const auto outcome = checkOnce();

    EXPECT_FALSE (outcome.reached);
    EXPECT_EQ (outcome.latest.version, "");
}

TEST_F (UpdateChecker, UnacceptableServiceAddressFailsWithoutARequest)
{
    LoopbackServer server ({ { 200, validAnswer } });
    // Plain http is used only for a loopback host; 0.0.0.0 would reach this server if it were not
    // refused, and so would an address hiding a loopback host after user information.
    const auto port = server.address().fromLastOccurrenceOf (":", false, false);

    for (const auto& refused : { "http://0.0.0.0:" + port, "http://x@127.0.0.1:" + port })
    {
        updates::serviceAddress = refused;
        EXPECT_FALSE (checkOnce().reached);
    }

    EXPECT_TRUE (server.requests().isEmpty());
}

TEST_F (UpdateChecker, ListenersQueuedDuringARequestShareItsResultInOrder)
{
    LoopbackServer server ({ { 200, validAnswer } });
    updates::serviceAddress = server.address();

    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
    {
        ++queued;
        checker->check ([this, &order, i] (bool reached, const Release& latest)
                        {
                            order.push_back (i);
                            outcomes.push_back ({ reached, latest });
                        });
    }

    waitForResults();

    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));
    for (const auto& o : outcomes)
        EXPECT_TRUE (o.reached);
    EXPECT_EQ (server.requests().size(), 1);
}

TEST_F (UpdateChecker, CheckAfterAResultMakesAFreshRequest)
{
    LoopbackServer server ({ { 500, "" }, { 200, validAnswer } });
    updates::serviceAddress = server.address();

    // The second check is queued by the first result's listener, while the thread that
    // delivered that result is still ending: it must not wait for a later check.
    queued = 2;
    checker->check ([this] (bool reached, const Release& latest)
                    {
                        outcomes.push_back ({ reached, latest });
                        checker->check ([this] (bool r, const Release& l) { outcomes.push_back ({ r, l }); });
                    });
    waitForResults();

    ASSERT_EQ (outcomes.size(), 2u);
    EXPECT_FALSE (outcomes[0].reached);
    EXPECT_TRUE (outcomes[1].reached);
    EXPECT_EQ (outcomes[1].latest.version, "1.1.0");
    EXPECT_EQ (server.requests().size(), 2);
}

TEST_F (UpdateChecker, OneCheckerIsSharedByEveryHolder)
{
    juce::SharedResourcePointer<updates::Checker> other;
    EXPECT_EQ (&*other, &*checker);
}
} // namespace
} // namespace vond
