#include "engine/TextReading.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vond::text
{
namespace
{
bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == '.' || c == ':';
}

bool isDigitIn (char c, bool hex)
{
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// What the program's XML writer (engine/TextWriting.h) makes of a character in an attribute
// value, as bytes: ASCII letters, digits, the blank and " .,;:-()_+=?!$#@[]/|*%~{}'\\" as they
// are; "&", "\"", "<" and ">" as "&amp;", "&quot;", "&lt;", "&gt;"; every other ASCII character
// (line ends and tabs too) as a decimal reference such as "&#10;"; a character beyond ASCII as its
// UTF-8 bytes (per byte here, each counting 1). An ASCII character longer than one byte is
// written as a reference.
constexpr auto writtenBytes = []
{
    constexpr std::string_view kept = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    std::array<uint8_t, 256> table {};
    for (int c = 0; c < 256; ++c)
    {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c >= 0x80 || letterOrDigit || (c != 0 && kept.find ((char) c) != std::string_view::npos))
            table[(size_t) c] = 1;
        else
            table[(size_t) c] = c == '&' ? 5 : c == '"' ? 6 : c == '<' || c == '>' ? 4 : (uint8_t) (3 + (c >= 100 ? 3 : c >= 10 ? 2 : 1));
    }
    return table;
}();

// Bytes written as they are that end nothing: a run of them is counted at once.
constexpr auto keptAsIs = []
{
    std::array<bool, 256> table {};
    for (size_t c = 0; c < 256; ++c)
        table[c] = writtenBytes[c] == 1 && c != '\'';
    return table;
}();

// The same for a character read as a reference.
int writtenLength (uint32_t code)
{
    return code < 0x80 ? writtenBytes[code] : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

char toLower (char c)
{
    return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

int digitValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// One pass over the text, deciding whether JUCE's parser may read it. Each byte is looked at a
// bounded number of times: terminators are searched for from the current position only, and
// open elements are kept on a fixed stack.
class XmlScanner
{
public:
    XmlScanner (const char* begin, size_t size) : p (begin), end (begin + size) {}

    bool document()
    {
        if (! prolog())
            return false;

        // The root element and everything inside it, one start tag at a time.
        for (;;)
        {
            if (! startTag())
                return false;
            if (depth == 0)
                return true;   // the root closed itself

            const auto next = content();
            if (next != Next::childElement)
                return next == Next::rootClosed;
        }
    }

private:
    struct Name
    {
        const char* start = nullptr;
        size_t length = 0;
        bool operator== (const Name& other) const { return length == other.length && std::memcmp (start, other.start, length) == 0; }
    };

    enum class Next { childElement, rootClosed, refused };

    bool startsWith (const char* s) const
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    void skipSpace()
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    // Moves past the first terminator found from `from` on; false when there is none. Each
    // byte is looked at once (memmem would do, but a sanitizer's memmem checks the whole rest
    // of the text on every call).
    bool skipPast (const char* from, const char* terminator)
    {
        const auto n = std::strlen (terminator);
        for (auto* q = from; (size_t) (end - q) >= n; ++q)
        {
            q = static_cast<const char*> (std::memchr (q, terminator[0], (size_t) (end - q)));
            if (q == nullptr || (size_t) (end - q) < n)
                return false;
            if (std::memcmp (q, terminator, n) == 0)
            {
                p = q + n;
                return true;
            }
        }
        return false;
    }

    // Declaration, instructions, comments and one DOCTYPE before the root. The DOCTYPE is
    // skipped as JUCE skips it, by balancing "<" against ">"; what it defines is never used,
    // since only the five named references pass.
    bool prolog()
    {
        bool doctypeSeen = false;
        for (;;)
        {
            skipSpace();
            if (p == end)
                return false;

            if (startsWith ("<?"))
            {
                if (! skipPast (p + 2, "?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast (p + 4, "-->"))
                    return false;
            }
            else if (startsWith ("<!DOCTYPE") && ! doctypeSeen)
            {
                doctypeSeen = true;
                p += 9;
                for (int open = 1; open > 0; ++p)
                {
                    if (p == end)
                        return false;
                    open += *p == '<' ? 1 : (*p == '>' ? -1 : 0);
                }
            }
            else
            {
                return *p == '<';
            }
        }
    }

    bool name (Name& result)
    {
        result.start = p;
        while (p < end && isNameChar (*p))
            ++p;
        result.length = (size_t) (p - result.start);
        return result.length > 0;
    }

    // At "&": one of the five named references (JUCE matches them ignoring case) or a closed
    // character reference of 1 to 6 hex or 1 to 7 decimal digits naming a character other than
    // NUL; code is the character. JUCE reads past the end of the text on an unclosed one, and
    // re-reads an entity a DOCTYPE defines as markup.
    bool reference (uint32_t& character)
    {
        ++p;
        constexpr std::pair<const char*, char> namedReferences[] = {
            { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
        };
        for (const auto& [named, stands] : namedReferences)
        {
            const auto n = std::strlen (named);
            if ((size_t) (end - p) < n)
                continue;

            size_t matched = 0;
            while (matched < n && toLower (p[matched]) == named[matched])
                ++matched;
            if (matched == n)
            {
                p += n;
                character = (uint32_t) stands;
                return true;
            }
        }

        if (p == end || *p != '#')
            return false;
        ++p;

        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        int digits = 0;
        int64_t code = 0;
        for (; p < end && isDigitIn (*p, hex) && digits < (hex ? 6 : 7); ++p, ++digits)
            code = code * (hex ? 16 : 10) + digitValue (*p);

        if (digits == 0 || p == end || *p != ';')
            return false;
        ++p;
        character = (uint32_t) code;
        return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    // At "<" of a start tag: the name, the attributes, then "/>" or ">" (pushing the element).
    bool startTag()
    {
        if (++elements > maxXmlElements || depth + 1 > maxXmlDepth)
            return false;

        ++p;
        Name tag;
        if (! name (tag))
            return false;

        for (int count = 0;; ++count)
        {
            const auto* beforeSpace = p;
            skipSpace();
            if (p == end)
                return false;

            if (*p == '>')
            {
                ++p;
                open[(size_t) depth++] = tag;
                return true;
            }
            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }

            // An attribute, after at least one blank.
            if (p == beforeSpace || count >= maxXmlAttributesPerElement || ++attributes > maxXmlAttributes)
                return false;

            Name attribute;
            if (! name (attribute))
                return false;
            skipSpace();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return false;

            // The value is counted as it is read and as the writer writes it back: its references
            // times its bytes, each way, the larger of the two.
            const char quote = *p++;
            const char* const value = p;
            int64_t referencesRead = 0, referencesWritten = 0, bytesWritten = 0;
            while (p < end)
            {
                const char* const run = p;
                while (p < end && keptAsIs[(uint8_t) *p])
                    ++p;
                bytesWritten += p - run;
                if (p == end || *p == quote)
                    break;
                if (*p == '<')
                    return false;
                uint32_t character = (uint8_t) *p;
                int written = writtenBytes[character];   // a byte of a longer character counts 1
                if (*p != '&')
                    ++p;
                else if (! reference (character))
                    return false;
                else
                {
                    ++referencesRead;
                    written = writtenLength (character);
                }
                bytesWritten += written;
                referencesWritten += character < 0x80 && written > 1 ? 1 : 0;
            }
            referenceWork += std::max (referencesRead * (int64_t) (p - value), referencesWritten * bytesWritten);
            if (p == end || referenceWork > maxXmlReferenceWork)
                return false;
            ++p;
        }
    }

    // Inside an open element: text, references, comments and CDATA up to the next child's start
    // tag, or through end tags (each naming the element it closes) up to the root's.
    Next content()
    {
        for (;;)
        {
            while (p < end && *p != '<' && *p != '&')
                ++p;
            if (p == end)
                return Next::refused;

            if (uint32_t ignored = 0; *p == '&')
            {
                if (! reference (ignored))
                    return Next::refused;
            }
            else if (startsWith ("</"))
            {
                p += 2;
                Name closing;
                if (! name (closing) || ! (closing == open[(size_t) depth - 1]))
                    return Next::refused;
                skipSpace();
                if (p == end || *p != '>')
                    return Next::refused;
                ++p;
                if (--depth == 0)
                    return Next::rootClosed;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast (p + 4, "-->"))
                    return Next::refused;
            }
            else if (startsWith ("<![CDATA["))
            {
                // JUCE keeps each section as a text element of its own.
                if (++elements > maxXmlElements || ! skipPast (p + 9, "]]>"))
                    return Next::refused;
            }
            else if (p + 1 < end && (p[1] == '?' || p[1] == '!'))
            {
                // An instruction here never lets JUCE's parser return; a declaration does not
                // belong here.
                return Next::refused;
            }
            else
            {
                return Next::childElement;
            }
        }
    }

    const char* p;
    const char* const end;
    std::array<Name, maxXmlDepth> open {};
    int depth = 0;
    int elements = 0;
    int attributes = 0;
    int64_t referenceWork = 0;   // bytes JUCE copies for the references in attribute values, read or written back
};

// One sequence as JUCE's decoder reads it: a lead byte and the continuation bytes it announces
// (one for 0xC0 to 0xDF, two up to 0xEF, three above), as many as follow.
struct Sequence
{
    uint32_t code = 0;       // the value its bits spell
    size_t length = 1;       // bytes it takes
    bool complete = false;   // a lead byte UTF-8 has, with every continuation byte it announces
};

Sequence sequenceAt (const uint8_t* p, const uint8_t* end)
{
    const uint8_t lead = *p;
    if (lead < 0x80)
        return { lead, 1, true };
    if (lead < 0xc0)
        return { lead, 1, false };   // a continuation byte without a lead

    const size_t announced = lead < 0xe0 ? 1 : (lead < 0xf0 ? 2 : 3);
    uint32_t code = lead & (0x3fu >> announced);
    size_t length = 1;
    for (; length <= announced && p + length < end && (p[length] & 0xc0) == 0x80; ++length)
        code = (code << 6) | (p[length] & 0x3fu);
    return { code, length, length == announced + 1 && lead < 0xf8 };
}

// A Unicode scalar value in its shortest form.
bool isCharacter (const Sequence& s)
{
    constexpr uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    return s.complete && s.code >= smallest[s.length] && s.code <= 0x10ffff && (s.code < 0xd800 || s.code > 0xdfff);
}

// A surrogate of the half starting at `first` (0xD800 high, 0xDC00 low), in three bytes.
bool isSurrogate (const Sequence& s, uint32_t first)
{
    return s.complete && s.length == 3 && s.code >= first && s.code < first + 0x400;
}
} // namespace

bool isUtf8 (const char* data, size_t size)
{
    const auto* p = reinterpret_cast<const uint8_t*> (data);
    const auto* const end = p + size;

    while (p < end)
    {
        // Eight ASCII bytes at a time.
        if (end - p >= 8)
        {
            uint64_t word;
            std::memcpy (&word, p, sizeof (word));
            if ((word & 0x8080808080808080ull) == 0)
            {
                p += 8;
                continue;
            }
        }

        const uint8_t lead = *p;
        if (lead < 0x80)
        {
            ++p;
            continue;
        }

        int extra = 0;
        uint32_t code = 0, smallest = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            extra = 1;
            code = lead & 0x1fu;
            smallest = 0x80;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            code = lead & 0x0fu;
            smallest = 0x800;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            code = lead & 0x07u;
            smallest = 0x10000;
        }
        else
        {
            return false;   // a continuation byte without a lead, or a lead no character has
        }

        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3fu);
        }
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        p += extra + 1;
    }
    return true;
}

juce::String validUnicode (const juce::String& text)
{
    // The bytes as they are held: JUCE's own byte count decodes and re-encodes them.
    const auto* data = text.toRawUTF8();
    const auto size = std::strlen (data);
    if (isUtf8 (data, size))
        return text;

    std::string result;
    result.reserve (size + 16);
    const auto* p = reinterpret_cast<const uint8_t*> (data);
    const auto* const end = p + size;
    while (p < end)
    {
        const auto s = sequenceAt (p, end);
        if (isCharacter (s))
        {
            result.append (reinterpret_cast<const char*> (p), s.length);
        }
        else if (const auto low = p + s.length < end ? sequenceAt (p + s.length, end) : Sequence {};
                 isSurrogate (s, 0xd800) && isSurrogate (low, 0xdc00))
        {
            const auto code = 0x10000 + ((s.code - 0xd800) << 10) + (low.code - 0xdc00);
            result += (char) (0xf0 | (code >> 18));
            result += (char) (0x80 | ((code >> 12) & 0x3f));
            result += (char) (0x80 | ((code >> 6) & 0x3f));
            result += (char) (0x80 | (code & 0x3f));
            p += low.length;
        }
        else
        {
            result += "\xef\xbf\xbd";   // U+FFFD
        }
        p += s.length;
    }
    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

juce::String validName (const juce::String& name)
{
    auto valid = validUnicode (name);
    return valid.length() > maxNameLength ? valid.substring (0, maxNameLength) : valid;
}

bool xmlPassesGuard (const char* data, size_t size)
{
    if (data == nullptr || std::memchr (data, 0, size) != nullptr || ! isUtf8 (data, size))
        return false;
    return XmlScanner (data, size).document();
}

namespace
{
// The text parseXml parses, or nothing when it is not admitted.
std::optional<juce::String> admittedText (const char* data, size_t size)
{
    if (data == nullptr)
        return std::nullopt;

    if (const auto* nul = static_cast<const char*> (std::memchr (data, 0, size)))
        size = (size_t) (nul - data);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    if (! xmlPassesGuard (data, size))
        return std::nullopt;

    return juce::String::fromUTF8 (data, (int) size);
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXml (const char* data, size_t size)
{
    const auto text = admittedText (data, size);
    return text ? juce::parseXML (*text) : nullptr;
}

std::unique_ptr<juce::XmlElement> parseXml (juce::MemoryBlock&& data)
{
    const auto text = admittedText (static_cast<const char*> (data.getData()), data.getSize());
    data.reset();
    return text ? juce::parseXML (*text) : nullptr;
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    return parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::optional<juce::MemoryBlock> readFile (const juce::File& file, int64_t limit)
{
    // Non-blocking, so that opening a pipe does not wait for a writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> content;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= limit)
    {
        // Room for one byte beyond the limit, so that a file that grew since fstat is refused.
        juce::MemoryBlock data ((size_t) info.st_size + 1);
        size_t got = 0;
        bool failed = false;
        while (got < data.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (data.getData()) + got, data.getSize() - got);
            if (n > 0)
                got += (size_t) n;
            else if (n == 0)
                break;
            else if (errno != EINTR)
            {
                failed = true;
                break;
            }
        }

        if (! failed && (int64_t) got <= limit && got < data.getSize())
        {
            data.setSize (got);
            content = std::move (data);
        }
    }

    ::close (fd);
    return content;
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, int64_t limit)
{
    auto data = readFile (file, limit);
    if (! data)
        return {};
    return parseXml (std::move (*data));
}

std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t size, int64_t limit)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr || size < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
        return {};

    const uint32_t length = (uint32_t) bytes[4] | (uint32_t) bytes[5] << 8 | (uint32_t) bytes[6] << 16 | (uint32_t) bytes[7] << 24;
    if (length < 1)
        return {};

    const auto textSize = std::min ((size_t) length, size - 8);
    if ((int64_t) textSize > limit)
        return {};
    return parseXml (reinterpret_cast<const char*> (bytes + 8), textSize);
}
} // namespace vond::text
