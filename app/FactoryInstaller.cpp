// The factory patches go from the program into the patch folder once per version of the set:
// missing files are written, and after an upgrade a factory file the user changed is first
// kept in the backup folder of the version it came from. The user's file is replaced only once
// its copy is safely written; a file that cannot be copied (not a regular file, too large, a
// backup that cannot be written) stays as it is.

#include "app/Presets.h"
#include "app/FileWriting.h"
#include "engine/PatchFileReading.h"
#include "engine/TextReading.h"

#include <FactoryPresetData.h>

#include <cstring>

namespace vond::presets
{
namespace
{
juce::File marker (const juce::File& folder, int version)
{
    return folder.getChildFile (".factory-presets-v" + juce::String (version));
}

juce::File backupFolder (const juce::File& folder, int version)
{
    return folder.getChildFile ("Old factory presets (v" + juce::String (version) + ")");
}

// Writes the bytes through a checked temporary file renamed into place, making the folder first.
// Factory files are not synced one by one (50 syncs would hold up the window's first opening by
// a fifth of a second); a backup of the user's own file is.
bool writeFile (const juce::File& file, const void* data, size_t size, files::Sync sync)
{
    return file.getParentDirectory().createDirectory().wasOk() && files::replaceWith (file, data, size, sync);
}
} // namespace

void installFactoryPresets()
{
    const auto folder = patchFolder();
    if (marker (folder, factoryPresetVersion).existsAsFile())
        return;

    // The newest version installed before, 0 when none was.
    int previous = 0;
    for (int v = factoryPresetVersion - 1; v >= 1 && previous == 0; --v)
        if (marker (folder, v).existsAsFile())
            previous = v;

    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[i], size);
        if (data == nullptr || size <= 0)
            continue;

        const auto root = text::parseXml (data, (size_t) size);
        if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PATCH"))
            continue;

        const auto category = legalName (root->getStringAttribute ("category", "Other"));
        const auto name = legalName (root->getStringAttribute ("name"));
        if (name.isEmpty())
            continue;

        const auto target = folder.getChildFile (category).getChildFile (name + ".vondpatch");
        if (! target.existsAsFile())
        {
            writeFile (target, data, (size_t) size, files::Sync::no);
            continue;
        }
        if (previous == 0)
            continue;

        // The user's file as it stands; unchanged factory bytes need no backup.
        const auto current = text::readFile (target, patch::maxFileBytes);
        if (! current)
            continue;
        if (current->getSize() == (size_t) size && std::memcmp (current->getData(), data, (size_t) size) == 0)
            continue;

        const auto backup = backupFolder (folder, previous).getChildFile (category).getChildFile (name + ".vondpatch");
        if (writeFile (backup, current->getData(), current->getSize(), files::Sync::yes))
            writeFile (target, data, (size_t) size, files::Sync::no);
    }

    marker (folder, factoryPresetVersion).create();
}
} // namespace vond::presets
