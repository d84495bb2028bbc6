#include "app/Updates.h"
#include "engine/TextReading.h"

#include <atomic>
#include <cstring>

namespace vond::updates
{
juce::String serviceAddress { siteAddress };
juce::String testVersion;

namespace
{
#ifdef JucePlugin_VersionString
const juce::String builtInVersion { JucePlugin_VersionString };
#else
const juce::String builtInVersion { "1.0.0" };
#endif

constexpr int connectionTimeoutMs = 5000;

// Answers are two levels deep; anything nested far deeper is not ours, and JUCE's recursive
// JSON parser would otherwise walk a hostile answer's nesting on the thread's stack.
constexpr int maxJsonDepth = 64;

// JUCE's JSON parser builds integers in 64 bits and exponents in 32 without a check: longer
// digit runs overflow (undefined behaviour).
constexpr int maxIntegerDigits = 18;
constexpr int maxExponentDigits = 9;

// Blocking reads of the body wait for this many bytes (or the end); small, so that the deadline
// and a stop request are looked at often even when the answer drips in.
constexpr int readChunkBytes = 256;

bool isVersionText (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly ("0123456789.") && s.containsChar ('.');
}

// https only, at most 500 characters (code points), nothing that could break out of a link.
bool isReleaseAddress (const juce::String& s)
{
    return s.startsWithIgnoreCase ("https://")
        && s.length() <= 500
        && ! s.containsAnyOf (" \"<>\n\r\t");
}

// host[:port] of an http address, accepted only on the loopback network.
bool isLoopbackNetLocation (const juce::String& netLocation)
{
    if (netLocation.containsChar ('@'))
        return false;

    auto host = netLocation;
    const auto colon = netLocation.lastIndexOfChar (':');

    if (colon >= 0)
    {
        const auto port = netLocation.substring (colon + 1);

        if (port.isEmpty() || port.length() > 5 || ! port.containsOnly ("0123456789"))
            return false;

        host = netLocation.substring (0, colon);
    }

    if (host.equalsIgnoreCase ("localhost"))
        return true;

    juce::StringArray octets;
    octets.addTokens (host, ".", "");

    if (octets.size() != 4 || octets[0] != "127")
        return false;

    for (const auto& octet : octets)
        if (octet.isEmpty() || octet.length() > 3 || ! octet.containsOnly ("0123456789") || octet.getIntValue() > 255)
            return false;

    return true;
}

bool isServiceAddress (const juce::String& address)
{
    if (address.startsWithIgnoreCase ("https://"))
        return isReleaseAddress (address);

    if (! address.startsWithIgnoreCase ("http://") || address.containsAnyOf (" \"<>\n\r\t\\"))
        return false;

    const auto rest = address.substring (7);
    const auto end = rest.indexOfAnyOf ("/?#");
    return isLoopbackNetLocation (end < 0 ? rest : rest.substring (0, end));
}

bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a Location header sends a request made to `from`: an address with a scheme as it is,
// otherwise resolved against `from` (scheme-relative, absolute path or relative path).
juce::String redirectTarget (const juce::String& from, const juce::String& location)
{
    const auto target = location.trim();
    if (target.isEmpty())
        return {};

    const auto colon = target.indexOfChar (':');
    if (colon > 0 && target.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-")
        && juce::CharacterFunctions::isLetter (target[0]))
        return target;

    const auto schemeEnd = from.indexOf ("://");
    if (target.startsWith ("//"))
        return from.substring (0, schemeEnd + 1) + target;

    const auto pathStart = from.indexOfAnyOf ("/?#", schemeEnd + 3);
    const auto origin = pathStart < 0 ? from : from.substring (0, pathStart);
    if (target.startsWithChar ('/'))
        return origin + target;

    auto path = pathStart < 0 ? juce::String() : from.substring (pathStart).upToFirstOccurrenceOf ("?", false, false)
                                                                         .upToFirstOccurrenceOf ("#", false, false);
    if (! path.startsWithChar ('/'))
        path = "/";
    return origin + path.upToLastOccurrenceOf ("/", true, false) + target;
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// Whether JUCE's JSON parser may be given the text: strings (in double or single quotes, as it
// reads them, escapes skipped) closed, arrays and objects nested at most maxJsonDepth and never
// closed more often than opened, no digit run longer than it can hold, a minus always directly
// before a digit (the parser takes whatever follows a minus as the number's first digit).
bool isReadableJson (const char* text, size_t size)
{
    int depth = 0;
    for (size_t i = 0; i < size;)
    {
        const char c = text[i];
        if (c == '"' || c == '\'')
        {
            for (++i; i < size && text[i] != c; ++i)
                if (text[i] == '\\')
                    ++i;
            if (i >= size)
                return false;
            ++i;
            continue;
        }

        if (isDigit (c))
        {
            const size_t start = i;
            while (i < size && isDigit (text[i]))
                ++i;
            size_t before = start;
            if (before > 0 && (text[before - 1] == '+' || text[before - 1] == '-'))
                --before;
            const bool exponent = before > 0 && (text[before - 1] == 'e' || text[before - 1] == 'E');
            if (i - start > (size_t) (exponent ? maxExponentDigits : maxIntegerDigits))
                return false;
            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            if (--depth < 0)
                return false;
        }
        else if (c == '-' && (i + 1 >= size || ! isDigit (text[i + 1])))
        {
            return false;
        }
        ++i;
    }
    return true;
}

// A member of the answer as text: strings as they are, numbers as their text (a version may
// come as a number), anything else as "".
juce::String memberText (const juce::var& object, const char* name)
{
    const auto& value = object[name];

    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble())
        return value.toString();

    return {};
}

// The body of a status-200 answer: true with the validated release when it is UTF-8 JSON whose
// top level holds a "vondrel" object; false (service not reached) otherwise.
bool readAnswer (const juce::MemoryBlock& body, Release& release)
{
    auto* data = static_cast<const char*> (body.getData());
    auto size = body.getSize();

    if (size == 0 || size > (size_t) maxAnswerBytes || std::memchr (data, 0, size) != nullptr)
        return false;

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    if (! text::isUtf8 (data, size) || ! isReadableJson (data, size))
        return false;

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (data, (int) size));
    const auto& vondrel = parsed.isObject() ? parsed["vondrel"] : juce::var();

