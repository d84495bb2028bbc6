// A jack's context menu: its cables, the ports its help suggests (modules already in the rack,
// or a new module added for the purpose), the colour of its cables, unplugging them, and what its
// module does. The menu is built from snapshots of the rack taken when it opens; the choice is
// carried out later against the rack as it is then, where a vanished index or module changes
// nothing.

#include "engine/Registry.h"
#include "ui/HelpTexts.h"
#include "ui/RackView.h"

#include <algorithm>

namespace vond
{
namespace
{
// Item ids: a cable line is an information line; colours and suggestions are families.
constexpr int infoLine = -1;
constexpr int unplugItem = 1;
constexpr int moduleHelpItem = 2;
constexpr int firstColourItem = 100;
constexpr int firstActionItem = 1000;

const char* const colourNames[] = { "Amber", "Red", "Blue", "Green", "Yellow", "Purple", "Pink", "White" };

// One end of a cable: a module id and a port index.
struct End
{
    int module = 0;
    int port = 0;
    bool operator== (const End& other) const { return module == other.module && port == other.port; }
};
} // namespace

void RackView::showJackMenu (JackComponent& jack)
{
    // One suggestion entry of the menu, in menu order.
    struct Action
    {
        int moduleId = 0;    // the module in the rack to patch to; 0: add one of `type` first
        juce::String type;
        int port = 0;        // among the type's inputs (from an output jack) or outputs
    };

    const auto& spec = jack.panel->module->spec;
    const int ownId = jack.panel->module->id;
    const bool isOutput = jack.isOutput;
    const int port = jack.index;
    const auto& ownPort = (isOutput ? spec.outputs : spec.inputs)[(size_t) port];
    const auto arrow = juce::String::fromUTF8 (isOutput ? "\xe2\x86\x92 " : "\xe2\x86\x90 ");

    std::vector<int> cableIndices;
    std::vector<End> otherEnds;
    juce::StringArray cableNames;
    {
        const juce::ScopedLock hold (rack.lock);
        for (size_t i = 0; i < rack.cables.size(); ++i)
        {
            const auto& c = rack.cables[i];
            if (isOutput ? (c.fromModule == ownId && c.fromPort == port) : (c.toModule == ownId && c.toPort == port))
            {
                const End other = isOutput ? End { c.toModule, c.toPort } : End { c.fromModule, c.fromPort };
                cableNames.add (jackName (other.module, ! isOutput, other.port));
                otherEnds.push_back (other);
                cableIndices.push_back ((int) i);
            }
        }
    }

    juce::PopupMenu menu;
    menu.addSectionHeader (spec.title + "  " + ownPort.label + (isOutput ? "  (output)" : "  (input)"));
    for (const auto& name : cableNames)
        menu.addItem (infoLine, arrow + name, false, true);

    std::vector<Action> actions;
    const auto* portHelp = help::forPort (spec.type, isOutput, ownPort.id);
    if (portHelp != nullptr && ! portHelp->suggestions.isEmpty())
    {
        menu.addSectionHeader (isOutput ? "WHERE TO PATCH IT" : "WHAT TO PATCH IN");

        auto placements = [this]
        {
            const juce::ScopedLock hold (rack.lock);
            return rack.placements;
        }();
        std::stable_sort (placements.begin(), placements.end(), [] (const Placement& a, const Placement& b)
                          { return a.row != b.row ? a.row < b.row : a.hp < b.hp; });

        for (const auto& suggestion : portHelp->suggestions)
        {
            const auto type = suggestion.upToFirstOccurrenceOf (".", false, false);
            const auto* target = findSpec (type);
            if (target == nullptr)
                continue;
            const auto& targetPorts = isOutput ? target->inputs : target->outputs;
            const int k = indexOfId (targetPorts, suggestion.fromFirstOccurrenceOf (".", false, false));
            if (k < 0)
                continue;
            const auto& pLabel = targetPorts[(size_t) k].label;

            // The jack's own module is never offered: a VCO's square goes to another VCO's sync.
            const auto offered = [&] (const Placement& p) { return p.module->spec.type == type && p.module->id != ownId; };
            const auto count = std::count_if (placements.begin(), placements.end(), offered);

            int n = 0;
            for (const auto& p : placements)
            {
                if (! offered (p))
                    continue;
                ++n;
                const bool patched = std::find (otherEnds.begin(), otherEnds.end(), End { p.module->id, k }) != otherEnds.end();
                actions.push_back ({ p.module->id, type, k });
                menu.addItem (firstActionItem - 1 + (int) actions.size(),
                              arrow + target->title + (count >= 2 ? " " + juce::String (n) : juce::String()) + "  " + pLabel,
                              ! patched, patched);
            }

            if (count == 0)
            {
                actions.push_back ({ 0, type, k });
                menu.addItem (firstActionItem - 1 + (int) actions.size(),
                              "+ add a " + target->title + juce::String::fromUTF8 ("  \xe2\x80\x94  patch its ") + pLabel);
            }
        }
    }

    if (! cableIndices.empty())
    {
        menu.addSeparator();
        juce::PopupMenu colours;
        for (int c = 0; c < 8; ++c)
            colours.addItem (firstColourItem + c, colourNames[c]);
        menu.addSubMenu ("Cable colour", colours);
        menu.addItem (unplugItem, cableIndices.size() == 1 ? juce::String ("Unplug cable")
                                                           : "Unplug all " + juce::String ((int) cableIndices.size()) + " cables");
    }

    menu.addSeparator();
    menu.addItem (moduleHelpItem, "What does the " + spec.title + " do?");

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&jack),
                        [view = SafePointer<RackView> (this), jackHeld = SafePointer<JackComponent> (&jack),
                         cableIndices, actions, ownId, isOutput, port] (int result)
    {
        if (view == nullptr || result < 1)
            return;
        auto& r = view->rack;

        if (result == moduleHelpItem)
        {
            if (jackHeld != nullptr)
                view->showModuleHelp (*jackHeld->panel);
        }
        else if (result == unplugItem)
        {
            // Last first, so the indices still to remove stay valid; one undo step each.
            for (auto i = cableIndices.rbegin(); i != cableIndices.rend(); ++i)
                r.removeCable ((size_t) *i);
        }
        else if (result >= firstColourItem && result < firstColourItem + 8)
        {
            for (const int i : cableIndices)
                r.setCableColour ((size_t) i, result - firstColourItem);
        }
        else if (result >= firstActionItem && (size_t) (result - firstActionItem) < actions.size())
        {
            const auto& a = actions[(size_t) (result - firstActionItem)];
            bool full = false;
            {
                // Adding the module and patching it is one undo step and one new graph.
                Rack::ScopedEdit edit (r);
                Rack::HoldPublishing oneGraph (r);
                int target = a.moduleId;
                if (target == 0)
                {
                    int row = 0, hp = 0;   // just right of the jack's module
                    if (const auto* own = r.findPlacement (ownId))
                    {
                        row = own->row;
                        hp = own->hp + own->module->spec.widthHp;
                    }
                    target = r.addModuleAnywhere (a.type, row, hp);
                    full = target == 0;
                }

                if (! full)
                {
                    const int colour = r.nextCableColour++ % 8;
                    if (isOutput)
                        r.connect (ownId, port, target, a.port, colour);
                    else
                        r.connect (target, a.port, ownId, port, colour);
                }
            }

            if (full)
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "The rack is full",
                                                        "There's no room for another module. Make the rack bigger in the RACK menu.");
        }

        view->syncWithRack (true);
    });
}
} // namespace vond
