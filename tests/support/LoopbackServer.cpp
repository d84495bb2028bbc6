/*
 * Serves canned HTTP responses from its own thread on a loopback port, one connection at a time,
 * for up to a minute. serve() records each request under the lock and answers with the next canned
 * response. drip() trickles bytes out to stall a client.
 */
#include "tests/support/LoopbackServer.h"

namespace vond::test
{
LoopbackServer::LoopbackServer (std::vector<Response> cannedResponses)
    : juce::Thread ("loopback test server"), responses (std::move (cannedResponses))
{
    if (listener.createListener (0, "127.0.0.1"))
        startThread();
}

LoopbackServer::~LoopbackServer()
{
    signalThreadShouldExit();
    // run() waits in 50 ms steps, so it sees the exit flag well within stopThread's 4 second wait.
    listener.close();
    stopThread (4000);
}

juce::String LoopbackServer::address() const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort());
}

void LoopbackServer::setLocation (const juce::String& newLocation)
{
    const juce::ScopedLock sl (lock);
    location = newLocation.toStdString();
}

juce::StringArray LoopbackServer::requests() const
{
    const juce::ScopedLock sl (lock);
    return received;
}

void LoopbackServer::run()
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
    {
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client != nullptr)
            serve (*client);
    }
}

void LoopbackServer::serve (juce::StreamingSocket& client)
{
    juce::MemoryOutputStream request;
    char buffer[1024];

    // Reads only up to the blank line that ends the headers, in at most 40 waits of 50 ms. Any
    // request body is left unread.
    for (int tries = 0; tries < 40 && ! request.toString().contains ("\r\n\r\n"); ++tries)
    {
        if (client.waitUntilReady (true, 50) != 1)
            continue;

        const auto n = client.read (buffer, sizeof (buffer), false);

        if (n <= 0)
            break;

        request.write (buffer, (size_t) n);
    }

    Response response;
    {
        const juce::ScopedLock sl (lock);
        received.add (request.toString());
        // The nth request gets the nth response, and every later request gets the last one: with
        // two responses, requests 1, 2 and 3 get responses 0, 1 and 1.
        response = responses[juce::jmin ((size_t) received.size() - 1, responses.size() - 1)];
        if (const auto at = response.headers.find ("PLACEHOLDER"); at != std::string::npos)
            response.headers.replace (at, 11, location);
    }

    const auto bodyBytes = (int) response.body.size();
    juce::String head;
    head << "HTTP/1.1 " << response.status << " Canned\r\n";
    if (response.drip == Drip::head)
    {
        drip (client, head.toStdString(), "X-Padding: 0123456789\r\n");
        return;
    }

    head << "Content-Type: application/json\r\n";
    // Without Content-Length the body ends only when the connection closes, which a dripping body
    // puts off until the thread exits or a write fails.
    if (response.drip == Drip::none)
        head << "Content-Length: " << bodyBytes << "\r\n";
    head << response.headers << "Connection: close\r\n\r\n";

    if (response.drip == Drip::body)
    {
        drip (client, head.toStdString() + response.body, " ");
        return;
    }

    client.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
    client.write (response.body.data(), bodyBytes);
    client.close();
}

void LoopbackServer::drip (juce::StreamingSocket& client, std::string start, const std::string& more)
{
    // Sends 25 bytes every 100 ms and pads with `more`, so data keeps coming at 250 bytes per
    // second.
    for (size_t sent = 0; ! threadShouldExit(); sent += 25)
    {
        while (start.size() < sent + 25)
            start += more;
        if (client.write (start.data() + sent, 25) != 25)
            break;
        juce::Thread::sleep (100);
    }
    client.close();
}
} // namespace vond::test