    if (! vondrel.isObject())
        return false;

    release = checked ({ memberText (vondrel, "version"),
                         memberText (vondrel, "page"),
                         memberText (vondrel, "mac"),
                         memberText (vondrel, "windows") });
    return true;
}

// The integer spelled by a version part's leading digits; an empty part is 0.
juce::int64 partValue (const juce::String& part)
{
    juce::int64 value = 0;

    for (auto p = part.getCharPointer(); ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
        value = juce::jmin (value * 10 + (*p - '0'), (juce::int64) 1e15);

    return value;
}
} // namespace

juce::String requestAddress()
{
    const auto address = serviceAddress.trim();

    if (! isServiceAddress (address))
        return {};

    return address.trimCharactersAtEnd ("/") + servicePath;
}

Release checked (Release r)
{
    r.version = r.version.trim();
    r.page = r.page.trim();
    r.mac = r.mac.trim();
    r.windows = r.windows.trim();

    if (! isVersionText (r.version) || r.version.length() > 20)
        r.version = {};

    for (auto* address : { &r.page, &r.mac, &r.windows })
        if (! isReleaseAddress (*address))
            *address = {};

    return r;
}

bool shouldOffer (const Release& release, const juce::String& current, const juce::String& skipped)
{
    if (release.version.isEmpty())
        return false;

    juce::StringArray offered, running;
    offered.addTokens (release.version.trim(), ".", "");
    running.addTokens (current.trim(), ".", "");

    bool newer = false;

    for (int i = 0; i < juce::jmax (offered.size(), running.size()); ++i)
    {
        // StringArray yields "" past its end, which counts as 0.
        const auto a = partValue (offered[i]);
        const auto b = partValue (running[i]);

        if (a != b)
        {
            newer = a > b;
            break;
        }
    }

    return newer && release.version != skipped;
}

juce::String currentVersion()
{
    return isVersionText (builtInVersion) ? builtInVersion : juce::String ("0.0.0");
}

// One request and its result: shared by the checker, the thread that runs it and the threads
// that cancel it, so that it lives as long as the last of them.
struct Checker::Request
{
    explicit Request (const juce::String& a, Checker& c) : address (a), owner (&c) {}

    // The thread's work: the answer, stored, then handed to the owner if there still is one.
    void run();

    // The answer's body (status 200, no redirect left) within the deadline, or nothing.
    bool fetch (juce::MemoryBlock& body);

    // Makes a blocking connect or read of the request return. Tearing a connection down can
    // block (curl waits for a name lookup in flight to end), so it happens on a thread of its
    // own and the caller, the message thread, does not wait for it (unless no thread starts).
    static void cancel (const std::shared_ptr<Request>& request);

    const juce::String address;              // fixed before the thread starts

    juce::CriticalSection lock;              // held briefly, never across network calls
    Checker* owner;                          // under lock; null once the checker has gone
    bool reached = false;                    // under lock
    Release latest;                          // under lock
    bool done = false;                       // under lock: the result is stored

    juce::CriticalSection streamLock;        // keeps stream alive while it is cancelled
    juce::WebInputStream* stream = nullptr;  // the connection in flight, under streamLock

