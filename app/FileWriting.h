#pragma once
// Replacing a file's content without ever leaving a damaged file behind: the bytes go to a
// temporary file beside it, every write is checked, the data is synced, and only then is the
// temporary file renamed over the old one. JUCE's own replaceWithData and XmlElement::writeTo
// take the same path but write through a buffered stream whose flush ignores a short write (a
// disk that fills up mid-file), and then rename the truncated file over the good one.
//
// A file that is a symbolic link (a dotfile manager links the files under ~/.config into a
// repository) is written through: the link's target is replaced, in the target's folder, and the
// link stays. A rename over the link itself would put a regular file in its place, and the
// linked file would never see another change.

#include <juce_core/juce_core.h>

#include <optional>

namespace vond::files
{
// Whether the data reaches the disk before the rename (fsync): the user's own files are synced,
// so that a crash right after a save leaves the old file or the new one, never an empty one.
enum class Sync { yes, no };

// The file a write to this path replaces: the path itself unless it is a symbolic link, else the
// end of its chain of links (relative targets read from the link's folder), in its folder's real
// path. A link to nothing (yet) gives the file it names, which a write creates, as an editor
// would. Nothing when the chain loops or the folder of its end does not exist.
std::optional<juce::File> linkTarget (const juce::File& file);

// False, with file as it was, when the temporary file cannot be written in full or renamed, or
// when what it would replace is not a regular file (a folder, a device, a pipe, itself or at the
// end of a link) or a link leads nowhere linkTarget can write.
bool replaceWith (const juce::File& file, const void* data, size_t size, Sync sync = Sync::yes);

// The text as UTF-8 bytes, as they stand (line ends are not converted).
bool replaceWith (const juce::File& file, const juce::String& text, Sync sync = Sync::yes);

// Backups of a file its reader refused, tried at most: "<name>.unreadable", then
// "<name>.unreadable-2" up to "<name>.unreadable-<maxBackups>".
constexpr int maxBackups = 100;

// The name of the n-th backup (counted from 1).
juce::File backupFile (const juce::File& file, int n);

// Renames the file (a link as the link) to the first backup name that is free, so that the
// user's file is kept when the program starts a new one in its place. An existing backup is
// never replaced. False when the file stays where it is (every name taken, or the folder
// refuses the rename).
bool setAside (const juce::File& file);
} // namespace vond::files
