#include "engine/TextWriting.h"
#include "engine/TextReading.h"

#include <cstdint>
#include <cstring>

namespace vond::text
{
namespace
{
// The UTF-8 bytes of a character beyond ASCII into out; their count.
size_t encodeUtf8 (uint32_t c, char* out)
{
    if (c < 0x800)
    {
        out[0] = (char) (0xc0 | (c >> 6));
        out[1] = (char) (0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000)
    {
        out[0] = (char) (0xe0 | (c >> 12));
        out[1] = (char) (0x80 | ((c >> 6) & 0x3f));
        out[2] = (char) (0x80 | (c & 0x3f));
        return 3;
    }
    out[0] = (char) (0xf0 | (c >> 18));
    out[1] = (char) (0x80 | ((c >> 12) & 0x3f));
    out[2] = (char) (0x80 | ((c >> 6) & 0x3f));
    out[3] = (char) (0x80 | (c & 0x3f));
    return 4;
}

// Turns JUCE's decimal references to characters beyond ASCII ("&#233;") into their UTF-8 bytes,
// in place: each is at least as long as the bytes it stands for. JUCE writes "&" itself as
// "&amp;", so every "&#" in its output is a reference it made. Returns the new size.
size_t keepCharactersBeyondAscii (char* text, size_t size)
{
    const char* read = text;
    const char* const end = text + size;
    char* write = text;

    while (read < end)
    {
        const auto* amp = static_cast<const char*> (std::memchr (read, '&', (size_t) (end - read)));
        const auto* stop = amp != nullptr ? amp : end;
        if (write != read)
            std::memmove (write, read, (size_t) (stop - read));
        write += stop - read;
        read = stop;
        if (amp == nullptr)
            break;

        // "&#" digits ";" naming a character beyond ASCII; anything else is copied as it is.
        const char* p = amp + 1;
        uint32_t code = 0;
        int digits = 0;
        if (p < end && *p == '#')
            for (++p; p < end && *p >= '0' && *p <= '9' && digits < 8; ++p, ++digits)
                code = code * 10 + (uint32_t) (*p - '0');

        const bool character = code >= 0x80 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (digits > 0 && p < end && *p == ';' && character)
        {
            write += encodeUtf8 (code, write);
            read = p + 1;
        }
        else
        {
            *write++ = *read++;
        }
    }
    return (size_t) (write - text);
}
} // namespace

juce::MemoryBlock xmlBytes (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format)
{
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        element.writeTo (out, format);
    }
    bytes.setSize (keepCharactersBeyondAscii (static_cast<char*> (bytes.getData()), bytes.getSize()));
    return bytes;
}

juce::String xmlText (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format)
{
    const auto bytes = xmlBytes (element, format);
    const auto* text = static_cast<const char*> (bytes.getData());
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + bytes.getSize()));
}

std::optional<juce::MemoryBlock> xmlBytesWithin (const juce::XmlElement& element, int64_t limit,
                                                 const juce::XmlElement::TextFormat& format)
{
    auto bytes = xmlBytes (element, format);
    if ((int64_t) bytes.getSize() > limit || ! xmlPassesGuard (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return std::nullopt;
    return bytes;
}

void copyXmlToBinary (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    // Written in place after the 8 bytes of the header, as a state may take a few hundred MB.
    {
        juce::MemoryOutputStream out (destination, false);
        out.write ("VC2!\0\0\0\0", 8);
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine());
    }
    auto* bytes = static_cast<uint8_t*> (destination.getData());
    const auto length = keepCharactersBeyondAscii (reinterpret_cast<char*> (bytes) + 8, destination.getSize() - 8);
    destination.setSize (8 + length + 1);
    bytes = static_cast<uint8_t*> (destination.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (uint8_t) ((uint32_t) length >> (8 * i));
    bytes[8 + length] = 0;
}
} // namespace vond::text
