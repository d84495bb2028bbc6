// Compiling the model into a processing graph and handing it to the audio thread.
//
// Only the message thread allocates or frees graphs. It exchanges each new graph into
// `pending`; the audio thread exchanges it out and later stores graphs it has finished with
// into an empty `retired` slot, which collectGarbage() empties here. Each graph thus has exactly
// one owner at a time, and modules dropped from the rack die with their last graph, here too.

#include "engine/Rack.h"
#include "engine/OutputModule.h"
#include "engine/Registry.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace vond
{
Rack::HoldPublishing::HoldPublishing (Rack& rackToHold)
    : rack (rackToHold)
{
    ++rack.holdCount;
}

Rack::HoldPublishing::~HoldPublishing()
{
    if (--rack.holdCount == 0 && rack.publishPending)
        rack.changed();
}

void Rack::changed()
{
    const juce::ScopedLock hold (lock);

    if (holdCount > 0)
    {
        publishPending = true;
        return;
    }

    publishPending = false;
    auto graph = buildGraph();

    collectGarbage();

    // A graph the audio thread never took is ours again and goes at once.
    ++liveGraphs;
    if (auto* untaken = pending.exchange (graph.release()))
    {
        delete untaken;
        --liveGraphs;
    }
    if (! isTimerRunning())
        startTimerHz (20);   // to free the graph this one replaces once the audio thread is done with it

    if (fadeOnNextPublish)
    {
        fadeOnNextPublish = false;
        ++fadeRequests;
    }
    ++revision;
}

void Rack::collectGarbage()
{
    for (auto& slot : retired)
        if (auto* graph = slot.exchange (nullptr))
        {
            delete graph;
            --liveGraphs;
        }
}

std::unique_ptr<Rack::Graph> Rack::buildGraph() const
{
    auto graph = std::make_unique<Graph>();

    // The first placed module of each id.
    std::unordered_map<int32_t, Module*> byId;
    for (const auto& p : placements)
        byId.emplace (p.module->id, p.module.get());

    const auto find = [&byId] (int32_t id) -> Module*
    {
        const auto it = byId.find (id);
        return it != byId.end() ? it->second : nullptr;
    };

    // Processing order: reading order (row, then hp), but each module waits for the modules
    // that feed it. MIDI IN always goes first; a feedback loop is broken by running the first
    // waiting module before its sources, so it reads their previous sub-block.
    std::vector<const Placement*> waiting;
    for (const auto& p : placements)
        waiting.push_back (&p);
    std::stable_sort (waiting.begin(), waiting.end(), [] (const Placement* a, const Placement* b)
                      { return a->row != b->row ? a->row < b->row : a->hp < b->hp; });

    std::unordered_map<int32_t, std::vector<int32_t>> sourcesOf;   // module id -> other modules feeding it
    for (const auto& c : cables)
        if (c.fromModule != c.toModule)
            sourcesOf[c.toModule].push_back (c.fromModule);

    std::unordered_set<int32_t> emitted;
    const auto ready = [&] (const Placement* p)
    {
        const auto it = sourcesOf.find (p->module->id);
        if (it == sourcesOf.end())
            return true;
        return std::all_of (it->second.begin(), it->second.end(),
                            [&emitted] (int32_t id) { return emitted.count (id) > 0; });
    };

    while (! waiting.empty())
    {
        const auto midi = std::find_if (waiting.begin(), waiting.end(), [] (const Placement* p)
                                        { return p->module->spec.type == ModuleType::midiIn; });
        if (midi != waiting.end())
            std::rotate (waiting.begin(), midi, midi + 1);

        auto chosen = std::find_if (waiting.begin(), waiting.end(), ready);
        if (chosen == waiting.end())
            chosen = waiting.begin();

        graph->modules.push_back ((*chosen)->module);
        emitted.insert ((*chosen)->module->id);
        waiting.erase (chosen);
    }

    for (const auto& module : graph->modules)
    {
        auto& m = *module;

        for (size_t i = 0; i < m.inputs.size(); ++i)
        {
            const OutputPort* source = nullptr;
            const auto cable = std::find_if (cables.begin(), cables.end(), [&] (const Cable& c)
                                             { return c.toModule == m.id && c.toPort == (int32_t) i; });
            if (cable != cables.end())
                if (auto* from = find (cable->fromModule))
                    if (cable->fromPort >= 0 && (size_t) cable->fromPort < from->outputs.size())
                        source = &from->outputs[(size_t) cable->fromPort];
            graph->bindings.push_back ({ &m.inputs[i], source });
        }

        for (size_t j = 0; j < m.outputs.size(); ++j)
        {
            const bool connected = std::any_of (cables.begin(), cables.end(), [&] (const Cable& c)
                                                { return c.fromModule == m.id && c.fromPort == (int32_t) j; });
            graph->outputFlags.push_back ({ &m.outputs[j], connected });
        }

        for (size_t p = 0; p < m.macroForParam.size(); ++p)
        {
            const auto macro = m.macroForParam[p];
            if (macro >= 0 && macro < macroCount)
                graph->macroLinks.push_back ({ &m, (int32_t) p, macro });
        }

        if (auto* out = dynamic_cast<OutputModule*> (&m))
            graph->outputs.push_back (out);

        graph->roles.push_back (m.spec.type == ModuleType::midiIn ? Graph::midiIn
                                : m.spec.type == ModuleType::adsr ? Graph::adsr
                                                                  : Graph::other);
    }

    // Polyphonic modules may skip silent voices only when an envelope follows the MIDI gates.
    if (cullingEnabled && ! cables.empty() && ! placements.empty())
    {
        for (const auto& c : cables)
        {
            const auto* from = find (c.fromModule);
            const auto* to = find (c.toModule);
            if (from == nullptr || to == nullptr || c.fromPort < 0 || c.toPort < 0
                || (size_t) c.fromPort >= from->spec.outputs.size() || (size_t) c.toPort >= to->spec.inputs.size())
                continue;

            if (from->spec.type == ModuleType::midiIn && from->spec.outputs[(size_t) c.fromPort].id == "gate"
                && to->spec.type == ModuleType::adsr && to->spec.inputs[(size_t) c.toPort].id == "gate")
            {
                graph->voiceCulling = true;
                break;
            }
        }
    }

    return graph;
}
} // namespace vond
