/*
 * Builds hostile XML texts and strings for the reader tests, and file helpers that put raw bytes
 * on disk. hostileTexts() wraps each generated body in the start tags from around(). It sizes its
 * limit cases from the text guard's limits, less what those tags already use. largestAdmitted()
 * probes the guard directly, first by doubling and then by bisection. The file helpers call POSIX
 * functions on the path's raw bytes instead of acting through JUCE's File.
 */
#include "tests/support/HostileTexts.h"
#include "engine/TextReading.h"

#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

namespace vond::test
{
std::string repeat (const std::string& piece, size_t times)
{
    std::string text;
    text.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

int largestAdmitted (const std::function<std::string (int)>& text, int most)
{
    // Each probe builds the whole text for n before asking the guard, so one probe costs as much
    // as the text is long.
    const auto admitted = [&] (int n) { const auto t = text (n); return text::xmlPassesGuard (t.data(), t.size()); };
    // yes is the largest count known to pass, and no is the next count to try or one known to
    // fail. Because yes starts at 0, a guard that refuses n = 1 gives 0.
    int yes = 0, no = 1;
    // Doubles while the guard admits. If it admits counts up to 5, then 1, 2 and 4 pass and 8
    // fails, leaving yes 4 and no 8.
    while (no <= most && admitted (no))
        yes = no, no *= 2;
    // Capping no at most + 1 keeps the bisection within most when every doubled count up to most
    // has passed.
    no = std::min (no, most + 1);
    // Bisects until the two counts are adjacent, which relies on refusal being monotonic in n. In
    // the example, 6 fails and then 5 passes, giving 5.
    while (no - yes > 1)
    {
        const int middle = (yes + no) / 2;
        (admitted (middle) ? yes : no) = middle;
    }
    return yes;
}

namespace
{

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
    // Names run a<firstNumber>, a<firstNumber+1> and so on, so calls with start numbers spaced by
    // count give names unique across elements.
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (firstNumber + i) + "=\"\"";
    return text;
}

std::string nested (int levels)
{
    // All the start tags come first, so the depth reached equals levels.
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
    // The enclosing elements count against both the element limit and the depth limit, so each
    // limit case subtracts them. With two enclosing tags, nesting maxXmlDepth - 2 levels sits
    // exactly at the limit.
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
              // Adds elements of 1000 uniquely numbered attributes until the total exceeds
              // maxXmlAttributes. With a limit of 2500, e runs 0, 1 and 2, giving 3000 attributes.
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

        // The writer makes a reference of a quote: read as it stands, this name would be written
        // back past the reference limit, and never be read again. Characters beyond ASCII are
        // written back as they are read.
        { "a long name of quotes", doc ("<MODULE name='" + repeat ("\"", 7000) + "'/>"), false },
        { "a name of 2000 quotes", doc ("<MODULE name='" + repeat ("\"", 2000) + "'/>"), true },
        { "a long name beyond ASCII", doc ("<MODULE name=\"" + repeat ("\xc3\xa9", 5000) + "\"/>"), true },

        // Broken UTF-8: JUCE steps over a cut sequence's missing bytes, past the end.
        { "UTF-8 sequence cut short at the end", d.open + "\xf0\x9f\x8e", false },
        { "overlong UTF-8", doc ("\xc0\xaf"), false },
        { "UTF-16 surrogate as UTF-8", doc ("\xed\xa0\x80"), false },
        { "byte 0xFF", doc ("\xff"), false },
    };
}

std::vector<HostileString> hostileStrings()
{
    const std::string replacement = "\xef\xbf\xbd";   // U+FFFD
    const auto longName = repeat ("x\xed\xa0\x80\xff", 40);                       // 200 bytes
    // Only the three bytes after the run of x are expected to become one replacement character.
    // The markup, the control byte and the quote are expected as they are.
    const auto veryLong = repeat ("x", 100000) + "\xed\xa0\x80<&\x01\"" + repeat ("y", 100000);

    return {
        { "text beyond ASCII", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9 \xef\xbf\xbd \xf4\x8f\xbf\xbf",
          "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9 \xef\xbf\xbd \xf4\x8f\xbf\xbf",
          "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9 \xef\xbf\xbd \xf4\x8f\xbf\xbf\"" },

        // What JUCE makes of JSON's \u escapes: one character per escape.
        { "lone high surrogate", "pad\xed\xa0\x80", "pad" + replacement, R"("pad\ud800")" },
        { "lone low surrogate", "\xed\xb0\x80" "b", replacement + "b", R"("\udc00b")" },
        { "surrogates the wrong way round", "\xed\xb0\x80\xed\xa0\x80", replacement + replacement, R"("\udc00\ud800")" },
        { "surrogate pair", "\xed\xa0\xbd\xed\xb8\x80", "\xf0\x9f\x98\x80", R"("\ud83d\ude00")" },

        // Bytes of file names that are no UTF-8.
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", replacement, "" },
        { "five-byte form", "\xf8\x88\x80\x80\x80", replacement + replacement, "" },
        { "byte 0xFF", "a\xff" "b", "a" + replacement + "b", "" },
        { "stray continuation byte", "a\x80" "b", "a" + replacement + "b", "" },
        { "sequence cut short", "a\xe2\x82" "b", "a" + replacement + "b", "" },
        { "sequence cut short at the end", "ab\xf0\x9f\x8e", "ab" + replacement, "" },
        { "overlong form", "\xc0\xaf" "x", replacement + "x", "" },

        // Valid, but written as references XML 1.0 has no character for.
        { "control characters", "\x01\x08\x0b\x0c\x1f\x7f", "\x01\x08\x0b\x0c\x1f\x7f", R"("\u0001\b\u000b\f\u001f\u007f")" },
        { "tab, line feed and carriage return", "a\tb\nc\rd\r\n", "a\tb\nc\rd\r\n", R"("a\tb\nc\rd\r\n")" },
        { "NUL, which ends a JUCE string", std::string ("a\0b", 3), "a", "" },
        { "quotes and markup", R"("'<>&;]]><!--&amp;&#55296;&#0;)", R"("'<>&;]]><!--&amp;&#55296;&#0;)",
          R"("\"'<>&;]]><!--&amp;&#55296;&#0;")" },

