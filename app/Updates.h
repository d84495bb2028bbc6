#pragma once
// The update check: one HTTPS GET of the maker's web service on a background thread, whose
// answer names the newest published release. The answer is untrusted (a hijacked server may
// send it): redirects are followed only to acceptable addresses, the request has one deadline,
// and the body is checked before JUCE's JSON parser sees it. The result comes back on the message thread to the
// listeners queued by check(). The editor decides what to offer (shouldOffer) and caches the
// result in the settings file.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace vond::updates
{
// An offered release. After checked(): version is digits and dots, the addresses are https.
struct Release
{
    juce::String version;
    juce::String page;
    juce::String mac;
    juce::String windows;
};

// The maker's web site; also the fallback page of a release without addresses.
inline const juce::String siteAddress { "https://tamberlow.com" };

// The site's host name as texts name it ("tamberlow.com").
inline juce::String siteHost() { return juce::URL (siteAddress).getDomain(); }

// The path of the release service on serviceAddress.
inline const juce::String servicePath { "/wp-json/vond/v1/latest" };

// Where the check sends its request: the maker's site by default. Any https address is used;
// a plain http address only when its host is on this machine (127.0.0.0/8 or localhost), so tests
// can answer from a loopback server. Anything else makes the check fail without a request.
extern juce::String serviceAddress;

// When not empty, the editor offers a made-up release of this version instead of the cached one.
extern juce::String testVersion;

// The address that check() requests: serviceAddress without trailing slashes plus servicePath,
// or "" when serviceAddress is not acceptable as described above.
juce::String requestAddress();

// The trimmed copy of r with each field emptied on its own when it is not valid.
Release checked (Release r);

// True when release.version is newer than current (numeric, part by part) and is not skipped.
bool shouldOffer (const Release& release, const juce::String& current, const juce::String& skipped);

// The running program's version, "0.0.0" when the built-in text is not digits and dots.
juce::String currentVersion();

// Answers longer than this many bytes are not read on and count as not reaching the service.
constexpr int maxAnswerBytes = 64 * 1024;

// Redirects followed at most, each to an address accepted as the service address is.
constexpr int maxRedirects = 5;

// The whole request, redirects and reading included, ends by then or counts as not reaching
// the service (ms).
constexpr int requestDeadlineMs = 15000;

// How long the checker's last holder waits, when it goes, for a request to end (ms). A cancelled
// request ends within about a second; one held up where it cannot be cancelled (a name lookup
// that gets no answer: curl waits for it) is left to end on its own, and its result is dropped.
constexpr int stopWaitMs = 7000;

// One per process, shared through juce::SharedResourcePointer. A thread exists only while a
// request runs; its result is handed to the message thread by the async updater. What the thread
// works on is its own (Request), so the checker can go while a request is held up.
class Checker : private juce::AsyncUpdater
{
public:
    // reached is true only for a status-200 answer that held a "vondrel" object.
    using Listener = std::function<void (bool reached, const Release& latest)>;

    explicit Checker (int stopWaitMilliseconds = stopWaitMs);
    ~Checker() override;

    // Message thread: queues listener for the current request, starting one when none runs.
    void check (Listener listener);

private:
    struct Request;

    void handleAsyncUpdate() override;

    // Cancels the request in flight when it passes its deadline (message thread).
    struct Deadline : juce::Timer
    {
        explicit Deadline (Checker& c) : checker (c) {}
        void timerCallback() override;
        Checker& checker;
    };

    std::shared_ptr<Request> request;   // the running or the last request; message thread only
    std::vector<Listener> listeners;    // message thread only
    const int stopWait;                 // ms
    Deadline deadline { *this };

    JUCE_DECLARE_NON_COPYABLE (Checker)
};
} // namespace vond::updates
