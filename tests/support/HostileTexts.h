#pragma once
// Texts an attacker could hand the program as a patch file, a saved state or a settings file
// (shared on a forum, left in the user's folder), generated here, some of them megabytes long:
// deep nesting, comments by the million, tens of thousands of modules, elements and
// attributes, instructions, references and broken UTF-8. Each says whether the XML text guard
// (engine/TextReading.h) admits it; a reader must refuse every other one and repair what an
// admitted one holds, in bounded time and memory. None is larger than 8 MB: each reader's own
// size limit is tested with that reader.

#include <cstdint>
#include <string>
#include <vector>

namespace vond::test
{
struct HostileText
{
    std::string name;
    std::string bytes;
    bool admitted = false;
};

// The texts, each a document whose elements sit inside `enclosing`, given outermost first as
// the start tags a reader expects (e.g. { "PATCH rows=\"8\" width=\"200\"" } for a patch file,
// { "VONDREL", "PATCH" } for a state). Modules are of registered types.
std::vector<HostileText> hostileTexts (const std::vector<std::string>& enclosing);

// The most memory the process has held at once so far (getrusage), in bytes.
int64_t peakResidentBytes();
} // namespace vond::test
