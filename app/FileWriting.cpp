#include "app/FileWriting.h"

namespace vond::files
{
bool replaceWith (const juce::File& file, const void* data, size_t size, Sync sync)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    juce::TemporaryFile temp (file);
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
} // namespace vond::files
