#pragma once
// Texts an attacker could hand the program as a patch file, a saved state or a settings file
// (shared on a forum, left in the user's folder), generated here, some of them megabytes long:
// deep nesting, comments by the million, tens of thousands of modules, elements and
// attributes, instructions, references and broken UTF-8. Each says whether the XML text guard
// (engine/TextReading.h) admits it; a reader must refuse every other one and repair what an
// admitted one holds, in bounded time and memory. None is larger than 8 MB: each reader's own
// size limit is tested with that reader.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vond::test
{
// A piece repeated.
std::string repeat (const std::string& piece, size_t times);

// The largest count n of a piece, up to `most`, for which text (n) is admitted by the text guard
// (0 when none is): the worst case of its kind that a reader takes, for its writer to write back.
// The text grows with n, and what the guard refuses at n it refuses at every larger n.
int largestAdmitted (const std::function<std::string (int)>& text, int most);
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

// A string the program may meet in a file or folder name or in an answer of the update service,
// as the bytes a JUCE string holds for it: JUCE keeps a name's bytes as they are, and turns each
// \u escape of JSON into a character of its own, a lone surrogate too. JUCE's XML writer turns
// a character that is none into a reference no reader may accept.
struct HostileString
{
    std::string name;
    std::string bytes;   // as a JUCE string holds them
    std::string valid;   // the valid text they stand for: each invalid sequence U+FFFD, a surrogate pair joined
    std::string json;    // a JSON string literal JUCE parses into `bytes`, or "" when there is none
};

std::vector<HostileString> hostileStrings();

// Valid text as the program keeps it for a name: its first text::maxNameLength characters.
std::string keptAsName (const std::string& valid);

// The bytes as a JUCE string holds them, unchecked: what JUCE makes of a file name.
juce::String juceString (const std::string& bytes);

// The file of that name (bytes, "/" between components) in the folder, its path joined byte for
// byte: JUCE's getChildFile decodes a name to look for separators, and takes an overlong "/" for one.
juce::File childFile (const juce::File& folder, const std::string& relativePath);

// Makes the folder, or writes the file, at exactly the bytes of its path (JUCE's File reworks a
// path around bytes that are no UTF-8 before it acts). The folder's parent must exist.
bool makeFolder (const juce::File& folder);
bool writeBytes (const juce::File& file, const std::string& bytes);

// Whether the bytes can name a file or folder with the program's longest extension
// (".vondpatch"): no "/" or NUL, within the file system's 255 bytes, and a path JUCE's File
// keeps as it is (it reads an overlong "/" as a separator).
bool canBeFileName (const std::string& bytes);

// The most memory the process has held at once so far (getrusage), in bytes.
int64_t peakResidentBytes();
} // namespace vond::test
