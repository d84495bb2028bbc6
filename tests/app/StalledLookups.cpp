/*
 * Replaces getaddrinfo for the whole process. While a StalledLookups is armed, a lookup of
 * StalledLookups::host blocks and then fails; every other name goes to the next getaddrinfo the
 * dynamic linker finds. The constructor arms the stall and clears asked. The override sets asked
 * and notifies, which waitUntilAsked waits for. release, or the destructor, disarms and wakes any
 * waiting lookup. One mutex and one condition variable guard both flags.
 */
#include "StalledLookups.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>

namespace vond::test
{
namespace
{
std::mutex mutex;
std::condition_variable changed;
bool armed = false;   // a StalledLookups lives
bool asked = false;   // a lookup of host has started

using Lookup = int (*) (const char*, const char*, const addrinfo*, addrinfo**);

Lookup systemLookup()
{
    // RTLD_NEXT skips this file's definition, so calls reach the C library's getaddrinfo instead
    // of recursing; the lookup is done once and kept in the static.
    static const auto lookup = reinterpret_cast<Lookup> (::dlsym (RTLD_NEXT, "getaddrinfo"));
    return lookup;
}
} // namespace

const std::string StalledLookups::host = "stalled-lookup.invalid";

StalledLookups::StalledLookups()
{
    const std::lock_guard<std::mutex> held (mutex);
    armed = true;
    asked = false;
}

StalledLookups::~StalledLookups() { release(); }

bool StalledLookups::waitUntilAsked (int milliseconds)
{
    std::unique_lock<std::mutex> held (mutex);
    return changed.wait_for (held, std::chrono::milliseconds (milliseconds), [] { return asked; });
}

void StalledLookups::release()
{
    const std::lock_guard<std::mutex> held (mutex);
    armed = false;
    changed.notify_all();
}
} // namespace vond::test

// Found before the C library's by every caller in the process, curl's resolver thread included.
extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using namespace vond::test;
    if (node != nullptr && StalledLookups::host == node)
    {
        std::unique_lock<std::mutex> held (mutex);
        if (armed)
        {
            asked = true;
            changed.notify_all();
            // A lookup that is never released still returns after 20 seconds.
            changed.wait_for (held, std::chrono::seconds (20), [] { return ! armed; });
        }
        // The host fails with EAI_AGAIN even when nothing is armed, so it never resolves through
        // the system.
        return EAI_AGAIN;
    }
    return systemLookup() (node, service, hints, result);
}