    std::atomic<bool> stopping { false };    // the checker is going
    std::atomic<bool> expired { false };     // the deadline passed
    juce::WaitableEvent ended { true };      // the thread is done with everything but its handle
};

void Checker::Request::cancel (const std::shared_ptr<Request>& request)
{
    const auto stopStream = [request]
    {
        const juce::ScopedLock sl (request->streamLock);
        if (request->stream != nullptr)
            request->stream->cancel();
    };
    if (! juce::Thread::launch (stopStream))
        stopStream();
}

bool Checker::Request::fetch (juce::MemoryBlock& body)
{
    const auto deadlineAt = juce::Time::getMillisecondCounter() + (juce::uint32) requestDeadlineMs;
    const auto pastDeadline = [&] { return expired.load() || juce::Time::getMillisecondCounter() >= deadlineAt; };

    // Redirects are followed here, one hop at a time, so that every address is checked first.
    auto target = address;
    for (int hop = 0; hop <= maxRedirects && target.isNotEmpty() && ! stopping; ++hop)
    {
        juce::WebInputStream connection { juce::URL (target), false };
        connection.withExtraHeaders ("Accept: application/json")
            .withConnectionTimeout (connectionTimeoutMs)
            .withNumRedirectsToFollow (0);
        {
            const juce::ScopedLock sl (streamLock);
            if (stopping || expired)
                return false;
            stream = &connection;
        }

        bool ok = false;
        juce::String next;
        if (connection.connect (nullptr) && ! pastDeadline())
        {
            const int status = connection.getStatusCode();
            if (isRedirect (status))
            {
                next = redirectTarget (target, connection.getResponseHeaders()["Location"]);
                if (! isServiceAddress (next))
                    next = {};
            }
            else if (status == 200)
            {
                // In small reads, so that a body dripping in is given up at the deadline. One
                // byte past the cap tells an oversized answer from one that just fits.
                char chunk[readChunkBytes];
                while (body.getSize() <= (size_t) maxAnswerBytes && ! stopping && ! pastDeadline())
                {
                    const int n = connection.read (chunk, (int) sizeof (chunk));
                    if (n <= 0)
                        break;
                    body.append (chunk, (size_t) n);
                }
                ok = connection.isExhausted() && ! connection.isError() && ! stopping && ! pastDeadline()
                  && body.getSize() <= (size_t) maxAnswerBytes;
            }
        }

        {
            const juce::ScopedLock sl (streamLock);
            stream = nullptr;
        }

        if (ok)
            return true;
        target = next;
    }
    return false;
}

void Checker::Request::run()
{
    juce::Thread::setCurrentThreadName ("Vondrel update check");

    juce::MemoryBlock body;
    Release release;
    const bool ok = fetch (body) && readAnswer (body, release);

    {
        // Stored and announced in one step: check() sees a request either running or with its
        // result on the way.
        const juce::ScopedLock sl (lock);
        reached = ok;
        latest = ok ? release : Release();
        done = true;
        if (owner != nullptr && ! stopping)
            owner->triggerAsyncUpdate();
    }
    ended.signal();
}

Checker::Checker (int stopWaitMilliseconds) : stopWait (stopWaitMilliseconds) {}

Checker::~Checker()
{
    deadline.stopTimer();
    if (request != nullptr)
    {
        bool running = false;
        {
            const juce::ScopedLock sl (request->lock);
            request->owner = nullptr;
            running = ! request->done;
        }
        request->stopping = true;
        if (running)
            Request::cancel (request);

        // A cancelled request ends within about a second (curl looks at its sockets at least
        // that often). One that has not ended by then keeps its own Request and ends later,
        // alone: its thread is never killed, which would abort the process.
        request->ended.wait (stopWait);
    }
    cancelPendingUpdate();
}

void Checker::check (Listener listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.push_back (std::move (listener));

    // A request still running, or one whose result is on its way, serves this listener too. One
    // whose result has been delivered is over, even if its thread is only ending: start afresh.
    if (request != nullptr)
    {
        const juce::ScopedLock sl (request->lock);
        if (! request->done || isUpdatePending())
            return;
    }

    auto next = std::make_shared<Request> (requestAddress(), *this);
    request = next;
    deadline.startTimer (requestDeadlineMs);
    if (! juce::Thread::launch (juce::Thread::Priority::low, [next] { next->run(); }))
    {
        {
            const juce::ScopedLock sl (next->lock);
            next->done = true;
            triggerAsyncUpdate();
        }
        next->ended.signal();
    }
}

void Checker::Deadline::timerCallback()
{
    stopTimer();
    if (auto& running = checker.request)
    {
        running->expired = true;
        Request::cancel (running);
    }
}

void Checker::handleAsyncUpdate()
{
    deadline.stopTimer();

    bool wasReached = false;
    Release release;
    if (request != nullptr)
    {
        const juce::ScopedLock sl (request->lock);
        wasReached = request->reached;
        release = request->latest;
    }

    auto waiting = std::move (listeners);
    listeners.clear();

    for (auto& listener : waiting)
        if (listener)
            listener (wasReached, release);
}
} // namespace vond::updates
