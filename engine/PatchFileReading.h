#pragma once
// Reading a ".vondpatch" file back: its "PATCH" root, or why the file holds none. The words a
// musician reads about that problem are the app's (app/PatchFile.h).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace vond::patch
{
// Patch files larger than this are not read (bytes); neither are larger states. It covers
// every patch the program writes: the largest is a full rack (8 rows x 200 HP) of 128
// WAVETABLEs, each keeping a 256-frame table as about 1.4 MB of text, some 180 MB in all.
constexpr int64_t maxFileBytes = 256 * 1024 * 1024;

// Why a patch file did not open.
enum class Problem
{
    none,
    missing,      // no file at that path (any more)
    notAFile,     // a folder, a device, a pipe or a socket
    tooLarge,     // beyond the size limit
    unreadable,   // no permission, or a read error
    empty,
    notXml,       // not UTF-8 XML that the text guard admits
    notAPatch     // XML whose root element is not "PATCH"
};

// The root element "PATCH" (in any case) of a regular file of at most limit bytes, parsed
// through the text guard (engine/TextReading.h); null otherwise, with problem saying why.
std::unique_ptr<juce::XmlElement> readRoot (const juce::File& file, int64_t limit, Problem& problem);
} // namespace vond::patch
