// Loading files into modules from the rack view.

#include "ui/RackView.h"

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
} // namespace

void RackView::loadFileInto (std::shared_ptr<Module> module, const juce::File& file)
{
    if (module == nullptr)
        return;

    rack.checkpoint();   // taken directly: the load is one undo step

    juce::String error;
    const bool loaded = isRegularFile (file) ? module->loadFile (file, error) : false;
    if (! loaded)
    {
        if (error.isEmpty())
            error = "This is not a file that can be opened.";
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Couldn't load " + file.getFileName(), error);
        return;
    }

    ++rack.valueEdits;
    syncWithRack (true);
    for (auto& panel : panels)
        if (panel->module == module)
            panel->repaint();
}
} // namespace vond
