#pragma once
// Stand-in modules for rack tests, for types the registry does not make (or when a test needs
// to watch a module die), and a way to place them as addModule would.

#include "engine/Rack.h"

#include <functional>

namespace vond::test
{
// A made-up type "fake" of the given width: inputs "in" and "gate", outputs "out" and "gate",
// parameters "amount" and "depth". Built once per width, lives until exit.
const ModuleSpec& fakeSpec (int widthHp = 8);

// Stand-ins carrying the type ids and port ids of MIDI IN (8 HP, outputs "voct", "gate",
// "vel") and ADSR (10 HP, inputs "gate", "retrig", outputs "env", "inv").
const ModuleSpec& fakeMidiInSpec();
const ModuleSpec& fakeAdsrSpec();

// Writes input 0 plus 1 V to output 0 (1 channel); calls onDestroy when it dies.
struct FakeModule : Module
{
    explicit FakeModule (const ModuleSpec& description = fakeSpec());
    ~FakeModule() override;
    void process (const ProcessContext& context) override;

    std::function<void()> onDestroy;
};

// Gives the module the rack's next id, prepares it at the rack's rate, appends it at (row,
// hp) without checks and publishes, as one edit. Returns the id.
int placeModule (Rack& rack, std::shared_ptr<Module> module, int row, int hp);
int placeFake (Rack& rack, const ModuleSpec& description, int row, int hp);

// The module ids of a graph in processing order.
std::vector<int> processingOrder (const Rack::Graph& graph);
} // namespace vond::test
