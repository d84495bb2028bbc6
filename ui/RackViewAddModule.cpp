// Adding modules from the rack view: the menu of every module type that a popup click on the
// empty rack opens, and the placement routine it shares with the editor's "+ ADD MODULE" menu.

#include "engine/Registry.h"
#include "ui/RackGeometry.h"
#include "ui/RackView.h"

#include <algorithm>
#include <cmath>

namespace vond
{
void RackView::showAddModuleMenu (juce::Point<int> position, bool atPosition)
{
    const auto& specs = specList();
    juce::PopupMenu menu;
    menu.addSectionHeader ("ADD A MODULE");

    // Categories in order of first appearance; item ids are list index + 1, so 0 is "nothing".
    juce::StringArray categories;
    for (const auto* spec : specs)
        if (! categories.contains (spec->category, false))
            categories.add (spec->category);

    for (const auto& category : categories)
    {
        menu.addSectionHeader (category.toUpperCase());
        for (size_t i = 0; i < specs.size(); ++i)
            if (specs[i]->category == category)
                menu.addItem ((int) i + 1, specs[i]->title + "   " + juce::String (specs[i]->widthHp) + " HP");
    }

    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [view = juce::Component::SafePointer<RackView> (this), position, atPosition] (int result)
                        {
                            if (view == nullptr || result < 1 || (size_t) result > specList().size())
                                return;
                            const auto& spec = *specList()[(size_t) result - 1];
                            if (! atPosition)
                            {
                                view->addModule (spec.type, 0, 0, false);
                                return;
                            }

                            // A press in the gap below a row counts for that row.
                            const auto& rack = view->rack;
                            const int row = juce::jlimit (0, std::max (0, rack.rows - 1),
                                                          (int) std::floor (((float) position.y - geometry::topMargin) / geometry::rowPitch));
                            const int hp = std::max (0, std::min (juce::roundToInt (((float) position.x - geometry::sideMargin) / geometry::hpPx),
                                                                  std::max (0, rack.width - spec.widthHp)));
                            view->addModule (spec.type, row, hp, true);
                        });
}

void RackView::addModule (const juce::String& type, int row, int hp, bool atPosition)
{
    const auto* spec = findSpec (type);
    if (spec == nullptr)
        return;

    int id = 0;
    {
        // Held over the slot test and the add, so that nothing takes the slot in between.
        const juce::ScopedLock hold (rack.lock);
        const bool usable = atPosition && row >= 0 && hp >= 0 && row < rack.rows && hp + spec->widthHp <= rack.width
                            && std::none_of (rack.placements.begin(), rack.placements.end(), [&] (const Placement& p)
                                             { return p.row == row && p.hp < hp + spec->widthHp && p.hp + p.module->spec.widthHp > hp; });
        id = usable ? rack.addModule (type, row, hp) : rack.addModuleAnywhere (type, row, hp);
    }

    if (id == 0)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "The rack is full",
                                                "There's no room for the " + spec->title + " (" + juce::String (spec->widthHp)
                                                    + " HP). Make the rack bigger in the RACK menu, or remove a module.");
    syncWithRack (true);
}
} // namespace vond
