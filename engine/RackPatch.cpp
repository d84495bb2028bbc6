// The patch format: the rack written as one "PATCH" tree (a "MODULE" child per placement, then
// a "CABLE" child per cable) and the reader that rebuilds the rack from such a tree. The same
// tree is a ".vondpatch" file, the patch in the processor's saved state and an undo snapshot.
//
// The reader never fails. Whatever it is given, the rack it leaves keeps its invariants: ids
// unique and above 0, every module inside the rack and clear of the others, every cable between
// existing ports of placed modules, at most one cable per input. What does not fit is repaired
// silently: unknown types are skipped, bad or repeated ids renumbered, misplaced modules moved
// to the nearest free spot or dropped, values snapped and clamped, unusable cables dropped. A
// module is made only once it has a place, so no load makes more modules than the rack holds.

#include "engine/PatchReading.h"
#include "engine/Rack.h"
#include "engine/Registry.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vond
{
namespace
{
constexpr int32_t defaultRows = 4, minRows = 1, maxRows = 8;
constexpr int32_t defaultWidth = 84, minWidth = 20, maxWidth = 200;   // HP
constexpr int32_t renumberStep = 1000;

// The ids one load has given out. A bad or repeated id becomes the largest id so far plus
// 1000; where that would pass the largest 32-bit integer, the lowest positive id still unused.
class IdBook
{
public:
    bool taken (int32_t id) const { return used.count (id) > 0; }

    int32_t fresh (int32_t largestSoFar)
    {
        if (largestSoFar <= std::numeric_limits<int32_t>::max() - renumberStep)
            return largestSoFar + renumberStep;

        // Ids only ever join the book, so the lowest unused one never moves down.
        while (taken (lowestUnused))
            ++lowestUnused;
        return lowestUnused;
    }

    void take (int32_t id) { used.insert (id); }

private:
    std::unordered_set<int32_t> used;
    int32_t lowestUnused = 1;
};

// A module whose stored position did not fit, with that position; it is made only once a
// free spot is found for it.
struct Misplaced
{
    juce::ValueTree element;
    const ModuleSpec* spec = nullptr;
    int32_t id = 0;
    int32_t row = 0;
    int32_t hp = 0;
};

// A fresh module of the element's type with its id, parameters, macro links and extras,
// prepared at the rack's rate.
std::shared_ptr<Module> makeModule (const juce::ValueTree& element, const ModuleSpec& spec, int32_t id, double sampleRate)
{
    std::shared_ptr<Module> module = createModule (spec.type);
    module->id = id;
    patch::readParamsAndMacros (*module, element);
    module->loadState (element);
    module->prepare (sampleRate);
    return module;
}
} // namespace

juce::ValueTree Rack::toValueTree (bool snapshot) const
{
    const juce::ScopedLock hold (lock);

    juce::ValueTree patchTree (patch::patchElement);
    patchTree.setProperty (patch::attr::version, 1, nullptr);
    patchTree.setProperty (patch::attr::rows, rows, nullptr);
    patchTree.setProperty (patch::attr::width, width, nullptr);

    for (const auto& p : placements)
    {
        const auto& module = *p.module;
        const auto& params = module.spec.params;

        juce::ValueTree element (patch::moduleElement);
        element.setProperty (patch::attr::id, module.id, nullptr);
        element.setProperty (patch::attr::type, module.spec.type, nullptr);
        element.setProperty (patch::attr::row, p.row, nullptr);
        element.setProperty (patch::attr::hp, p.hp, nullptr);

        for (size_t i = 0; i < params.size(); ++i)
        {
            // The audio thread may be moving a macro-driven value: read the atomic once.
            element.setProperty (patch::valueAttribute (params[i]), (double) module.param ((int) i), nullptr);
            if (module.macroForParam[i] >= 0)
                element.setProperty (patch::macroAttribute (params[i]), module.macroForParam[i], nullptr);
        }

        module.saveState (element, snapshot);
        patchTree.appendChild (element, nullptr);
    }

    for (const auto& c : cables)
    {
        const auto* fromPlacement = findPlacement (c.fromModule);
        const auto* toPlacement = findPlacement (c.toModule);
        const auto* from = fromPlacement != nullptr ? fromPlacement->module.get() : nullptr;
        const auto* to = toPlacement != nullptr ? toPlacement->module.get() : nullptr;
        if (from == nullptr || to == nullptr || c.fromPort < 0 || c.toPort < 0
            || (size_t) c.fromPort >= from->spec.outputs.size() || (size_t) c.toPort >= to->spec.inputs.size())
            continue;

        juce::ValueTree element (patch::cableElement);
        element.setProperty (patch::attr::from, c.fromModule, nullptr);
        element.setProperty (patch::attr::fromPort, from->spec.outputs[(size_t) c.fromPort].id, nullptr);
        element.setProperty (patch::attr::to, c.toModule, nullptr);
        element.setProperty (patch::attr::toPort, to->spec.inputs[(size_t) c.toPort].id, nullptr);
        element.setProperty (patch::attr::colour, c.colour, nullptr);
        patchTree.appendChild (element, nullptr);
    }

    return patchTree;
}

void Rack::fromValueTree (const juce::ValueTree& patchTree)
{
    // The patch being replaced becomes one undo step.
    ScopedEdit edit (*this);

    // Modules still running in a published graph live until that graph is freed.
    placements.clear();
    cables.clear();

    rows = std::clamp (patch::readInt (patchTree, patch::attr::rows, defaultRows), minRows, maxRows);
    width = std::clamp (patch::readInt (patchTree, patch::attr::width, defaultWidth), minWidth, maxWidth);
    lastId = 0;

    // Modules: those whose stored position fits are placed in document order; the others wait.
    // Modules are made only for a spot in the rack, so a text naming thousands of them costs no
    // more than a full rack.
    IdBook ids;
    std::vector<Misplaced> misplaced;
    for (const auto& element : patchTree)
    {
        if (! element.hasType (patch::moduleElement))
            continue;

        const auto* spec = findSpec (patch::readText (element, patch::attr::type));
        if (spec == nullptr)
            continue;   // an unknown type consumes no id

        int32_t id = patch::readInt (element, patch::attr::id, 0);
        if (id < 1 || ids.taken (id))
            id = ids.fresh (lastId);
        ids.take (id);
        lastId = std::max (lastId, id);

        const int32_t row = patch::readInt (element, patch::attr::row, 0);
        const int32_t hp = patch::readInt (element, patch::attr::hp, 0);
        const int w = spec->widthHp;
        if (row >= 0 && row < rows && hp >= 0 && hp <= width - w && isFree (row, hp, w))
            placements.push_back ({ makeModule (element, *spec, id, sampleRate), row, hp });
        else
            misplaced.push_back ({ element, spec, id, row, hp });
    }

    // The misplaced go, in document order, to the nearest free spot; a row counts as 1000 HP.
    // One that finds no room (or is wider than the rack) is dropped, and its cables with it.
    // Placing only ever takes room, so once a width finds none, no module as wide or wider
    // is looked for again.
    int narrowestRefused = std::numeric_limits<int>::max();
    for (const auto& m : misplaced)
    {
        const int w = m.spec->widthHp;
        int r = 0, h = 0;
        if (w >= narrowestRefused)
            continue;
        if (nearestFree (m.row, m.hp, w, r, h))
            placements.push_back ({ makeModule (m.element, *m.spec, m.id, sampleRate), r, h });
        else
            narrowestRefused = w;
    }

    // Cables, in document order: both modules placed, both ports found by id, the first cable
    // into an input wins.
    std::unordered_map<int32_t, const Module*> byId;
    for (const auto& p : placements)
        byId.emplace (p.module->id, p.module.get());

    const auto placed = [&byId] (int32_t id) -> const Module*
    {
        const auto it = byId.find (id);
        return it != byId.end() ? it->second : nullptr;
    };

    std::set<std::pair<int32_t, int>> fedInputs;
    for (const auto& element : patchTree)
    {
        auto cable = patch::readCable (element, placed);
        if (! cable || ! fedInputs.insert ({ cable->toModule, cable->toPort }).second)
            continue;

        cable->colour = std::clamp (cable->colour, 0, 7);
        cables.push_back (*cable);
    }

    nextCableColour = (int32_t) cables.size();
    fadeOnNextPublish = true;
    changed();
}
} // namespace vond
