#include "engine/Rack.h"
#include "engine/TextReading.h"
#include "engine/TextWriting.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/RackChecks.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace vond
{
namespace
{
std::unique_ptr<juce::XmlElement> parse (const std::string& bytes)
{
    return text::parseXml (bytes.data(), bytes.size());
}

// The text in the processor state's binary wrapper.
std::string wrapped (const std::string& xml, uint32_t length)
{
    std::string block = "VC2!";
    for (int shift = 0; shift < 32; shift += 8)
        block += (char) ((length >> shift) & 0xff);
    return block + xml + std::string (1, '\0');
}

std::string wrapped (const std::string& xml)
{
    return wrapped (xml, (uint32_t) xml.size());
}

// Memory a reader may take on top of what the process held before, for any text: well below
// what reading the texts cost before the guard (gigabytes) and room for a sanitizer's own.
constexpr int64_t memoryBound = 256 * 1024 * 1024;

// A size limit none of the hostile texts reaches (bytes).
constexpr int64_t readLimit = 64 * 1024 * 1024;

TEST (XmlTextGuard, AdmitsWellFormedTextAndRefusesWhatTheParserMishandles)
{
    struct Case
    {
        const char* text;
        bool admitted;
    };
    const Case cases[] = {
        // The file form, references of every kind the writer or a hand edit may use.
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PATCH name=\"A &amp; B &lt;1&gt; &#x263A;&#233;&AMP;\"/>\r\n", true },
        { "<?xml version=\"1.0\"?><?style sheet?><!-- a comment --><PATCH/>", true },   // instructions before the root are fine
        { "<!DOCTYPE PATCH [<!ELEMENT PATCH ANY>]><PATCH/>", true },
        { "<PATCH a='1' b = \"2\"\r\n c=\"'\"><MODULE/><!-- <?x?> --><![CDATA[<?x?>]]> text &gt; </PATCH >", true },
        { "<a:b-c.d_e/>", true },
        { "<PATCH/>trailing words the parser never reads", true },
        { "<a><?x?>b</a>", false },                   // the parser would never return
        { "<\ti>\r\r<?<?>\r a</i>", false },          // a gap after "<" still opens an element
        { "<a>&#x", false },                          // it would read past the end
        { "<a>&#x4", false },
        { "<6>&<p>&#x;", false },                     // an unknown entity is read again as XML
        { "<a b=\"&c;\"/>", false },                  // entities only a document type could define
        { "<a>& b</a>", false },
        { "<a>&#0;</a>", false },
        { "<a>&#xD800;</a>", false },
        { "<a>&#x110000;</a>", false },
        { "<a>&#x0000041;</a>", false },              // more digits than any character needs
        { "<a>&amp</a>", false },
        { "<a b=\"1\"c=\"2\"/>", false },            // attributes run together
        { "<a b=1/>", false },
        { "<a b=\"<\"/>", false },
        { "<a b=\"1/>", false },
        { "<a></b>", false },
        { "<a><b></a></b>", false },
        { "<a>", false },
        { "<a><!-- open </a>", false },
        { "<a><![CDATA[ open </a>", false },
        { "<a><!DOCTYPE x></a>", false },
        { "<!DOCTYPE a><!DOCTYPE b><a/>", false },
        { "<!DOCTYPE a [<x>]<a/>", false },          // its brackets never balance
        { "<?xml version=\"1.0\"<a/>", false },
        { "<!-- open <a/>", false },
        { "<a\xc3\xa9/>", false },                   // names are ASCII
        { "text <a/>", false },
        { " ", false },
        { "", false },
        { "not XML", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (text::xmlPassesGuard (c.text, std::strlen (c.text)), c.admitted);
        EXPECT_EQ (parse (c.text) != nullptr, c.admitted);
    }

    const auto xml = parse (cases[0].text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PATCH");
    EXPECT_EQ (xml->getStringAttribute ("name"), juce::String::fromUTF8 ("A & B <1> \xe2\x98\xba\xc3\xa9&"));
}

TEST (XmlTextGuard, TextEndsAtItsFirstNulAndMayStartWithAByteOrderMark)
{
    EXPECT_NE (parse (std::string ("<a/>\0<b", 7)), nullptr);
    EXPECT_EQ (parse (std::string ("<a>\0</a>", 8)), nullptr);
    EXPECT_FALSE (text::xmlPassesGuard ("<a/>\0", 5));   // the guard itself is given exact text

    const auto xml = parse ("\xef\xbb\xbf<PATCH/>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PATCH");
}

TEST (XmlTextGuard, Utf8FollowsTheStandard)
{
    const struct
    {
        std::string bytes;
        bool valid;
    } cases[] = {
        { "plain ASCII, longer than eight bytes", true },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9 \xf4\x8f\xbf\xbf", true },   // 2, 3 and 4 bytes; U+10FFFF
        { "\xc3", false },                     // cut short
        { "abcdefgh\xe2\x82", false },
        { "\xf0\x9f\x8e", false },
        { "\x80", false },                     // continuation without a lead
        { "\xc0\xaf", false },                 // overlong "/"
        { "\xe0\x80\xaf", false },
        { "\xf0\x80\x80\xaf", false },
        { "\xed\xa0\x80", false },             // a UTF-16 surrogate
        { "\xf4\x90\x80\x80", false },         // above U+10FFFF
        { "\xf8\x88\x80\x80\x80", false },     // five-byte forms do not exist
        { "\xff", false },
        { "\xc3(", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()).toStdString());
        EXPECT_EQ (text::isUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
    }
}

// The bytes a JUCE string holds (its own byte count decodes them).
std::string bytesOf (const juce::String& s)
{
    return s.toRawUTF8();
}

TEST (ValidText, InvalidSequencesBecomeReplacementCharactersAndSurrogatePairsJoin)
{
    for (const auto& s : test::hostileStrings())
    {
        SCOPED_TRACE (s.name);
        const auto valid = text::validUnicode (test::juceString (s.bytes));
        EXPECT_EQ (bytesOf (valid), s.valid);
        EXPECT_TRUE (text::isUtf8 (valid.toRawUTF8(), bytesOf (valid).size()));
    }
}

// What JUCE's XML writer makes of any valid text, in an attribute as every writer of the
// program keeps its strings, the reader admits and reads back unchanged.
TEST (ValidText, ReadsBackFromWhatTheXmlWriterMakesOfIt)
{
    for (const auto& s : test::hostileStrings())
    {
        SCOPED_TRACE (s.name);
        juce::XmlElement element ("E");
        element.setAttribute ("a", text::validUnicode (test::juceString (s.bytes)));
        element.setAttribute ("b", "after");

        const auto read = text::parseXml (element.toString());
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (bytesOf (read->getStringAttribute ("a")), s.valid);
        EXPECT_EQ (read->getStringAttribute ("b"), "after");
    }
}

// Whatever the guard admits, the program's writer writes back as text the guard admits, with the
// same content, in the patch file's form and in a state's single line. Each worst case is taken
// at the largest size the guard admits (up to 1 MB of text). A patch
// whose table name held 4,300 characters beyond ASCII was admitted, then JUCE's writer made a
// reference of each, and the guard refused the program's own rewrite: "Save patch" failed and
// the saved state was refused at the next start.
TEST (XmlTextGuard, WhatItAdmitsIsWrittenBackAsTextItAdmits)
{
    const struct
    {
        const char* name;
        std::string piece;   // repeated in an attribute value quoted with '
    } values[] = {
        { "3-byte characters", "\xe4\xb8\x80" },
        { "4-byte characters", "\xf0\x9f\x8e\xb9" },
        { "references to characters beyond ASCII", "&#x4E00;" },
        { "quotes, written as references", "\"" },
        { "references to markup", "&amp;&lt;&gt;&quot;&apos;" },
        { "tabs and line ends", "\t\r\n" },
        { "characters beyond ASCII and quotes", "\xc3\xa9\"" },
    };

    const auto check = [] (const std::string& text, const std::function<void (const juce::XmlElement&)>& same)
    {
        const auto read = parse (text);
        ASSERT_NE (read, nullptr);
        for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
        {
            const auto written = text::xmlBytes (*read, format);
            const auto again = text::parseXml (static_cast<const char*> (written.getData()), written.getSize());
            ASSERT_NE (again, nullptr) << written.getSize() << " bytes written";
            same (*again);
            EXPECT_EQ (text::xmlText (*again, format).toStdString(), written.toString().toStdString()) << "written as it was read";
        }
    };

    constexpr int mostBytes = 1024 * 1024;
    for (const auto& v : values)
    {
        SCOPED_TRACE (v.name);
        const auto text = [&] (int n)
        {
            std::string t = "<PATCH name='";
            for (int i = 0; i < n; ++i)
                t += v.piece;
            return t + "' b=\"1\"/>";
        };
        const int most = mostBytes / (int) v.piece.size();
        const int n = test::largestAdmitted (text, most);
        ASSERT_GT (n, 1000);
        if (n < most)
            EXPECT_FALSE (text::xmlPassesGuard (text (n + 1).data(), text (n + 1).size()));

        const auto read = parse (text (n));
        ASSERT_NE (read, nullptr);
        const auto name = read->getStringAttribute ("name");
        check (text (n), [&] (const juce::XmlElement& e)
        {
            EXPECT_EQ (e.getStringAttribute ("name"), name);
            EXPECT_EQ (e.getStringAttribute ("b"), "1");
        });
    }

    // The shapes at their limits: the deepest nesting, the most elements, the most attributes on
    // one element and in all, each attribute's value a reference of markup.
    const auto nested = [] (int depth)
    {
        std::string t;
        for (int i = 0; i < depth; ++i)
            t += "<E a=\"&lt;" + std::to_string (i) + "\">";
        for (int i = 0; i < depth; ++i)
            t += "</E>";
        return t;
    };
    const auto elements = [] (int count)
    {
        std::string t = "<E>";
        for (int i = 1; i < count; ++i)
            t += "<F a=\"&amp;\"/>";
        return t + "</E>";
    };
    const auto attributes = [] (int perElement, int count)
    {
        std::string t = "<E>";
        for (int i = 0; i < count; i += perElement)
        {
            t += "<F";
            for (int j = 0; j < perElement; ++j)
                t += " a" + std::to_string (j) + "=\"&quot;\"";
            t += "/>";
        }
        return t + "</E>";
    };
    const struct
    {
        const char* name;
        std::string atLimit, pastLimit;
    } shapes[] = {
        { "deepest", nested (text::maxXmlDepth), nested (text::maxXmlDepth + 1) },
        { "most elements", elements (text::maxXmlElements), elements (text::maxXmlElements + 1) },
        { "most attributes on one element", attributes (text::maxXmlAttributesPerElement, text::maxXmlAttributesPerElement),
          attributes (text::maxXmlAttributesPerElement + 1, text::maxXmlAttributesPerElement + 1) },
        { "most attributes", attributes (64, text::maxXmlAttributes), attributes (64, text::maxXmlAttributes + 64) },
    };
    for (const auto& s : shapes)
    {
        SCOPED_TRACE (s.name);
        EXPECT_EQ (parse (s.pastLimit), nullptr);
        const auto read = parse (s.atLimit);
        ASSERT_NE (read, nullptr);
        const auto original = read->toString();
        check (s.atLimit, [&] (const juce::XmlElement& e) { EXPECT_EQ (e.toString(), original); });
    }
}

// Each hostile text as a patch file and inside a saved state: refused, or read into a rack that
// holds no more modules than fit, keeps its invariants and never took more than a bounded
// amount of memory on the way.
TEST (XmlTextGuard, HostileTextsAreRefusedOrLoadIntoARackWithinBoundedMemory)
{
    test::TempFolder temp;
    const auto file = temp / "hostile.vondpatch";
    const auto patchTag = std::string ("PATCH rows=\"8\" width=\"200\"");

    for (const bool asState : { false, true })
    {
        const auto texts = test::hostileTexts (asState ? std::vector<std::string> { "VONDREL", patchTag }
                                                       : std::vector<std::string> { patchTag });
        for (const auto& t : texts)
        {
            SCOPED_TRACE ((asState ? "state: " : "patch file: ") + t.name);
            const auto memoryBefore = test::peakResidentBytes();

            std::unique_ptr<juce::XmlElement> xml;
            if (asState)
            {
                const auto block = wrapped (t.bytes);
                xml = text::parseBinaryXml (block.data(), block.size(), readLimit);
            }
            else
            {
                ASSERT_TRUE (file.replaceWithData (t.bytes.data(), t.bytes.size()));
                xml = text::readXmlFile (file, readLimit);
                EXPECT_EQ (parse (t.bytes) != nullptr, xml != nullptr);
            }
            ASSERT_EQ (xml != nullptr, t.admitted);

            if (xml != nullptr)
            {
                auto patch = juce::ValueTree::fromXml (*xml);
                if (asState)
                    patch = patch.getChildWithName ("PATCH");
                Rack rack;
                rack.fromValueTree (patch);
                EXPECT_EQ (test::brokenInvariant (rack), "");
                EXPECT_LE (rack.placements.size(), test::capacity (rack));
            }

            EXPECT_LT (test::peakResidentBytes() - memoryBefore, memoryBound);
        }
    }
}

TEST (XmlTextGuard, AHostileLoadMakesNoMoreModulesThanTheRackHolds)
{
    // Ten thousand modules wanting the same spot: the rack (2 rows x 20 HP) has room for two
    // VCFs. Each one made would cost its oversamplers' memory.
    juce::ValueTree patch ("PATCH");
    patch.setProperty ("rows", 2, nullptr);
    patch.setProperty ("width", 20, nullptr);
    for (int i = 0; i < 10000; ++i)
        patch.appendChild (juce::ValueTree ("MODULE", { { "id", i + 1 }, { "type", "vcf" }, { "row", 5 }, { "hp", 0 } }), nullptr);

    const auto memoryBefore = test::peakResidentBytes();
    Rack rack;
    rack.fromValueTree (patch);

    ASSERT_EQ (rack.placements.size(), 4u);   // 2 rows of two 10 HP filters
    EXPECT_EQ (rack.placements[0].module->id, 1);
    EXPECT_EQ (rack.placements[3].module->id, 4);
    EXPECT_EQ (rack.lastId, 10000);           // ids are still given out to every module read
    EXPECT_LT (test::peakResidentBytes() - memoryBefore, 64 * 1024 * 1024);
}

TEST (TextFiles, OnlyRegularFilesWithinTheLimitAreRead)
{
    test::TempFolder temp;
    const auto fifo = temp / "pipe";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto atLimit = temp / "at-limit";
    ASSERT_TRUE (atLimit.replaceWithText (juce::String::repeatedString ("x", 100)));
    const auto pastLimit = temp / "past-limit";
    ASSERT_TRUE (pastLimit.replaceWithText (juce::String::repeatedString ("x", 101)));
    const auto linkToZero = temp / "zero";
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZero, true));

    const struct
    {
        juce::File file;
        bool read;
    } cases[] = {
        { atLimit, true },
        { pastLimit, false },
        { temp / "missing", false },
        { temp.folder, false },
        { fifo, false },
        { juce::File ("/dev/zero"), false },
        { linkToZero, false },
        { juce::File ("/dev/null"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName().toStdString());
        const auto content = text::readFile (c.file, 100);
        EXPECT_EQ (content.has_value(), c.read);
        if (content)
            EXPECT_EQ (content->toString(), juce::String::repeatedString ("x", 100));
    }
}

TEST (TextFiles, BinaryStatesNeedTheMagicAndALengthAndAreReadNoFurtherThanTheirBlock)
{
    const std::string xml = "<VONDREL a=\"1\"/>";
    const auto size = (int64_t) xml.size();
    const struct
    {
        const char* name;
        std::string block;
        int64_t limit;
        bool parsed;
    } cases[] = {
        { "as written", wrapped (xml), size, true },
        { "length past the block", wrapped (xml, 1u << 31), size + 1, true },   // up to the closing NUL
        { "length counting the closing NUL", wrapped (xml, (uint32_t) xml.size() + 1), size + 1, true },
        { "length of 0", wrapped (xml, 0), size, false },
        { "length cutting the text", wrapped (xml, (uint32_t) xml.size() - 2), size, false },
        { "text past the limit", wrapped (xml), size - 1, false },
        { "other magic", "VC3!" + wrapped (xml).substr (4), size, false },
        { "eight bytes", wrapped ("", 0).substr (0, 8), size, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto root = text::parseBinaryXml (c.block.data(), c.block.size(), c.limit);
        ASSERT_EQ (root != nullptr, c.parsed);
        if (root != nullptr)
            EXPECT_EQ (root->getStringAttribute ("a"), "1");
    }
    EXPECT_EQ (text::parseBinaryXml (nullptr, 100, 100), nullptr);
}
} // namespace
} // namespace vond
