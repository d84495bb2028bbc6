#include "tests/support/HostileTexts.h"
#include "engine/TextReading.h"

#include <sys/resource.h>

namespace vond::test
{
namespace
{
std::string repeat (const std::string& piece, size_t times)
{
    std::string text;
    text.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Modules of the registered voice types, all wanting the same spot: at most a rack's worth
// can be placed.
std::string modules (int count)
{
    static const char* const types[] = { "noise", "vcf", "vco", "vca" };
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<MODULE id=\"" + std::to_string (i + 1) + "\" type=\"" + types[i % 4] + "\" row=\"0\" hp=\"0\"/>";
    return text;
}

std::string attributes (int count, int firstNumber = 0)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (firstNumber + i) + "=\"\"";
    return text;
}

std::string nested (int levels)
{
    return repeat ("<n>", (size_t) levels) + repeat ("</n>", (size_t) levels);
}

struct Document
{
    std::string open, close;
    int depth = 0;
};

Document around (const std::vector<std::string>& enclosing)
{
    Document d;
    d.open = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    for (const auto& tag : enclosing)
        d.open += "<" + tag + ">";
    for (auto tag = enclosing.rbegin(); tag != enclosing.rend(); ++tag)
        d.close += "</" + tag->substr (0, tag->find (' ')) + ">";
    d.depth = (int) enclosing.size();
    return d;
}
} // namespace

std::vector<HostileText> hostileTexts (const std::vector<std::string>& enclosing)
{
    const auto d = around (enclosing);
    const auto doc = [&d] (const std::string& body) { return d.open + body + d.close; };
    const int free = text::maxXmlElements - d.depth;   // elements left inside the wrapping ones

    return {
        { "a patch within every limit", doc (modules (6)), true },

        // Nesting: JUCE's parser recurses once per level.
        { "100000 nested elements", doc (nested (100000)), false },
        { "nesting one level past the limit", doc (nested (text::maxXmlDepth - d.depth + 1)), false },
        { "nesting at the limit", doc (nested (text::maxXmlDepth - d.depth)), true },

        // Comments: the guard once searched them from the start for every one.
        { "1000000 comments before the root", repeat ("<!---->", 1000000) + doc (""), true },
        { "100000 comments inside", doc (repeat ("<!-- x -->", 100000)), true },

        // Elements: each one costs the parser and the value tree a few hundred bytes.
        { "16000 modules", doc (modules (16000)), true },
        { "elements at the limit", doc (repeat ("<e/>", (size_t) free)), true },
        { "one element past the limit", doc (repeat ("<e/>", (size_t) free + 1)), false },
        { "2000000 empty elements", doc (repeat ("<e/>", 2000000)), false },
        { "CDATA sections past the element limit", doc (repeat ("<![CDATA[]]>", (size_t) free + 1)), false },

        // Attributes: uniquely named ones stall JUCE's string pool.
        { "600000 attributes on one element", doc ("<MODULE" + attributes (600000) + "/>"), false },
        { "attributes at the limit on one element", doc ("<MODULE" + attributes (text::maxXmlAttributesPerElement) + "/>"), true },
        { "one attribute past the limit on one element", doc ("<MODULE" + attributes (text::maxXmlAttributesPerElement + 1) + "/>"), false },
        { "uniquely named attributes past the limit over many elements",
          doc ([] {
              std::string body;
              for (int e = 0; e * 1000 <= text::maxXmlAttributes; ++e)
                  body += "<MODULE" + attributes (1000, e * 1000) + "/>";
              return body;
          }()),
          false },

        // Instructions and references JUCE's parser mishandles.
        { "instruction followed by text inside an element", doc ("<MODULE><?x?>b</MODULE>"), false },
        { "unclosed character reference at the end", d.open + "&#x", false },
        { "unknown entity", doc ("<MODULE type=\"&foo;\"/>"), false },
        // JUCE grows an attribute's value by one exact-size copy per reference: quadratic.
        { "1000000 references in one attribute", doc ("<MODULE name=\"" + repeat ("&amp;", 1000000) + "\"/>"), false },
        { "references between long runs of text in one attribute",
          doc ("<MODULE name=\"" + repeat (std::string (4000, 'x') + "&lt;", 2000) + "\"/>"), false },
        { "references spread over many attributes", doc (repeat ("<MODULE name=\"" + repeat ("a&amp;", 1000) + "\"/>", 400)), false },
        { "a few references in each of many names", doc (repeat ("<MODULE name=\"Tom &amp; Jerry&apos;s\"/>", 20000)), true },
        { "entity a DOCTYPE defines",
          "<!DOCTYPE x [<!ENTITY e \"<MODULE type='vcf'/>\">]>" + doc ("&e;"), false },
        { "NUL byte inside", doc (std::string ("a\0b", 3)), false },

        // Broken UTF-8: JUCE steps over a cut sequence's missing bytes, past the end.
        { "UTF-8 sequence cut short at the end", d.open + "\xf0\x9f\x8e", false },
        { "overlong UTF-8", doc ("\xc0\xaf"), false },
        { "UTF-16 surrogate as UTF-8", doc ("\xed\xa0\x80"), false },
        { "byte 0xFF", doc ("\xff"), false },
    };
}

int64_t peakResidentBytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (int64_t) usage.ru_maxrss * 1024;   // kilobytes on Linux
}
} // namespace vond::test
