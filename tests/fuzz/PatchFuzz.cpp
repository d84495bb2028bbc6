// libFuzzer target: patch files as XML text and processor states. Each input is parsed as the
// program parses such text (engine/TextReading.h) and, when it is admitted, its patch is read
// into a rack with fromValueTree. The rack must keep its invariants, write a patch that reads
// back unchanged, and survive undo and redo of the load (tests/support/RackChecks.h); any
// failure aborts with the reason.
//
// Built only by clang sanitizer builds (-DVONDREL_SANITIZE=...). Run it with the dictionary and
// the seeds for a quick start, e.g. from the build directory, keeping what it finds in a corpus
// directory of your own (inputs of a few hundred kB, as large as the seeds):
//   mkdir -p fuzz-corpus && tests/patch_fuzz -dict=../tests/fuzz/patch.dict -max_len=400000 \
//       fuzz-corpus ../tests/fuzz/corpus -max_total_time=60

#include "engine/TextReading.h"
#include "tests/support/RackChecks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A processor state ("VC2!" first) is read as the processor reads one, and its "PATCH" child
    // loaded; anything else is patch file text. Either way the bytes go through the text guard
    // and nothing else: it must take any bytes at all.
    const bool isState = size >= 4 && std::memcmp (data, "VC2!", 4) == 0;
    const auto xml = isState ? vond::text::parseBinaryXml (data, size, (int64_t) size)
                             : vond::text::parseXml (reinterpret_cast<const char*> (data), size);
    if (xml == nullptr)
        return 0;

    auto patch = juce::ValueTree::fromXml (*xml);
    if (isState)
        patch = patch.getChildWithName ("PATCH");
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
