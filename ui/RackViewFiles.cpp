// Loading files into modules from the rack view: dropped on a panel, or picked in a chooser.

#include "ui/RackView.h"
#include "engine/FileNames.h"

#include <sys/stat.h>

namespace vond
{
namespace
{
// Only plain files: reading a FIFO or a device would block the message thread.
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// The module's ";"-separated patterns, each also in upper case: file names on Linux are case
// sensitive, and tables often come as "PAD.WAV".
juce::String chooserPatterns (const juce::String& wildcard)
{
    juce::StringArray patterns;
    for (const auto& pattern : juce::StringArray::fromTokens (wildcard, ";", {}))
    {
        patterns.addIfNotAlreadyThere (pattern);
        patterns.addIfNotAlreadyThere (pattern.toUpperCase());
    }
    return patterns.joinIntoString (";");
}
} // namespace

void RackView::chooseFileFor (std::shared_ptr<Module> module)
{
    if (module == nullptr)
        return;

    fileChooser = std::make_unique<juce::FileChooser> ("Load a wavetable", juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                       chooserPatterns (module->fileWildcard()), true);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<RackView> (this), module] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();
                                  if (safe != nullptr && file != juce::File() && isRegularFile (file))
                                      safe->loadFileInto (module, file);
                              });
}

void RackView::loadFileInto (std::shared_ptr<Module> module, const juce::File& file)
{
    if (module == nullptr)
        return;

    // The load is one undo step: the patch as it stands now, recorded once the load has
    // succeeded. A load that fails changes nothing, the undo and redo histories included.
    auto before = rack.toValueTree (true);

    juce::String error;
    const bool loaded = isRegularFile (file) ? module->loadFile (file, error) : false;
    if (! loaded)
    {
        if (error.isEmpty())
            error = "This is not a file that can be opened.";
        // The name from the path's bytes: JUCE's getFileName copies one that is no UTF-8 past its buffer.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Couldn't load " + vond::text::fileName (file), error);
        return;
    }

    rack.checkpoint (std::move (before));
    ++rack.valueEdits;
    syncWithRack (true);
    for (auto& panel : panels)
        if (panel->module == module)
            panel->repaint();
}
} // namespace vond
