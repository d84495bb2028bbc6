// A file is replaced only by a complete copy: a write cut short (a full disk, here a file size
// limit) leaves the old content and no temporary file. A file that is a symbolic link is written
// through, by every writer of the program: the link stays, its target gets the new text.

#include "app/FileWriting.h"
#include "app/PatchFile.h"
#include "app/Presets.h"
#include "app/Settings.h"
#include "app/ShellSettings.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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

// A symbolic link at `link` pointing to `target` as written (relative or absolute).
void makeLink (const juce::File& link, const std::string& target)
{
    ASSERT_EQ (::symlink (target.c_str(), link.getFullPathName().toRawUTF8()), 0);
}

bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

std::string linkText (const juce::File& link)
{
    std::string target (PATH_MAX, '\0');
    const auto n = ::readlink (link.getFullPathName().toRawUTF8(), target.data(), target.size());
    return n > 0 ? target.substr (0, (size_t) n) : std::string();
}

// Links as dotfile managers and users make them: into another folder, relative or absolute,
// through a chain, to a file not there yet. Each link stays as it was and the file at its end
// has the new text; where no file can be written, nothing changes.
TEST (FileWriting, LinksAreWrittenThroughAndStayLinks)
{
    test::TempFolder temp;
    ASSERT_TRUE ((temp / "repo/config").createDirectory());
    ASSERT_TRUE ((temp / "home").createDirectory());
    const auto repo = (temp / "repo/config").getFullPathName().toStdString();
    const auto pipe = (temp / "pipe").getFullPathName().toStdString();
    ASSERT_EQ (::mkfifo (pipe.c_str(), 0600), 0);

    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, std::string>> links;   // each link and its target, in the home folder
        const char* end;     // the file written, under the temp folder; nullptr when none may be
    } cases[] = {
        { "absolute", { { "a", repo + "/a" } }, "repo/config/a" },
        { "relative", { { "b", "../repo/config/b" } }, "repo/config/b" },
        { "chain", { { "c", "c2" }, { "c2", repo + "/../../home/c3" }, { "c3", "../repo/config/c" } }, "repo/config/c" },
        { "dangling", { { "d", "../repo/config/new" } }, "repo/config/new" },
        { "into a missing folder", { { "e", "../repo/missing/e" } }, nullptr },
        { "loop", { { "f", "f2" }, { "f2", "f" } }, nullptr },
        { "to a folder", { { "g", repo } }, nullptr },
        { "to a pipe", { { "h", pipe } }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& [link, target] : c.links)
            makeLink ((temp / "home").getChildFile (link), target);
        if (c.end != nullptr && std::string (c.name) != "dangling")
            ASSERT_TRUE ((temp / c.end).replaceWithText ("old"));

        const auto file = (temp / "home").getChildFile (c.links.front().first);
        EXPECT_EQ (files::replaceWith (file, juce::String ("new")), c.end != nullptr);

        for (const auto& [link, target] : c.links)
        {
            EXPECT_TRUE (isLink ((temp / "home").getChildFile (link))) << link;
            EXPECT_EQ (linkText ((temp / "home").getChildFile (link)), target);
        }
        if (c.end != nullptr)
            EXPECT_EQ ((temp / c.end).loadFileAsString(), "new");
    }

    // Nothing left beside the targets but the files written; the pipe is still a pipe.
    EXPECT_EQ ((temp / "repo/config").getNumberOfChildFiles (juce::File::findFiles), 4);
    struct stat info {};
    ASSERT_EQ (::lstat (pipe.c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

// Each writer that replaces a file whole (the shell's settings, the settings file, the
// favourites, a patch file), its file a link into a repository of dotfiles.
TEST (FileWriting, EveryWriterWritesThroughALink)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const test::ScopedHome home;
    test::TempFolder temp;
    ASSERT_TRUE ((temp / "repo").createDirectory());
    ASSERT_TRUE ((home.home.folder.getChildFile (".config")).createDirectory());
    ASSERT_TRUE ((temp / "Patches").createDirectory());

    const struct
    {
        const char* name;
        juce::File file;
        std::function<bool()> write;
        const char* written;   // a piece of the text written
    } writers[] = {
        { "shell settings", shell::settingsOptions().getDefaultFile(), []
          {
              shell::SettingsFile settings;
              settings.setValue ("lastStateFile", "/home/user/Riff");
              return settings.write();
          }, "/home/user/Riff" },
        { "settings", temp / "Settings.xml", []
          {
              settings::set ({ { "skippedVersion", "9.9.9" } });
              return settings::get ("skippedVersion", {}) == "9.9.9";
          }, "9.9.9" },
        { "favourites", temp / "Favorites.xml", [] { return presets::saveFavorites ({ "Bass/Riff" }) == presets::FavouritesSave::saved; }, "Bass/Riff" },
        { "patch file", temp / "Patches/Riff.vondpatch", [&]
          {
              return patch::writeFile (temp / "Patches/Riff.vondpatch", juce::ValueTree ("PATCH"), "Riff", "My Patches");
          }, "name=\"Riff\"" },
    };
    settings::fileForTests = temp / "Settings.xml";
    presets::favoritesFileForTests = temp / "Favorites.xml";

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.name);
        const auto target = (temp / "repo").getChildFile (w.name);
        ASSERT_TRUE (target.replaceWithText ("<OLD/>"));
        makeLink (w.file, target.getFullPathName().toStdString());

        ASSERT_TRUE (w.write());
        EXPECT_TRUE (isLink (w.file));
        EXPECT_EQ (linkText (w.file), target.getFullPathName().toStdString());
        EXPECT_TRUE (target.loadFileAsString().contains (w.written)) << target.loadFileAsString();
    }

    settings::fileForTests = juce::File();
    presets::favoritesFileForTests = juce::File();
}
} // namespace
} // namespace vond
