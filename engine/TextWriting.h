#pragma once
// XML text as the program writes it: patch files, processor states, the settings file, the
// favourites file and the standalone shell's settings all go through here, so that whatever
// the program writes, its reader (engine/TextReading.h) admits again.
//
// JUCE 7.0.5's XML writer has no option to keep characters beyond ASCII: it writes each as a
// numeric reference of up to 10 bytes ("&#19968;" for a 3-byte character). JUCE's parser copies
// an attribute's whole value once per reference in it, so a long name in Japanese costs its
// square to read back, and the guard's bound on that work refused the program's own rewrite of a
// name it had just read. Here the text is JUCE's, with every such reference turned back into the
// character's UTF-8 bytes; the references JUCE makes of ASCII characters ("&amp;", "&quot;",
// "&#10;" and the like) stay. The format is otherwise JUCE's: declaration, line ends, indents and
// wrapped attributes as the TextFormat says, readable by any XML reader.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace vond::text
{
// The element as UTF-8 XML text in the given format (JUCE's default: declaration, CR LF, start
// tags wrapped after 60 columns). A string that is no valid text keeps its references, which no
// reader admits: such strings are made valid where they enter the program (validUnicode).
juce::MemoryBlock xmlBytes (const juce::XmlElement& element,
                            const juce::XmlElement::TextFormat& format = juce::XmlElement::TextFormat());
juce::String xmlText (const juce::XmlElement& element,
                      const juce::XmlElement::TextFormat& format = juce::XmlElement::TextFormat());

// The element's text as xmlBytes writes it, when a reader of files of at most limit bytes
// (readXmlFile) would admit it again; nothing otherwise (too long, or refused by the guard).
// Writers check with it before they replace a file: one their reader refuses is never written.
std::optional<juce::MemoryBlock> xmlBytesWithin (const juce::XmlElement& element, int64_t limit,
                                                 const juce::XmlElement::TextFormat& format = juce::XmlElement::TextFormat());

// A processor state in JUCE's binary wrapper (the form AudioProcessor::copyXmlToBinary writes
// and parseBinaryXml reads): "VC2!", the text's length as 32-bit little-endian, the text on one
// line with its declaration, a 0 byte.
void copyXmlToBinary (const juce::XmlElement& element, juce::MemoryBlock& destination);
} // namespace vond::text
