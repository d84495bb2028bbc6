/*
 * Checks a rack's state after edits and loads, returning an empty string when every rule holds,
 * else a message naming the first one broken. brokenInvariant walks placements (ids, bounds,
 * overlaps, parameters, macro links) and then cables, under the rack's lock. loadAndCheck loads a
 * patch and then requires it to survive writing, reading back from a tree and from XML text, and
 * an undo followed by a redo. capacity and treeFromXml help tests build patches.
 */
#include "tests/support/RackChecks.h"
#include "engine/Registry.h"
#include "engine/TextReading.h"
#include "engine/TextWriting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace vond::test
{
namespace
{
std::string describe (const Placement& p)
{
    return "module " + std::to_string (p.module->id) + " (" + p.module->spec.type.toStdString() + " at row "
           + std::to_string (p.row) + ", hp " + std::to_string (p.hp) + ")";
}

// A linear search by id; null when no placement has it.
const Module* placed (const Rack& rack, int id)
{
    for (const auto& p : rack.placements)
        if (p.module->id == id)
            return p.module.get();
    return nullptr;
}

// Writes the rack, reads the tree into a fresh rack and compares what that rack writes.
std::string readsBackUnchanged (const Rack& rack, const juce::ValueTree& tree, const char* form)
{
    Rack copy;
    copy.sampleRate = rack.sampleRate;
    copy.fromValueTree (tree);
    if (! copy.toValueTree (false).isEquivalentTo (rack.toValueTree (false)))
        return std::string ("written patch read back as ") + form + " differs";
    return {};
}
} // namespace

std::string brokenInvariant (const Rack& rack)
{
    // The lock is held for the whole walk, so placements and cables are read as one state.
    const juce::ScopedLock hold (rack.lock);

    if (rack.editDepth != 0 || rack.applying)
        return "an edit or a restore was left open";

    std::set<int> ids;
    for (size_t i = 0; i < rack.placements.size(); ++i)
    {
        const auto& p = rack.placements[i];
        const auto& m = *p.module;
        const int w = m.spec.widthHp;

        if (m.id < 1 || m.id > rack.lastId)
            return describe (p) + ": id outside 1..lastId (" + std::to_string (rack.lastId) + ")";
        if (! ids.insert (m.id).second)
            return describe (p) + ": id used twice";
        // A module of width w fits when hp is at most width - w: an 8 HP module in a 20 HP rack
        // may sit at hp 0..12.
        if (p.row < 0 || p.row >= rack.rows || p.hp < 0 || p.hp > rack.width - w)
            return describe (p) + ": outside the rack";

        // Each placement is compared only with the ones before it, so every pair is checked once;
        // spans [hp, hp + w) on one row overlap when each starts before the other ends, so 0..7
        // and 8..15 do not.
        for (size_t j = 0; j < i; ++j)
        {
            const auto& q = rack.placements[j];
            if (q.row == p.row && q.hp < p.hp + w && p.hp < q.hp + q.module->spec.widthHp)
                return describe (p) + ": overlaps " + describe (q);
        }

        for (size_t k = 0; k < m.spec.params.size(); ++k)
        {
            const auto& range = m.spec.params[k].range;
            const float v = m.param ((int) k);
            // NaN fails every comparison, so it needs its own check.
            if (std::isnan (v) || v < range.start || v > range.end)
                return describe (p) + ": parameter " + m.spec.params[k].id.toStdString() + " out of range";
            // Macro links may only run from -1 to macroCount - 1.
            if (m.macroForParam[k] < -1 || m.macroForParam[k] >= macroCount)
                return describe (p) + ": macro link out of range";
        }
    }

    std::set<std::pair<int, int>> fedInputs;
    for (const auto& c : rack.cables)
    {
        const auto cable = "cable " + std::to_string (c.fromModule) + "." + std::to_string (c.fromPort) + " > "
                           + std::to_string (c.toModule) + "." + std::to_string (c.toPort);
        const auto* from = placed (rack, c.fromModule);
        const auto* to = placed (rack, c.toModule);
        if (from == nullptr || to == nullptr)
            return cable + ": module not placed";
        if (c.fromPort < 0 || (size_t) c.fromPort >= from->spec.outputs.size()
            || c.toPort < 0 || (size_t) c.toPort >= to->spec.inputs.size())
            return cable + ": no such port";
        // Each (module, input) pair may take one cable only, while an output may feed any number.
        if (! fedInputs.insert ({ c.toModule, c.toPort }).second)
            return cable + ": second cable into one input";
    }
    return {};
}

std::string loadAndCheck (Rack& rack, const juce::ValueTree& patch)
{
    rack.fromValueTree (patch);

    if (auto broken = brokenInvariant (rack); ! broken.empty())
        return "after the load: " + broken;
    if (rack.rows < 1 || rack.rows > 8 || rack.width < 20 || rack.width > 200)
        return "rack size outside 1..8 rows, 20..200 HP";
    for (const auto& c : rack.cables)
        if (c.colour < 0 || c.colour > 7)
            return "cable colour outside 0..7";
    // After a load the colour counter must equal the number of cables.
    if (rack.nextCableColour != (int) rack.cables.size())
        return "colour counter is not the cable count";

    // The patch is read back twice, from the tree and from text written and parsed as the program
    // does, and both must give the same rack.
    const auto written = rack.toValueTree (false);
    if (auto differs = readsBackUnchanged (rack, written, "a tree"); ! differs.empty())
        return differs;

    const auto text = text::xmlText (*written.createXml());   // as the program writes patch files
    const auto parsed = text::parseXml (text);
    if (parsed == nullptr)
        return "written patch is not XML";
    if (auto differs = readsBackUnchanged (rack, juce::ValueTree::fromXml (*parsed), "XML text"); ! differs.empty())
        return differs;

    // The loaded state is taken before the undo so that the redo can be compared with it.
    const auto loaded = rack.toValueTree (true);
    rack.undo();
    if (auto broken = brokenInvariant (rack); ! broken.empty())
        return "after undoing the load: " + broken;
    rack.redo();
    if (auto broken = brokenInvariant (rack); ! broken.empty())
        return "after redoing the load: " + broken;
    if (! rack.toValueTree (true).isEquivalentTo (loaded))
        return "undo and redo did not come back to the loaded patch";
    return {};
}
size_t capacity (const Rack& rack)
{
    // With no registered types the width is divided by INT_MAX and the result is 0.
    int narrowest = std::numeric_limits<int>::max();
    for (const auto* spec : specList())
        narrowest = std::min (narrowest, spec->widthHp);
    // Rows times how many of the narrowest registered type fit in one row: 2 rows of 100 HP with a
    // narrowest width of 4 HP give 50.
    return (size_t) (rack.rows * (rack.width / narrowest));
}

juce::ValueTree treeFromXml (const juce::String& text)
{
    const auto xml = juce::parseXML (text);
    // Text that does not parse gives an invalid ValueTree rather than a failure.
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace vond::test
