#include "app/FileWriting.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vond::files
{
namespace
{
// The folder part of a path ("/" for a file at the root) and its last component, by bytes.
std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}
} // namespace

std::optional<juce::File> linkTarget (const juce::File& file)
{
    // As the kernel follows them, up to its own limit of links in one lookup.
    constexpr int maxLinks = 40;
    std::string path = file.getFullPathName().toStdString();

    for (int followed = 0;; ++followed)
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0)
        {
            if (errno != ENOENT)
                return std::nullopt;
            break;   // nothing there (yet): this is the file to write
        }
        if (! S_ISLNK (info.st_mode))
            break;
        if (followed == maxLinks)
            return std::nullopt;   // a loop, or a chain longer than any lookup follows

        std::string target (PATH_MAX, '\0');
        const auto n = ::readlink (path.c_str(), target.data(), target.size());
        if (n <= 0 || (size_t) n >= target.size())
            return std::nullopt;
        target.resize ((size_t) n);

        // A relative target is read from the folder holding the link.
        path = target.front() == '/' ? target : folderOf (path) + "/" + target;
    }

    // The folder's real path: the temporary file and the rename work in the folder the name
    // lives in, whatever links or ".." led there. A file whose folder is missing is not written.
    char* folder = ::realpath (folderOf (path).c_str(), nullptr);
    if (folder == nullptr)
        return std::nullopt;
    const std::string real = folder;
    std::free (folder);

    const auto name = nameOf (path);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    // Taken byte for byte: JUCE's conversions misread bytes that are no UTF-8.
    const auto full = (real == "/" ? std::string() : real) + "/" + name;
    return juce::File::createFileWithoutCheckingPath (juce::String (juce::CharPointer_UTF8 (full.data()),
                                                                    juce::CharPointer_UTF8 (full.data() + full.size())));
}

bool replaceWith (const juce::File& file, const void* data, size_t size, Sync sync)
{
    if (file == juce::File())
        return false;

    // A link is written through: its target is replaced, and the link stays a link. Only a
    // regular file is replaced: a rename over a folder, a device or a pipe (a link to /dev/null
    // that keeps a file from being saved) would put a file where the user put something else.
    const auto target = linkTarget (file);
    if (! target.has_value())
        return false;
    struct stat info {};
    if (::lstat (target->getFullPathName().toRawUTF8(), &info) == 0 ? ! S_ISREG (info.st_mode) : errno != ENOENT)
        return false;

    juce::TemporaryFile temp (*target);
    {
        // Unbuffered, so that the count of every write is checked.
        juce::FileOutputStream out (temp.getFile(), 0);
        if (! out.openedOk() || (size > 0 && ! out.write (data, size)))
            return false;

        if (sync == Sync::yes)
            out.flush();   // fsync: the data is on the disk before the rename
        if (out.getStatus().failed())
            return false;
    }

    return temp.getFile().getSize() == (juce::int64) size && temp.overwriteTargetFileWithTemporary();
}

bool replaceWith (const juce::File& file, const juce::String& text, Sync sync)
{
    return replaceWith (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), sync);
}

juce::File backupFile (const juce::File& file, int n)
{
    return file.getSiblingFile (file.getFileName() + ".unreadable" + (n > 1 ? "-" + juce::String (n) : juce::String()));
}

namespace
{
enum class Moved { yes, nameTaken, failed };

// Renames from to to unless to exists, atomically: rename() alone would replace it. Where the
// file system has no such rename, a hard link (which also refuses an existing name) and an
// unlink do it; both leave a link as the link, not what it points to.
Moved moveWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return Moved::yes;
    if (errno == EEXIST)
        return Moved::nameTaken;
    if (errno != EINVAL && errno != ENOSYS)
        return Moved::failed;

    if (::link (from, to) != 0)
        return errno == EEXIST ? Moved::nameTaken : Moved::failed;
    if (::unlink (from) != 0)
    {
        ::unlink (to);
        return Moved::failed;
    }
    return Moved::yes;
}
} // namespace

bool setAside (const juce::File& file)
{
    const auto from = file.getFullPathName();
    for (int n = 1; n <= maxBackups; ++n)
    {
        const auto moved = moveWithoutReplacing (from.toRawUTF8(), backupFile (file, n).getFullPathName().toRawUTF8());
        if (moved != Moved::nameTaken)
            return moved == Moved::yes;
    }
    return false;
}
} // namespace vond::files
