// The undo history: whole-patch snapshots (the patch tree written with the snapshot flag), taken
// before a change, never after. Undo and redo swap the current patch with a stored snapshot and
// restore it in place: every module whose id and type survive is the same object afterwards, so
// undoing a knob turn or a cable does not restart an oscillator, an envelope or a sequencer, and
// the output fades only when the set of OUTPUT modules changes.

#include "engine/PatchReading.h"
#include "engine/Rack.h"
#include "engine/Registry.h"

#include <algorithm>
#include <unordered_set>

namespace vond
{
namespace
{
constexpr size_t historyLimit = 100;

// The OUTPUT modules in placement order.
std::vector<const Module*> outputModules (const std::vector<Placement>& placements)
{
    std::vector<const Module*> outputs;
    for (const auto& p : placements)
        if (p.module->spec.type == ModuleType::output)
            outputs.push_back (p.module.get());
    return outputs;
}
} // namespace

void Rack::checkpoint()
{
    const juce::ScopedLock hold (lock);
    if (! applying)
        checkpoint (toValueTree (true));
}

void Rack::checkpoint (juce::ValueTree snapshot)
{
    const juce::ScopedLock hold (lock);

    if (applying)
        return;

    // Nothing changed since the last step: no new step, and what can be redone stays.
    if (! undoStack.empty() && undoStack.back().isEquivalentTo (snapshot))
        return;

    undoStack.push_back (std::move (snapshot));
    if (undoStack.size() > historyLimit)
        undoStack.erase (undoStack.begin());

    redoStack.clear();
}

void Rack::undo()
{
    const juce::ScopedLock hold (lock);

    auto current = toValueTree (true);

    // Steps equal to the current patch would undo nothing.
    while (! undoStack.empty() && undoStack.back().isEquivalentTo (current))
        undoStack.pop_back();

    if (undoStack.empty())
        return;

    auto previousPatch = std::move (undoStack.back());
    undoStack.pop_back();
    redoStack.push_back (std::move (current));
    ++historyMoves;
    applySnapshot (previousPatch);
}

void Rack::redo()
{
    const juce::ScopedLock hold (lock);

    if (redoStack.empty())
        return;

    auto nextPatch = std::move (redoStack.back());
    redoStack.pop_back();
    undoStack.push_back (toValueTree (true));
    ++historyMoves;
    applySnapshot (nextPatch);
}

void Rack::clearHistory()
{
    const juce::ScopedLock hold (lock);
    undoStack.clear();
    redoStack.clear();
    ++historyMoves;
}

void Rack::applySnapshot (const juce::ValueTree& snapshot)
{
    const juce::ScopedLock hold (lock);
    const bool wasApplying = applying;
    applying = true;

    // Snapshots come from the writer: their size and positions are taken as stored.
    rows = patch::readInt (snapshot, patch::attr::rows, rows);
    width = patch::readInt (snapshot, patch::attr::width, width);

    std::vector<Placement> restored;
    std::unordered_set<const Module*> reused;
    for (const auto& element : snapshot)
    {
        if (! element.hasType (patch::moduleElement))
            continue;

        const int32_t id = patch::readInt (element, patch::attr::id, 0);
        const auto type = patch::readText (element, patch::attr::type);

        // The module placed under that id keeps running when its type is the same (each
        // object is taken once, should a snapshot ever name an id twice).
        std::shared_ptr<Module> module;
        const auto* sameId = findPlacement (id);
        if (sameId != nullptr && sameId->module->spec.type == type
            && reused.insert (sameId->module.get()).second)
            module = sameId->module;

        if (module == nullptr)
        {
            module = createModule (type);
            if (module == nullptr)
                continue;
            module->id = id;
            module->prepare (sampleRate);
        }

        patch::readParamsAndMacros (*module, element);
        module->loadState (element);
        lastId = std::max (lastId, id);   // undo never hands an id out twice

        restored.push_back ({ module, patch::readInt (element, patch::attr::row, 0),
                              patch::readInt (element, patch::attr::hp, 0) });
    }

    // A change in the OUTPUT modules would jump the sound: fade around the swap instead.
    if (outputModules (placements) != outputModules (restored))
        fadeOnNextPublish = true;

    // Modules not taken over die here, or with the last graph that still runs them.
    placements = std::move (restored);
    cables.clear();

    const auto placedWithId = [this] (int32_t id) -> const Module*
    {
        const auto* p = findPlacement (id);
        return p != nullptr ? p->module.get() : nullptr;
    };

    // Cables as stored: the writer only wrote valid ones.
    for (const auto& element : snapshot)
        if (const auto cable = patch::readCable (element, placedWithId))
            cables.push_back (*cable);

    changed();
    applying = wasApplying;
}
} // namespace vond
