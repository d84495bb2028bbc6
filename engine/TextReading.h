#pragma once
// Text from outside the program: patch files, processor states, the settings file and the
// favourites file are all read here, and only here, so that each is held to the same limits.
//
// JUCE 7.0.5's XML parser trusts its input: it never returns on an instruction followed by text
// inside an element, reads past the end of the text on an unclosed character reference, an
// unknown entity or a broken UTF-8 tail, recurses once per nesting level (a deep enough text
// overflows the stack), and keeps every attribute and element it meets (a few megabytes of
// tiny elements or uniquely named attributes cost hundreds of megabytes or seconds). So every
// XML text first passes a guard: one linear scan that admits only well-formed XML of the shape
// the program writes, within fixed limits, and refuses everything else as not XML.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vond::text
{
// What an XML text may hold. A full rack (8 rows x 200 HP of the narrowest module) written as
// a patch needs 3 levels in a processor state, fewer than 100 attributes on its busiest element
// and some thousands of elements and attributes in all; the limits leave room beyond that.
constexpr int maxXmlDepth = 16;                   // nested elements, the root counting 1
constexpr int maxXmlAttributesPerElement = 1024;
constexpr int maxXmlElements = 32768;             // elements and CDATA sections
constexpr int maxXmlAttributes = 65536;           // in the whole text
// JUCE's parser grows an attribute's value by one exact-size copy per reference in it, so a
// value costs about its references times its length (bytes copied); summed over the text. The
// program writes back what it reads, through its own writer (engine/TextWriting.h), which keeps
// characters beyond ASCII as UTF-8 and makes references only of some ASCII characters: each
// value is counted both as read and as that writer writes it back, the larger of the two. The
// count of the text written back is never larger than that of the text read, so whatever is read
// can be written and read again. The program's own long values (table data) hold no reference.
constexpr int64_t maxXmlReferenceWork = 1 << 28;

// Whether the bytes are UTF-8 as the standard defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
bool isUtf8 (const char* data, size_t size);

// The text as valid Unicode, for strings that reach the program through JUCE unchecked: a file
// or folder name (JUCE keeps its bytes as they are) or a JSON string (JUCE turns each \u escape
// into a character of its own, so a pair of surrogates arrives as two). A high surrogate
// directly followed by a low one becomes the character the pair encodes; every other sequence
// that encodes no character becomes one U+FFFD: a stray continuation byte, or a lead byte with
// the continuation bytes it announces (as many as follow; up to three, as JUCE's decoder reads
// them) when they are cut short, an overlong form, a lone surrogate or beyond U+10FFFF. Valid
// text comes back as it is. JUCE's XML writer turns such a character into a reference that no
// reader may accept, so every string from outside passes here before anything keeps it. (A JUCE
// string ends at its first NUL: none can hold one.)
juce::String validUnicode (const juce::String& text);

// Names the program keeps from outside (a patch's name and category, a wavetable's name) are at
// most this long (characters): a name taken from a file name (at most 255 bytes) is never cut,
// and a saved state or patch holding every name the program keeps stays within the limits of
// its reader, however long the names were in the text they came from.
constexpr int maxNameLength = 255;

// The name as valid text (validUnicode), cut after maxNameLength characters.
juce::String validName (const juce::String& name);

// The guard: whether JUCE's parser may be given this UTF-8 text. It admits an optional prolog
// (declaration, instructions, comments, one DOCTYPE) and one root element of well-formed
// markup: names of ASCII letters, digits and "_-.:", quoted attribute values without "<", the
// five named references and numeric references of a character other than NUL, comments and
// CDATA sections; no instruction after the prolog. Nesting, attributes, elements and the
// references in each attribute value stay within the limits above. Whatever follows the root
// element is not read, by it or by JUCE.
bool xmlPassesGuard (const char* data, size_t size);

// The root element of an XML text, or null when the text is not admitted: not UTF-8 or
// refused by the guard. The text ends at its first NUL byte, as a JUCE string would; a leading
// UTF-8 byte order mark is skipped. Each reader below caps the size of what it reads.
std::unique_ptr<juce::XmlElement> parseXml (const char* data, size_t size);
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

// The same for a file's bytes that are needed no more: they are let go once copied into the
// text the parser reads, so a large file is held twice while it is parsed, not three times.
std::unique_ptr<juce::XmlElement> parseXml (juce::MemoryBlock&& data);

// The whole content of a regular file of at most limit bytes, or nothing. Devices, pipes,
// sockets and directories are refused before a byte is read, and the check is made on the
// descriptor that reads the file, so it cannot be swapped in between.
std::optional<juce::MemoryBlock> readFile (const juce::File& file, int64_t limit);

// The root element of an XML file of at most limit bytes, read with readFile and parsed with
// parseXml, or null.
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, int64_t limit);

// The root element of XML text in JUCE's binary wrapper (a processor state): the magic "VC2!",
// the text length as 32-bit little-endian (at least 1; no more text is read than the block
// holds), the text, a 0 byte. Null when the block is not such a wrapper, its text is longer
// than limit bytes or not admitted by parseXml.
std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t size, int64_t limit);
} // namespace vond::text
