#pragma once
// A canned HTTP server on 127.0.0.1 for tests of the update check: it answers each connection
// with the next canned response (the last one repeats), records the requests, and gives up on its
// own after a minute so no test can hang on it. A response can also trickle in: a few bytes at a
// time for as long as the client reads, above curl's low-speed limit (100 bytes/s), as a hostile
// or broken server would send it.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vond::test
{
class LoopbackServer : private juce::Thread
{
public:
    // How a response goes out: at once, or trickling without end.
    enum class Drip
    {
        none,
        head,   // the status line, then header lines without end
        body    // the head, then the body without end
    };

    struct Response
    {
        int status;
        std::string body;          // raw bytes, so tests can send text that is not UTF-8
        std::string headers = {};  // extra header lines, each ending in CR LF
        Drip drip = Drip::none;
    };

    explicit LoopbackServer (std::vector<Response> cannedResponses);
    ~LoopbackServer() override;

    // "http://127.0.0.1:<port>"
    juce::String address() const;

    // Replaces "PLACEHOLDER" in the canned headers, once the port is known.
    void setLocation (const juce::String& location);

    // Every request received so far, head and all, in order.
    juce::StringArray requests() const;

private:
    void run() override;
    void serve (juce::StreamingSocket& client);

    // Sends `start`, then `more` again and again, 25 bytes every 100 ms, until the client goes
    // or the server stops.
    void drip (juce::StreamingSocket& client, std::string start, const std::string& more);

    juce::StreamingSocket listener;
    const std::vector<Response> responses;
    juce::CriticalSection lock;
    juce::StringArray received;
    std::string location;
};
} // namespace vond::test
