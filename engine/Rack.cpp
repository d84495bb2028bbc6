// The rack model and its edits. Every edit runs on the message thread as one ScopedEdit: it
// holds the recursive lock, counts the edit depth so that nested edits make one undo step, and
// ends in changed() when modules, cables or macro links changed. Moves, resizes and cable
// colours only bump the revision: the graph does not depend on them until the next publish.

#include "engine/Rack.h"
#include "engine/Registry.h"

#include <algorithm>
#include <limits>

namespace vond
{
const Placement* Rack::findPlacement (int moduleId) const
{
    for (const auto& p : placements)
        if (p.module->id == moduleId)
            return &p;
    return nullptr;
}

Rack::ScopedEdit::ScopedEdit (Rack& rackToEdit)
    : rack (rackToEdit), hold (rackToEdit.lock)
{
    if (rack.editDepth++ == 0)
        rack.checkpoint();
}

Rack::ScopedEdit::~ScopedEdit()
{
    --rack.editDepth;
}

Rack::Rack()
{
    for (auto& slot : retired)
        slot.store (nullptr);

    // Room for the note-ons of every held note plus a busy block, so the audio thread's
    // rebuild after a faded swap does not allocate (32768 bytes ask for 49160).
    retriggerMidi.ensureSize (retriggerMidiBytes);

    startTimerHz (20);
}

Rack::~Rack()
{
    stopTimer();
    delete pending.exchange (nullptr);
    collectGarbage();
    delete current;
    delete previous;
    current = previous = nullptr;
}

void Rack::timerCallback()
{
    collectGarbage();

    // Taken, and the graph it replaced handed back: nothing more comes until the next publish.
    if (pending.load() == nullptr && liveGraphs <= 1)
        stopTimer();
}

int Rack::addModule (const juce::String& type, int row, int hp)
{
    ScopedEdit edit (*this);

    const auto* spec = findSpec (type);
    if (spec == nullptr)
        return 0;

    const int w = spec->widthHp;
    if (row < 0 || hp < 0 || row >= rows || hp > width - w || ! isFree (row, hp, w))
        return 0;

    // Ids never wrap: a rack that has handed out the largest id takes no more modules.
    if (lastId < 0 || lastId == std::numeric_limits<int32_t>::max())
        return 0;

    std::shared_ptr<Module> module = createModule (type);
    if (module == nullptr)
        return 0;

    module->id = ++lastId;
    module->prepare (sampleRate);
    placements.push_back ({ module, row, hp });
    changed();
    return module->id;
}

int Rack::addModuleAnywhere (const juce::String& type, int row, int hp)
{
    ScopedEdit edit (*this);

    const auto* spec = findSpec (type);
    if (spec == nullptr)
        return 0;

    int r = 0, h = 0;
    if (! nearestFree (row, hp, spec->widthHp, r, h))
        return 0;

    return addModule (type, r, h);
}

void Rack::connect (int fromModule, int fromPort, int toModule, int toPort, int colour)
{
    ScopedEdit edit (*this);

    const auto* from = findPlacement (fromModule);
    const auto* to = findPlacement (toModule);
    if (from == nullptr || to == nullptr || fromPort < 0 || toPort < 0
        || (size_t) fromPort >= from->module->spec.outputs.size()
        || (size_t) toPort >= to->module->spec.inputs.size())
        return;

    // One cable per input: a new one replaces whatever was plugged in there.
    const auto existing = std::find_if (cables.begin(), cables.end(), [&] (const Cable& c)
                                        { return c.toModule == toModule && c.toPort == toPort; });
    if (existing != cables.end())
        cables.erase (existing);

    cables.push_back ({ fromModule, fromPort, toModule, toPort, colour });
    changed();
}

void Rack::removeCable (size_t index)
{
    ScopedEdit edit (*this);

    if (index >= cables.size())
        return;

    cables.erase (cables.begin() + (std::ptrdiff_t) index);
    changed();
}

void Rack::setMacro (int moduleId, int param, int macro)
{
    ScopedEdit edit (*this);

    const auto* p = findPlacement (moduleId);
    if (p == nullptr || param < 0 || (size_t) param >= p->module->macroForParam.size())
        return;

    p->module->macroForParam[(size_t) param] = (macro >= 0 && macro < macroCount) ? macro : -1;
    changed();
}

void Rack::removeModule (int moduleId)
{
    ScopedEdit edit (*this);

    cables.erase (std::remove_if (cables.begin(), cables.end(), [moduleId] (const Cable& c)
                                  { return c.fromModule == moduleId || c.toModule == moduleId; }),
                  cables.end());

    // The module itself lives on while a published graph still holds it.
    placements.erase (std::remove_if (placements.begin(), placements.end(), [moduleId] (const Placement& p)
                                      { return p.module->id == moduleId; }),
                      placements.end());
    changed();
}

void Rack::setCableColour (size_t cableIndex, int colour)
{
    ScopedEdit edit (*this);

    if (cableIndex >= cables.size())
        return;

    cables[cableIndex].colour = colour;
    ++revision;
}

bool Rack::isFree (int row, int h, int w) const
{
    for (const auto& q : placements)
        if (q.row == row && q.module->id != 0
            && q.hp < h + w && q.hp + q.module->spec.widthHp > h)
            return false;
    return true;
}
} // namespace vond