        { "long", longName, repeat ("x" + replacement + replacement, 40), "" },
        { "very long", veryLong, repeat ("x", 100000) + replacement + "<&\x01\"" + repeat ("y", 100000), "" },
    };
}

std::string keptAsName (const std::string& valid)
{
    // Decodes the bytes as UTF-8 and cuts at maxNameLength characters, not bytes, so a multibyte
    // character is never split.
    return juce::String::fromUTF8 (valid.data(), (int) valid.size()).substring (0, text::maxNameLength).toStdString();
}

juce::String juceString (const std::string& bytes)
{
    // Built from a start and an end pointer, so the length comes from size and not from a
    // terminator.
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

juce::File childFile (const juce::File& folder, const std::string& relativePath)
{
    // Joins the parts with a plain "/" by string concatenation, so the relative path's bytes reach
    // the result without being searched for separators.
    return juce::File (folder.getFullPathName() + "/" + juceString (relativePath));
}

bool makeFolder (const juce::File& folder)
{
    // A folder that already exists counts as made. Mode 0755 lets the owner write and everyone
    // read and enter.
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0755) == 0 || errno == EEXIST;
}

bool writeBytes (const juce::File& file, const std::string& bytes)
{
    auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        return false;
    // A short write still closes the file. The result is true only if every byte was written and
    // the close succeeded, since buffered data can fail to reach the disk at close.
    const bool written = std::fwrite (bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose (out) == 0 && written;
}

bool canBeFileName (const std::string& bytes)
{
    // The leading "/" makes an absolute path to compare with what File keeps. The 10 bytes leave
    // room for the ".vondpatch" extension within 255.
    const auto path = "/" + bytes;
    // find_first_of takes a two-character std::string so that NUL is searched for too; a plain C
    // literal would end before it.
    return ! bytes.empty() && bytes.find_first_of (std::string ("/\0", 2)) == std::string::npos && bytes.size() + 10 <= 255
        && std::string (juce::File (juceString (path)).getFullPathName().toRawUTF8()) == path;
}

int64_t peakResidentBytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (int64_t) usage.ru_maxrss * 1024;   // kilobytes on Linux
}
} // namespace vond::test
