// What the user reads about a patch file: its name as one line of bounded length, whatever the
// file system allows in a name.

#include "app/PatchFile.h"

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
}
} // namespace
} // namespace vond
