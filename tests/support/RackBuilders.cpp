#include "tests/support/RackBuilders.h"
#include "engine/Registry.h"

#include <map>

namespace vond::test
{
const ModuleSpec& fakeSpec (int widthHp)
{
    // std::map never moves its elements, so references handed out for earlier widths stay valid
    // when a new width is added; an empty type marks a slot not filled yet.
    static std::map<int, ModuleSpec> specs;
    auto& s = specs[widthHp];
    if (s.type.isEmpty())
    {
        s.type = "fake";
        s.title = "FAKE";
        s.widthHp = widthHp;
        s.params = { knob ("amount", "AMOUNT", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::medium, 0, 0),
                     knob ("depth", "DEPTH", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::medium, 0, 0) };
        s.inputs = { { "in", "IN", 0, 0 }, { "gate", "GATE", 0, 0 } };
        s.outputs = { { "out", "OUT", 0, 0 }, { "gate", "GATE", 0, 0 } };
    }
    return s;
}

const ModuleSpec& fakeMidiInSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::midiIn;
        s.title = "MIDI IN";
        s.widthHp = 8;
        s.outputs = { { "voct", "V/OCT", 0, 0 }, { "gate", "GATE", 0, 0 }, { "vel", "VEL", 0, 0 } };
        return s;
    }();
    return spec;
}

const ModuleSpec& fakeAdsrSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::adsr;
        s.title = "ADSR";
        s.widthHp = 10;
        s.inputs = { { "gate", "GATE", 0, 0 }, { "retrig", "RETRIG", 0, 0 } };
        s.outputs = { { "env", "ENV", 0, 0 }, { "inv", "INV", 0, 0 } };
        return s;
    }();
    return spec;
}

FakeModule::FakeModule (const ModuleSpec& description)
    : Module (description)
{
}

FakeModule::~FakeModule()
{
    if (onDestroy)
        onDestroy();
}

void FakeModule::process (const ProcessContext& context)
{
    if (outputs.empty())
        return;
    auto& out = outputs[0];
    out.channels = 1;
    for (int i = 0; i < context.numSamples; ++i)
        out.data[0][i] = (! inputs.empty() && inputs[0].channels > 0 ? inputs[0].data[0][i] : 0.0f) + 1.0f;
}

int placeModule (Rack& rack, std::shared_ptr<Module> module, int row, int hp)
{
    Rack::ScopedEdit edit (rack);
    // Pre-incrementing lastId gives each placed module an id one above the last handed out.
    module->id = ++rack.lastId;
    module->prepare (rack.sampleRate);
    rack.placements.push_back ({ module, row, hp });
    rack.changed();
    return module->id;
}

int placeFake (Rack& rack, const ModuleSpec& description, int row, int hp)
{
    return placeModule (rack, std::make_shared<FakeModule> (description), row, hp);
}

std::vector<int> processingOrder (const Rack::Graph& graph)
{
    std::vector<int> ids;
    // The order is taken as graph.modules holds it.
    for (const auto& m : graph.modules)
        ids.push_back (m->id);
    return ids;
}
} // namespace vond::test
