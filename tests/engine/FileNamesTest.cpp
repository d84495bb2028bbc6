#include "engine/FileNames.h"
#include "tests/support/HostileTexts.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
juce::File fileAt (const std::string& bytes)
{
    return juce::File (test::juceString (bytes));
}

// Names come from the path's bytes, cut at its last "/" and the name's last dot, wherever bytes
// that are no UTF-8 stand (JUCE's own File misreads the first two rows).
TEST (FileNames, AreCutAtTheSeparatorsInThePathsBytesAndMadeValidText)
{
    const struct
    {
        std::string path, name, withoutExtension, parent;
    } cases[] = {
        { "/p/Caf\xe9/x.vondpatch", "x.vondpatch", "x", "/p/Caf\xe9" },
        { "/p/Patches/Pads/a\xff" "b.wav", "a\xef\xbf\xbd" "b.wav", "a\xef\xbf\xbd" "b", "/p/Patches/Pads" },
        { "/p/Acid\xed\xa0\x80.vondpatch", "Acid\xef\xbf\xbd.vondpatch", "Acid\xef\xbf\xbd", "/p" },
        { "/p/caf\xc3\xa9.tar.gz", "caf\xc3\xa9.tar.gz", "caf\xc3\xa9.tar", "/p" },
        { "/p/.hidden", ".hidden", ".hidden", "/p" },
        { "/p/plain", "plain", "plain", "/p" },
        { "/top.wav", "top.wav", "top", "/" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.path.data(), (int) c.path.size()).toStdString());
        const auto file = fileAt (c.path);
        EXPECT_EQ (std::string (text::fileName (file).toRawUTF8()), c.name);
        EXPECT_EQ (std::string (text::fileNameWithoutExtension (file).toRawUTF8()), c.withoutExtension);
        EXPECT_EQ (std::string (text::parentFolder (file).getFullPathName().toRawUTF8()), c.parent);
    }
}

// JUCE's isAChildOf never returns for the first case: the file's parent comes out as itself.
TEST (FileNames, InsideAFolderByThePathsBytes)
{
    const struct
    {
        std::string file, folder;
        bool inside;
    } cases[] = {
        { "/a/longer/path/Caf\xe9/x.vondpatch", "/b", false },
        { "/a/longer/path/Caf\xe9/x.vondpatch", "/a/longer", true },
        { "/a/Patches/Caf\xe9/x.vondpatch", "/a/Patches", true },
        { "/a/Patches/x", "/a/Patches", true },
        { "/a/PatchesOld/x", "/a/Patches", false },
        { "/a/Patches", "/a/Patches", false },
        { "/a/x", "/", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file + " in " + c.folder);
        EXPECT_EQ (text::isInside (fileAt (c.file), fileAt (c.folder)), c.inside);
    }
}
} // namespace
} // namespace vond
