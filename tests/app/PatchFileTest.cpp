#include "app/PatchFile.h"
#include "engine/TextReading.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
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
