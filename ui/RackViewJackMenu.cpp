// The jack's context menu. For now it names the jack; the full menu (cables, suggestions,
// colours, unplug, help) replaces this file.

#include "ui/RackView.h"

namespace vond
{
void RackView::showJackMenu (JackComponent& jack)
{
    juce::String name;
    {
        const juce::ScopedLock hold (rack.lock);
        name = jackName (jack.panel->module->id, jack.isOutput, jack.index);
    }
    juce::PopupMenu menu;
    menu.addSectionHeader (name);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&jack));
}
} // namespace vond
