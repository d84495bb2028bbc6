#pragma once
// Text from outside the program: patch files and the favourites file are read here, and only
// here, so that each is held to the same limits. A file is read only when it is a regular file
// within a size limit, and its XML is parsed from memory through the patch text guard
// (vond::patch::parseXmlText): the parser never gets a file to resolve external entities
// against, so a DOCTYPE naming /dev/zero reads nothing.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vond::text
{
// The root element of an XML text, or null when the guard refuses it or it does not parse.
// Bytes are read as UTF-8, a leading byte order mark skipped.
std::unique_ptr<juce::XmlElement> parseXml (const char* data, size_t size);
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

// The whole content of a regular file of at most limit bytes, or nothing. Devices, pipes,
// sockets and directories are refused before a byte is read, and the check is made on the
// descriptor that reads the file, so it cannot be swapped in between.
std::optional<juce::MemoryBlock> readFile (const juce::File& file, int64_t limit);

// The root element of an XML file of at most limit bytes, read with readFile and parsed with
// parseXml, or null.
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, int64_t limit);
} // namespace vond::text
