#include "ui/ControlComponent.h"
#include "ui/ModulePanel.h"
#include "ui/RackView.h"

#include <cmath>

namespace vond
{
namespace
{
constexpr double coalesceWindowMs = 800.0;

// Knob menu item ids
constexpr int resetItem = 1;
constexpr int stopFollowingItem = 2;
constexpr int firstMacroItem = 100;   // + the macro index
} // namespace

ControlComponent::ControlComponent (ModulePanel& owner, int paramIndex)
    : panel (&owner), index (paramIndex)
{
}

ControlComponent::~ControlComponent()
{
    if (inGesture)
    {
        inGesture = false;
        endGesture();
    }
}

//==============================================================================
Module& ControlComponent::module() const { return *panel->module; }

const ParamSpec& ControlComponent::paramSpec() const { return panel->module->spec.params[(size_t) index]; }

Rack& ControlComponent::rack() const { return panel->owner->rack; }

float ControlComponent::plainValue() const { return module().paramValues[(size_t) index].load(); }

juce::RangedAudioParameter* ControlComponent::followedMacro() const
{
    const int macro = module().macroForParam[(size_t) index];
    const auto& lookup = panel->owner->macroParameter;
    return macro >= 0 && lookup ? lookup (macro) : nullptr;
}

void ControlComponent::beginGesture()
{
    if (auto* p = followedMacro())
        p->beginChangeGesture();
}

void ControlComponent::endGesture()
{
    if (auto* p = followedMacro())
        p->endChangeGesture();
}

//==============================================================================
void ControlComponent::refresh()
{
    // What a repaint is asked for is taken as shown: a control out of sight (scrolled away, so
    // never painted) is not asked again at every tick.
    const float value = plainValue();
    const int macro = module().macroForParam[(size_t) index];
    if (std::abs (value - lastValue) > 1.0e-6f || macro != lastMacro)
    {
        lastValue = value;
        lastMacro = macro;
        repaint();
    }
}

void ControlComponent::checkpoint()
{
    // Shared by every control. lastControl follows the control itself, not its address: a
    // control built later at the address of a deleted one (another patch, another window) is
    // a new control. An undo or redo since the last edit ends the window too: the step that
    // edit joined is gone from the undo history, so the next edit needs a step of its own.
    // The window slides: each edit restarts it.
    static juce::Component::SafePointer<ControlComponent> lastControl;
    static uint64_t lastHistoryMoves = 0;
    static double lastTime = 0.0;

    auto& r = rack();
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (lastControl.getComponent() != this || lastHistoryMoves != r.historyMoves || now - lastTime > coalesceWindowMs)
        r.checkpoint();
    lastControl = this;
    lastHistoryMoves = r.historyMoves;
    lastTime = now;
}

void ControlComponent::setNormalised (float normalised)
{
    if (! inGesture)
        checkpoint();

    auto& m = module();
    m.setParamNormalised (index, juce::jlimit (0.0f, 1.0f, normalised));
    m.paramEdited (index);

    // The engine sets a following parameter from its macro whenever the macro moves and after
    // every graph change; moving the macro to the value the module snapped to keeps the edit.
    if (auto* macro = followedMacro())
        macro->setValueNotifyingHost (m.getParamNormalised (index));

    ++rack().valueEdits;
    refresh();
}

void ControlComponent::setValue (float value)
{
    const auto& range = paramSpec().range;
    setNormalised (range.convertTo0to1 (range.snapToLegalValue (value)));
}

void ControlComponent::resetToDefault()
{
    rack().checkpoint();
    inGesture = true;
    beginGesture();
    setValue (paramSpec().defaultValue);
    inGesture = false;
    endGesture();
}

//==============================================================================
void ControlComponent::showMenu()
{
    const auto& p = paramSpec();
    const int macro = module().macroForParam[(size_t) index];

    juce::PopupMenu menu;
    menu.addSectionHeader (module().spec.title + "  " + p.label);
    menu.addItem (resetItem, "Reset to " + p.format (p.defaultValue));
    menu.addSeparator();

    juce::PopupMenu follow;
    for (int group = 0; group < macroCount / 16; ++group)
    {
        juce::PopupMenu macros;
        for (int m = group * 16; m < group * 16 + 16; ++m)
            macros.addItem (firstMacroItem + m, "Macro " + juce::String (m + 1), true, m == macro);
        follow.addSubMenu ("Macro " + juce::String (group * 16 + 1) + "-" + juce::String (group * 16 + 16), macros);
    }
    menu.addSubMenu ("Follow a macro (for Live automation)", follow);

    if (macro >= 0)
        menu.addItem (stopFollowingItem, "Stop following Macro " + juce::String (macro + 1));

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<ControlComponent> (this)] (int result)
                        {
                            if (safe != nullptr && result != 0)
                                safe->menuChosen (result);
                        });
}

void ControlComponent::menuChosen (int result)
{
    if (result == resetItem)
    {
        resetToDefault();
    }
    else if (result == stopFollowingItem)
    {
        rack().setMacro (module().id, index, -1);
    }
    else if (result >= firstMacroItem && result < firstMacroItem + macroCount)
    {
        // The macro starts where the knob stands, so nothing jumps when the engine takes over.
        const int macro = result - firstMacroItem;
        const auto& lookup = panel->owner->macroParameter;
        if (auto* host = lookup ? lookup (macro) : nullptr)
        {
            host->beginChangeGesture();
            host->setValueNotifyingHost (module().getParamNormalised (index));
            host->endChangeGesture();
        }
        rack().setMacro (module().id, index, macro);
    }

    refresh();
}
} // namespace vond
