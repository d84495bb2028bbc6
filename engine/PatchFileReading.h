#pragma once
// Reading a ".vondpatch" file back: its "PATCH" root, or why the file holds none. The words a
// musician reads about that problem are the app's (app/PatchFile.h).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace vond::patch
{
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
