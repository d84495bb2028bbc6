#pragma once
// A name server that does not answer, for tests of code that must not wait for one: while a
// StalledLookups lives, looking up its host name blocks until release() (or 20 s) and then
// fails as a resolver that gave up does. Every other name is looked up as usual. It replaces
// getaddrinfo for the app tests' whole process (StalledLookups.cpp); curl's resolver thread calls
// it like any other.

#include <string>

namespace vond::test
{
class StalledLookups
{
public:
    StalledLookups();
    ~StalledLookups();   // releases lookups still waiting

    // A name whose lookup stalls.
    static const std::string host;

    // Whether a lookup of host started within the time (ms).
    bool waitUntilAsked (int milliseconds);

    // Lets every lookup of host waiting now, and any later one, fail at once.
    void release();
};
} // namespace vond::test
