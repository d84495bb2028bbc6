#include "app/Presets.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (PatchFolder, OverrideIsReturnedAndCreatedWithItsParents)
{
    test::TempFolder temp;
    const auto override = temp / "deep/er/Patches";
    presets::patchFolderForTests = override;

    EXPECT_EQ (presets::patchFolder(), override);
    EXPECT_TRUE (override.isDirectory());

    // Removed behind the program's back: the next call makes it again.
    temp.folder.getChildFile ("deep").deleteRecursively();
    EXPECT_EQ (presets::patchFolder(), override);
    EXPECT_TRUE (override.isDirectory());

    presets::patchFolderForTests = juce::File();
}

TEST (PatchFolder, DefaultIsPatchesUnderTamberlowVondrelInApplicationData)
{
    presets::patchFolderForTests = juce::File();
    const test::ScopedHome standIn;

    const auto folder = presets::patchFolder();
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Tamberlow/Vondrel/Patches");

    EXPECT_EQ (folder, expected);
    EXPECT_TRUE (folder.isAChildOf (standIn.home.folder));
    EXPECT_TRUE (folder.isDirectory());
}

TEST (PatchFolder, FolderThatCannotBeCreatedIsStillReturned)
{
    test::TempFolder temp;
    const auto blocker = temp / "file";
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    presets::patchFolderForTests = blocker.getChildFile ("Patches");

    EXPECT_EQ (presets::patchFolder(), blocker.getChildFile ("Patches"));
    EXPECT_FALSE (presets::patchFolder().isDirectory());

    presets::patchFolderForTests = juce::File();
}
} // namespace
} // namespace vond
