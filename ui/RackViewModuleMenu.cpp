// A module's context menu: its description, loading a file into it, duplicating it, resetting
// every control and removing it.

#include "ui/RackView.h"

namespace vond
{
namespace
{
// Menu item ids
enum ModuleItem
{
    removeItem = 1,
    duplicateItem = 2,
    resetItem = 3,
    loadItem = 4,
    helpItem = 5,
};

// Where a module's duplicate goes: right next to it, or (0, 0) when it is no longer placed.
std::pair<int, int> slotNextTo (Rack& rack, const Module& module)
{
    // The placements are scanned under the rack's lock. Matching is by module address, so a module
    // that has been removed finds no placement.
    const juce::ScopedLock hold (rack.lock);
    for (const auto& p : rack.placements)
        if (p.module.get() == &module)
            return { p.row, p.hp + module.spec.widthHp };
    // When the module is no longer placed, (0, 0) is passed on to addModuleAnywhere as the
    // starting row and hp.
    return { 0, 0 };
}
} // namespace

// Each parameter that follows a macro (macroForParam entry of 0 or more) has its normalised value
// pushed to that macro's host parameter. Parameters with a negative entry are skipped, and nothing
// happens when macroParameter is unset or returns null for that macro.
void RackView::moveFollowedMacros (const Module& module)
{
    if (! macroParameter)
        return;
    for (size_t i = 0; i < module.macroForParam.size(); ++i)
        if (const int macro = module.macroForParam[i]; macro >= 0)
            if (auto* host = macroParameter (macro))
                host->setValueNotifyingHost (module.getParamNormalised ((int) i));
}

// The load item is offered only when the module reports a non-empty file wildcard.
void RackView::showModuleMenu (ModulePanel& panel)
{
    const auto& spec = panel.module->spec;
    juce::PopupMenu menu;
    menu.addSectionHeader (spec.title + "  " + spec.subtitle);
    menu.addItem (helpItem, "What does this module do?");
    menu.addSeparator();
    if (panel.module->fileWildcard().isNotEmpty())
        menu.addItem (loadItem, "Load a wavetable (.wav)...");
    menu.addItem (duplicateItem, "Duplicate");
    menu.addItem (resetItem, "Reset all knobs");
    menu.addSeparator();
    menu.addItem (removeItem, "Remove " + spec.title);

    // The module is held until the choice: it may leave the rack while the menu is open.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel),
                        [safe = juce::Component::SafePointer<RackView> (this), module = panel.module] (int result)
                        {
                            // A null SafePointer means the view was deleted while the menu was
                            // open. The held module pointer keeps the module itself valid either
                            // way.
                            if (safe == nullptr || result == 0)
                                return;
                            auto& view = *safe;
                            auto& rack = view.rack;
                            switch (result)
                            {
                                case removeItem:
                                    rack.removeModule (module->id);
                                    break;

                                case duplicateItem:
                                {
                                    const auto [row, hp] = slotNextTo (rack, *module);
                                    // If the copy could not be placed, findPlacement finds nothing
                                    // under copyId, and the else branch shows the rack-full
                                    // message.
                                    const int copyId = rack.addModuleAnywhere (module->spec.type, row, hp);
                                    // The lock is taken after addModuleAnywhere and held while the
                                    // copy is found and given the original's values.
                                    const juce::ScopedLock hold (rack.lock);
                                    if (const auto* copy = rack.findPlacement (copyId))
                                    {
                                        // Every parameter value is read atomically from the
                                        // original and applied to the copy by index. Both modules
                                        // share a type, so the parameter counts match.
                                        for (int i = 0; i < (int) module->spec.params.size(); ++i)
                                            copy->module->setParam (i, module->paramValues[(size_t) i].load());
                                    }
                                    else
                                    {
                                        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "The rack is full",
                                                                                "There's no room for another " + module->spec.title
                                                                                    + ". Make the rack bigger in the RACK menu.");
                                    }
                                    break;
                                }

                                case resetItem:
                                {
                                    // The checkpoint is taken before any parameter changes.
                                    rack.checkpoint();
                                    for (int i = 0; i < (int) module->spec.params.size(); ++i)
                                        module->setParam (i, module->spec.params[(size_t) i].defaultValue);
                                    // Any macros following these parameters move to the default
                                    // values too.
                                    view.moveFollowedMacros (*module);
                                    // The whole reset counts as one value edit, not one per knob.
                                    ++rack.valueEdits;
                                    break;
                                }

                                case loadItem:
                                    view.chooseFileFor (module);
                                    break;

                                case helpItem:
                                    // This looks for the panel showing the held module. If the
                                    // module has left the rack, no panel matches and no help is
                                    // shown.
                                    for (auto& p : view.panels)
                                        if (p->module == module)
                                            view.showModuleHelp (*p);
                                    break;

                                default:
                                    break;
                            }
                            // The view is synced after every choice that reached the switch,
                            // including the default case.
                            view.syncWithRack (true);
                        });
}
} // namespace vond
