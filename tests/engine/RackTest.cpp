/*
 * Tests of the Rack's editing calls: placing modules inside the rack without overlap, connecting,
 * replacing and removing cables, linking macros, removing modules, colouring cables, nesting
 * edits, and the state of a new rack. Each test builds a fresh Rack, edits it only through its
 * public calls, and then checks placements, cables, lastId, revision, the pending graph and
 * editDepth. Refused edits are expected to return 0 or change nothing, leaving revision and the
 * pending graph as they were and editDepth back at zero.
 */
#include "engine/OutputModule.h"
#include "engine/Rack.h"
#include "engine/Registry.h"
#include "tests/support/RackBuilders.h"

#include <gtest/gtest.h>

#include <limits>

namespace vond
{
namespace
{
using test::FakeModule;
using test::fakeSpec;
using test::placeFake;

// Encodes each cable's target as toModule * 10 + toPort, in cable order, so module 3 port 1
// becomes 31; the encoding stays unique only while ports stay below 10, which the two-input fakes
// keep.
std::vector<int> cableTargets (const Rack& rack)
{
    std::vector<int> targets;
    for (const auto& c : rack.cables)
        targets.push_back (c.toModule * 10 + c.toPort);
    return targets;
}

TEST (RackEdits, AddModuleStaysInsideTheRack)
{
    struct Case { int row, hp; bool added; };
    // An OUTPUT is 8 HP wide in an 84 HP, 4-row rack, so hp 76 is the last fit and row 3 the last
    // row; the largest int must be refused even though adding the width to it would overflow.
    const Case cases[] = {
        { 0, 76, true },    // 76 + 8 = 84: touches the right end
        { 0, 77, false },   // 77 + 8 > 84
        { 3, 0, true },
        { 4, 0, false },
        { -1, 0, false },
        { 0, -1, false },
        { 0, std::numeric_limits<int>::max(), false },
    };
    for (const auto& c : cases)
    {
        Rack rack;
        const int id = rack.addModule (ModuleType::output, c.row, c.hp);
        // An id of 0 means the module was refused.
        EXPECT_EQ (id != 0, c.added) << c.row << "/" << c.hp;
        EXPECT_EQ (rack.placements.size(), c.added ? 1u : 0u);
        // editDepth returns to 0 whether the add succeeded or not.
        EXPECT_EQ (rack.editDepth, 0);
    }

    Rack rack;
    // Adding by type string refuses both of these, and with nothing placed the revision stays at
    // 0.
    EXPECT_EQ (rack.addModule ("Output", 0, 0), 0);
    EXPECT_EQ (rack.addModule ("", 0, 0), 0);
    EXPECT_EQ (rack.revision.load(), 0);
}

TEST (RackEdits, NeighboursMayTouchButNotOverlap)
{
    Rack rack;
    ASSERT_EQ (rack.addModule (ModuleType::output, 1, 10), 1);   // covers 10..17

    struct Case { int row, hp; bool added; };
    // Against the module at 10..17: hp 3 covers 3..10 and hp 11 covers 11..18, so both overlap;
    // row 0 is another row; hp 2 covers 2..9 and hp 18 covers 18..25, so they only touch. The
    // cases run in order on one rack, so hp 2 is placed before hp 18 is tried.
    const Case cases[] = { { 1, 3, false }, { 1, 17, false }, { 1, 11, false }, { 0, 10, true },
                           { 1, 2, true }, { 1, 18, true } };
    for (const auto& c : cases)
        EXPECT_EQ (rack.addModule (ModuleType::output, c.row, c.hp) != 0, c.added) << c.row << "/" << c.hp;
}

TEST (RackEdits, AddedModuleIsPreparedPlacedAndPublished)
{
    Rack rack;
    // Set before the add, so the module is prepared at this rate.
    rack.sampleRate = 96000.0;
    const int id = rack.addModule (ModuleType::output, 2, 30);
    ASSERT_EQ (id, 1);
    ASSERT_EQ (rack.placements.size(), 1u);

    const auto& p = rack.placements[0];
    EXPECT_EQ (p.row, 2);
    EXPECT_EQ (p.hp, 30);
    EXPECT_EQ (p.module->id, 1);
    EXPECT_EQ (p.module->sampleRate, 96000.0);
    auto* out = dynamic_cast<OutputModule*> (p.module.get());
    ASSERT_NE (out, nullptr);
    // Checks the DC filter coefficient for 5 Hz at 96 kHz, showing that prepare ran with the
    // rack's rate.
    EXPECT_NEAR (out->dcCoefficient, std::exp (-2.0 * juce::MathConstants<double>::pi * 5.0 / 96000.0), 1e-7);

    // One accepted add gives one revision and a pending graph holding exactly that module.
    EXPECT_EQ (rack.revision.load(), 1);
    auto* graph = rack.pending.load();
    ASSERT_NE (graph, nullptr);
    ASSERT_EQ (graph->modules.size(), 1u);
    EXPECT_EQ (graph->modules[0], p.module);

    EXPECT_EQ (rack.addModule (ModuleType::output, 2, 40), 2);
    EXPECT_EQ (rack.lastId, 2);
}

TEST (RackEdits, IdsNeverWrapPastTheLargestInteger)
{
    Rack rack;
    // The next id is the largest int32; after it, every add must fail rather than wrap around.
    rack.lastId = std::numeric_limits<int32_t>::max() - 1;
    EXPECT_EQ (rack.addModule (ModuleType::output, 0, 0), std::numeric_limits<int32_t>::max());

    const int revision = rack.revision.load();
    auto* graph = rack.pending.load();
    // This slot is free, so the refusal comes only from running out of ids, and neither the
    // revision nor the pending graph moves.
    EXPECT_EQ (rack.addModule (ModuleType::output, 0, 20), 0);
    EXPECT_EQ (rack.addModuleAnywhere (ModuleType::output, 1, 0), 0);
    EXPECT_EQ (rack.placements.size(), 1u);
    EXPECT_EQ (rack.lastId, std::numeric_limits<int32_t>::max());
    EXPECT_EQ (rack.revision.load(), revision);
    EXPECT_EQ (rack.pending.load(), graph);
}

TEST (RackEdits, ConnectReplacesTheCableAlreadyInThatInput)
{
    Rack rack;
    const int a = placeFake (rack, fakeSpec(), 0, 0);
    const int b = placeFake (rack, fakeSpec(), 0, 10);
    const int c = placeFake (rack, fakeSpec(), 0, 20);

    rack.connect (a, 0, c, 0, 1);
    rack.connect (a, 1, c, 1, 2);
    rack.connect (a, 0, b, 0, 3);
    // This replaces the a-to-c cable in c's input 0; the new cable goes to the end of the list,
    // giving targets c1, b0, c0.
    rack.connect (b, 0, c, 0, 11);   // colours are stored as given

    ASSERT_EQ (rack.cables.size(), 3u);
    EXPECT_EQ (cableTargets (rack), (std::vector<int> { c * 10 + 1, b * 10 + 0, c * 10 + 0 }));
    const auto& last = rack.cables.back();
    EXPECT_EQ (last.fromModule, b);
    EXPECT_EQ (last.fromPort, 0);
    EXPECT_EQ (last.colour, 11);
}

TEST (RackEdits, ConnectRefusesWhatDoesNotExist)
{
    Rack rack;
    const int a = placeFake (rack, fakeSpec(), 0, 0);   // 2 outputs, 2 inputs
    const int b = placeFake (rack, fakeSpec(), 0, 10);

    struct Case { int from, fromPort, to, toPort; };
    const Case cases[] = {
        { 99, 0, b, 0 }, { a, 0, 99, 0 }, { 0, 0, b, 0 },   // not placed
        { a, -1, b, 0 }, { a, 0, b, -1 },                   // negative ports
        { a, 2, b, 0 }, { a, 0, b, 2 },                     // one past the last port
    };
    // None of the refused connects may publish or leave an edit open.
    const int revision = rack.revision.load();
    for (const auto& c : cases)
    {
        rack.connect (c.from, c.fromPort, c.to, c.toPort, 0);
        EXPECT_TRUE (rack.cables.empty()) << c.from << " " << c.fromPort << " " << c.to << " " << c.toPort;
    }
    EXPECT_EQ (rack.revision.load(), revision);
    EXPECT_EQ (rack.editDepth, 0);

    // A module may feed its own input.
    rack.connect (a, 1, a, 0, 0);   // into its own input
    EXPECT_EQ (rack.cables.size(), 1u);
    EXPECT_EQ (rack.revision.load(), revision + 1);
}

TEST (RackEdits, RemoveCableKeepsTheOthersInOrder)
{
    Rack rack;
    const int a = placeFake (rack, fakeSpec(), 0, 0);
    const int b = placeFake (rack, fakeSpec(), 0, 10);
    rack.connect (a, 0, b, 0, 0);
    rack.connect (a, 0, b, 1, 0);
    rack.connect (b, 0, a, 0, 0);

    const int revision = rack.revision.load();
    // Index 3 is one past the end of three cables, so nothing is removed or published.
    rack.removeCable (3);
    EXPECT_EQ (rack.cables.size(), 3u);
    EXPECT_EQ (rack.revision.load(), revision);

    // Removing index 1 (a into b's input 1) keeps the remaining two in their order.
    rack.removeCable (1);
    EXPECT_EQ (cableTargets (rack), (std::vector<int> { b * 10 + 0, a * 10 + 0 }));
    EXPECT_EQ (rack.revision.load(), revision + 1);
}

TEST (RackEdits, SetMacroLinksOnlyTheSixtyFourMacros)
{
    Rack rack;
    const int id = placeFake (rack, fakeSpec(), 0, 0);
    auto& module = *rack.placements[0].module;

    struct Case { int macro, stored; };
    // Only macros 0..63 are stored; any other number stores -1, which unlinks the parameter.
    const Case cases[] = { { 0, 0 }, { 63, 63 }, { 64, -1 }, { -5, -1 }, { 7, 7 }, { -1, -1 } };
    for (const auto& c : cases)
    {
        rack.setMacro (id, 1, c.macro);
        EXPECT_EQ (module.macroForParam[1], c.stored) << c.macro;
        EXPECT_EQ (module.macroForParam[0], -1);
    }

    rack.setMacro (id, 0, 3);
    const int revision = rack.revision.load();
    // An unknown module, a parameter one past the fake's two, and a negative parameter are all
    // ignored without a revision.
    for (auto [moduleId, param] : std::initializer_list<std::pair<int, int>> { { 99, 0 }, { id, 2 }, { id, -1 } })
        rack.setMacro (moduleId, param, 5);
    EXPECT_EQ (module.macroForParam, (std::vector<int32_t> { 3, -1 }));
    EXPECT_EQ (rack.revision.load(), revision);
}

TEST (RackEdits, RemoveModuleTakesItsCablesAndLivesOnInAGraphTheAudioSideHolds)
{
    Rack rack;
    bool died = false;
    auto doomed = std::make_shared<FakeModule>();
    doomed->onDestroy = [&died] { died = true; };
    const int a = placeFake (rack, fakeSpec(), 0, 0);
    const int b = test::placeModule (rack, std::move (doomed), 0, 10);
    const int c = placeFake (rack, fakeSpec(), 0, 20);
    rack.connect (a, 0, c, 0, 0);
    rack.connect (a, 0, b, 0, 0);
    rack.connect (b, 0, c, 1, 0);
    rack.connect (c, 0, a, 0, 0);

    // The audio side runs the graph that still names the module.
    rack.current = rack.pending.exchange (nullptr);

    rack.removeModule (b);
    EXPECT_EQ (rack.placements.size(), 2u);
    EXPECT_EQ (cableTargets (rack), (std::vector<int> { c * 10 + 0, a * 10 + 0 }));
    // Still alive because the current graph holds it.
    EXPECT_FALSE (died);
    ASSERT_NE (rack.pending.load(), nullptr);
    EXPECT_EQ (rack.pending.load()->modules.size(), 2u);

    // Handed back, it is freed here by the next collection.
    rack.retired[3].store (rack.current);
    rack.current = nullptr;
    EXPECT_FALSE (died);
    // Collecting the retired slot drops the graph's last reference, so the module is destroyed
    // here.
    rack.collectGarbage();
    EXPECT_TRUE (died);
}

TEST (RackEdits, CableColourBumpsTheRevisionWithoutPublishing)
{
    Rack rack;
    const int a = placeFake (rack, fakeSpec(), 0, 0);
    rack.connect (a, 0, a, 0, 0);
    auto* graph = rack.pending.load();
    const int revision = rack.revision.load();

    // A colour change bumps the revision but publishes no new graph.
    rack.setCableColour (0, 6);
    EXPECT_EQ (rack.cables[0].colour, 6);
    EXPECT_EQ (rack.revision.load(), revision + 1);
    EXPECT_EQ (rack.pending.load(), graph);

    // No cable at index 1, so nothing changes.
    rack.setCableColour (1, 2);
    EXPECT_EQ (rack.revision.load(), revision + 1);
}

TEST (RackEdits, EditsNestedInOneScopedEditLeaveTheDepthBalanced)
{
    Rack rack;
    {
        // The outermost ScopedEdit raises the depth to 1; edits made inside it leave it at 1.
        Rack::ScopedEdit edit (rack);
        EXPECT_EQ (rack.editDepth, 1);
        const int id = rack.addModule (ModuleType::output, 0, 0);
        rack.addModuleAnywhere (ModuleType::output, 0, 0);
        rack.setMacro (id, 0, 1);
        rack.setRackSize (4, 100);
        EXPECT_EQ (rack.editDepth, 1);
    }
    EXPECT_EQ (rack.editDepth, 0);
    EXPECT_EQ (rack.placements.size(), 2u);
    EXPECT_EQ (rack.width, 100);
}

TEST (RackEdits, NewRackStartsEmptyWithItsTimerRunning)
{
    Rack rack;
    EXPECT_EQ (rack.rows, 4);
    EXPECT_EQ (rack.width, 84);
    EXPECT_EQ (rack.sampleRate, 48000.0);
    EXPECT_EQ (rack.pending.load(), nullptr);
    for (auto& slot : rack.retired)
        EXPECT_EQ (slot.load(), nullptr);
    EXPECT_TRUE (rack.cullingEnabled);
    EXPECT_EQ (rack.fadeGain, 1.0f);
    EXPECT_TRUE (rack.isTimerRunning());
    // The rack's timer ticks every 50 ms.
    EXPECT_EQ (rack.getTimerInterval(), 50);
}
} // namespace
} // namespace vond
