// A file is replaced only by a complete copy: a write cut short (a full disk, here a file size
// limit) leaves the old content and no temporary file.

#include "app/FileWriting.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (FileWriting, ShortWriteLeavesTheOldContent)
{
    test::TempFolder temp;
    const auto file = temp / "Riff.vondpatch";
    ASSERT_TRUE (file.replaceWithText ("old"));
    const auto text = juce::String::repeatedString ("0123456789", 100);

    {
        const test::FileSizeLimit limit (64);
        EXPECT_FALSE (files::replaceWith (file, text));
        EXPECT_FALSE (files::replaceWith (temp / "New.vondpatch", text));
    }
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_FALSE ((temp / "New.vondpatch").exists());
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left";

    EXPECT_TRUE (files::replaceWith (file, text));
    EXPECT_EQ (file.loadFileAsString(), text);
    EXPECT_TRUE (files::replaceWith (temp / "Empty", nullptr, 0));
    EXPECT_EQ ((temp / "Empty").getSize(), 0);
}

TEST (FileWriting, FolderIsNotReplaced)
{
    test::TempFolder temp;
    ASSERT_TRUE ((temp / "Folder/inside").create());
    EXPECT_FALSE (files::replaceWith (temp / "Folder", juce::String ("text")));
    EXPECT_TRUE ((temp / "Folder/inside").existsAsFile());
}
} // namespace
} // namespace vond
