// libFuzzer target: patch files as XML text. Each input is parsed as patch file text is
// (patch::parseXmlText) and, when it is XML, read into a rack with fromValueTree. The rack must
// keep its invariants, write a patch that reads back unchanged, and survive undo and redo of
// the load (tests/support/RackChecks.h); any failure aborts with the reason.
//
// Built only by clang sanitizer builds (-DVONDREL_SANITIZE=...). Run it with the dictionary and
// the seed patches for a quick start, e.g. from the build directory, keeping what it finds in
// a corpus directory of your own:
//   mkdir -p fuzz-corpus && tests/patch_fuzz -dict=../tests/fuzz/patch.dict fuzz-corpus \
//       ../tests/fuzz/corpus -max_total_time=60

#include "engine/PatchReading.h"
#include "tests/support/RackChecks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // JUCE reads text up to a terminating zero and expects valid UTF-8.
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    if (! juce::CharPointer_UTF8::isValidString (bytes.c_str(), (int) bytes.size()))
        return 0;

    const auto xml = vond::patch::parseXmlText (juce::String::fromUTF8 (bytes.c_str(), (int) bytes.size()));
    if (xml == nullptr)
        return 0;

    const auto patch = juce::ValueTree::fromXml (*xml);
    if (! patch.isValid())
        return 0;

    vond::Rack rack;
    const auto failure = vond::test::loadAndCheck (rack, patch);
    if (! failure.empty())
    {
        std::fprintf (stderr, "patch check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
