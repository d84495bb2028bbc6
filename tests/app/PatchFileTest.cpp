// What the user reads about a patch file: its name as one line of bounded length, whatever the
// file system allows in a name.

#include "app/PatchFile.h"
#include "engine/TextReading.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (PatchFileName, IsShownAsOneLineOfBoundedLength)
{
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const juce::String umlauts (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x98\x85.vondpatch"));
    const std::pair<juce::String, juce::String> cases[] = {
        { "Broken.vondpatch", "Broken.vondpatch" },
        { umlauts, umlauts },
        { "Two\nLines\r.vondpatch", "Two" + replacement + "Lines" + replacement + ".vondpatch" },
        { "Bell\x07" "Tab\t.vondpatch", "Bell" + replacement + "Tab" + replacement + ".vondpatch" },
        { juce::String::repeatedString ("x", 80), juce::String::repeatedString ("x", 80) },
        { juce::String::repeatedString ("x", 81), juce::String::repeatedString ("x", 80) + ellipsis },
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ (patch::shownName (juce::File ("/tmp").getChildFile (name)), shown) << name;

    // Bytes that are no UTF-8, in the folder's name too: the name is cut where it begins.
    EXPECT_EQ (patch::shownName (test::childFile (juce::File ("/tmp"), "Caf\xe9/Warm\xe9.vondpatch")),
               "Warm" + replacement + ".vondpatch");
}

// A tree holding a string that is no valid text where nothing made it so (a module's own
// attribute) gives a text the patch reader would refuse: it never replaces the file.
TEST (PatchFile, TextTheReaderWouldRefuseNeverReplacesTheFile)
{
    const test::TempFolder temp;
    const auto file = temp / "Kept.vondpatch";
    ASSERT_TRUE (file.replaceWithText ("<PATCH/>"));

    int refused = 0;
    for (const auto& s : test::hostileStrings())
    {
        SCOPED_TRACE (s.name);
        juce::ValueTree patch ("PATCH");
        patch.appendChild (juce::ValueTree ("MODULE", { { "tableName", test::juceString (s.bytes) } }), nullptr);

        const auto written = patch::fileText (patch, "Name", "Category");
        const bool readable = text::parseXml (written) != nullptr;
        EXPECT_EQ (patch::writeFile (file, patch, "Name", "Category"), readable);
        EXPECT_EQ (file.loadFileAsString() == written, readable);
        EXPECT_NE (text::readXmlFile (file, 1 << 20), nullptr);
        refused += readable ? 0 : 1;
    }
    EXPECT_GT (refused, 0);
}
} // namespace
} // namespace vond
