#include "app/Presets.h"

namespace vond::presets
{
juce::File patchFolderForTests;

juce::File patchFolder()
{
    auto folder = patchFolderForTests;

    if (folder == juce::File())
        folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                     .getChildFile ("Tamberlow")
                     .getChildFile ("Vondrel")
                     .getChildFile ("Patches");

    folder.createDirectory();
    return folder;
}
} // namespace vond::presets
