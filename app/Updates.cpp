#include "app/Updates.h"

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

// The deepest nesting of arrays and objects in JSON text, brackets inside strings not counted.
int jsonDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }

    return deepest;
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

    if (! juce::CharPointer_UTF8::isValidString (data, (int) size))
        return false;

    const auto text = juce::String::fromUTF8 (data, (int) size);

    if (jsonDepth (text) > maxJsonDepth)
        return false;

    const auto parsed = juce::JSON::parse (text);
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

Checker::Checker() : juce::Thread ("Vondrel update check") {}

Checker::~Checker()
{
    cancelPendingUpdate();
    stopThread (7000);
}

void Checker::check (Listener listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.push_back (std::move (listener));

    // A thread that has stored its result is only ending. When that result has been delivered
    // already, wait the moment it takes to end and start a fresh request for this listener.
    if (isThreadRunning() && requestDone.load() && ! isUpdatePending())
        waitForThreadToExit (1000);

    if (isThreadRunning())
        return;

    {
        const juce::ScopedLock sl (lock);
        address = requestAddress();
    }

    requestDone = false;
    startThread (juce::Thread::Priority::low);
}

void Checker::run()
{
    juce::String target;
    {
        const juce::ScopedLock sl (lock);
        target = address;
    }

    int status = 0;
    juce::MemoryBlock body;

    if (target.isNotEmpty())
    {
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (connectionTimeoutMs)
                                 .withExtraHeaders ("Accept: application/json")
                                 .withStatusCode (&status);

        if (auto stream = juce::URL (target).createInputStream (options); stream != nullptr && ! threadShouldExit())
        {
            // One byte past the cap tells an oversized answer from one that just fits.
            juce::MemoryOutputStream out (body, false);
            out.writeFromInputStream (*stream, (juce::int64) maxAnswerBytes + 1);
        }
    }

    Release release;
    const bool ok = status == 200 && readAnswer (body, release);

    {
        const juce::ScopedLock sl (lock);
        reached = ok;
        latest = ok ? release : Release();
    }

    requestDone = true;

    if (! threadShouldExit())
        triggerAsyncUpdate();
}

void Checker::handleAsyncUpdate()
{
    bool wasReached;
    Release release;
    {
        const juce::ScopedLock sl (lock);
        wasReached = reached;
        release = latest;
    }

    auto waiting = std::move (listeners);
    listeners.clear();

    for (auto& listener : waiting)
        if (listener)
            listener (wasReached, release);
}
} // namespace vond::updates
