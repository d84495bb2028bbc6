#include "engine/Rack.h"
#include "engine/Registry.h"
#include "tests/support/ModuleRun.h"
#include "tests/support/RackChecks.h"

#include <gtest/gtest.h>

#include <functional>

namespace vond
{
namespace
{
using test::paramIndex;
using test::treeFromXml;

std::shared_ptr<Module> placedModule (const Rack& rack, int id)
{
    for (const auto& p : rack.placements)
        if (p.module->id == id)
            return p.module;
    return nullptr;
}

std::vector<Module*> moduleObjects (const Rack& rack)
{
    std::vector<Module*> objects;
    for (const auto& p : rack.placements)
        objects.push_back (p.module.get());
    return objects;
}

// Runs a module on its own for n samples, in sub-blocks of 32, and returns voice 0 of an output.
std::vector<float> run (Module& m, int n, int output)
{
    for (auto& out : m.outputs)
        out.connected = true;

    juce::MidiBuffer midi;
    ProcessContext context;
    context.sampleRate = m.sampleRate;
    context.midi = &midi;

    std::vector<float> samples;
    for (int done = 0; done < n; done += maxBlock)
    {
        context.numSamples = std::min (maxBlock, n - done);
        m.process (context);
        const float* data = m.outputs[(size_t) output].data[0];
        samples.insert (samples.end(), data, data + context.numSamples);
    }
    return samples;
}

constexpr int vcoSaw = 2, vcoSqr = 3;
constexpr int outLeft = 0, outRight = 1;

TEST (RackUndoHistory, CheckpointRecordsOnlyWhatDiffersFromTheNewestStep)
{
    Rack rack;
    rack.checkpoint();
    rack.checkpoint();
    EXPECT_EQ (rack.undoStack.size(), 1u);

    // The edit's own checkpoint finds the same empty rack and adds nothing.
    const int vco = rack.addModule (ModuleType::vco, 0, 0);
    EXPECT_EQ (rack.undoStack.size(), 1u);

    // Nested edits make one step: the checkpoint is taken only by the outermost.
    {
        Rack::ScopedEdit edit (rack);
        const int out = rack.addModule (ModuleType::output, 0, 20);
        rack.connect (vco, vcoSaw, out, outLeft, 0);
        rack.setMacro (vco, 0, 3);
    }
    ASSERT_EQ (rack.undoStack.size(), 2u);
    EXPECT_EQ (rack.undoStack.back().getNumChildren(), 1);   // the VCO alone

    rack.undo();
    EXPECT_EQ (rack.placements.size(), 1u);
    EXPECT_TRUE (rack.cables.empty());
    EXPECT_EQ (rack.placements[0].module->macroForParam[0], -1);
}

TEST (RackUndoHistory, KeepsTheNewestHundredSteps)
{
    Rack rack;
    rack.addModule (ModuleType::vco, 0, 0);   // step 1: the empty rack
    const auto vco = rack.placements[0].module;
    const int fine = paramIndex (*vco, "fine");
    for (int i = 1; i <= 100; ++i)   // steps 2..101
    {
        vco->setParam (fine, (float) i * 0.25f);
        rack.checkpoint();
    }

    ASSERT_EQ (rack.undoStack.size(), 100u);   // the empty rack is gone
    EXPECT_EQ ((double) rack.undoStack.front().getChild (0)["p_fine"], 0.25);
    EXPECT_EQ ((double) rack.undoStack.back().getChild (0)["p_fine"], 25.0);

    // Undoing everything ends at the oldest step kept. The newest step equals the current patch
    // and is dropped, so 99 steps move over to the redo history.
    for (int i = 0; i < 120; ++i)
        rack.undo();
    EXPECT_EQ (rack.placements.size(), 1u);
    EXPECT_EQ (rack.placements[0].module->param (fine), 0.25f);
    EXPECT_TRUE (rack.undoStack.empty());
    EXPECT_EQ (rack.redoStack.size(), 99u);
}

TEST (RackUndoHistory, NewEditEmptiesRedoASkippedCheckpointKeepsIt)
{
    Rack rack;
    rack.addModule (ModuleType::vco, 0, 0);
    rack.addModule (ModuleType::vco, 0, 10);
    rack.undo();
    ASSERT_EQ (rack.redoStack.size(), 1u);
    rack.addModule (ModuleType::output, 1, 0);
    EXPECT_TRUE (rack.redoStack.empty());
    rack.redo();
    EXPECT_EQ (rack.placements.size(), 2u);   // the first VCO and the OUTPUT

    // After an undo the patch is moved back, without a checkpoint, to the step below (as a
    // macro moving a knob would): the next checkpoint equals that step and keeps the redo.
    Rack other;
    other.addModule (ModuleType::vco, 0, 0);
    const auto vco = other.placements[0].module;
    const int tune = paramIndex (*vco, "tune");
    for (float value : { 1.0f, 2.0f })
    {
        other.checkpoint();
        vco->setParam (tune, value);
    }
    other.undo();   // back at 1 semitone, the step below holds 0
    ASSERT_EQ (other.redoStack.size(), 1u);
    vco->setParam (tune, 0.0f);
    other.checkpoint();
    EXPECT_EQ (other.redoStack.size(), 1u);
    other.redo();
    EXPECT_EQ (other.placements[0].module->param (tune), 2.0f);
}

TEST (RackUndoHistory, RefusedEditRecordsTheCurrentPatchAndUndoSkipsIt)
{
    Rack rack;
    const int vco = rack.addModule (ModuleType::vco, 0, 0);
    const int out = rack.addModule (ModuleType::output, 0, 20);
    const auto withBoth = rack.toValueTree (true);
    ASSERT_EQ (rack.undoStack.size(), 2u);   // empty rack, VCO alone

    rack.connect (vco, 9, out, outLeft, 0);   // no such output: refused, yet recorded
    ASSERT_EQ (rack.undoStack.size(), 3u);
    EXPECT_TRUE (rack.undoStack.back().isEquivalentTo (withBoth));

    // A real edit now finds its checkpoint already there.
    rack.connect (vco, vcoSaw, out, outLeft, 0);
    EXPECT_EQ (rack.undoStack.size(), 3u);

    rack.undo();
    EXPECT_TRUE (rack.toValueTree (true).isEquivalentTo (withBoth));

    // An undo right after a refusal drops the step the refusal recorded (it equals the current
    // patch) and goes back before the last real change, the adding of the OUTPUT.
    rack.connect (vco, 9, out, outLeft, 0);
    rack.undo();
    EXPECT_EQ (rack.placements.size(), 1u);
}

TEST (RackUndoHistory, NothingToUndoOrRedoChangesNothing)
{
    Rack rack;
    rack.addModule (ModuleType::vco, 0, 0);
    rack.clearHistory();
    const int revision = rack.revision.load();

    rack.undo();
    rack.redo();
    EXPECT_EQ (rack.revision.load(), revision);
    EXPECT_TRUE (rack.undoStack.empty());
    EXPECT_TRUE (rack.redoStack.empty());

    // Steps that all equal the current patch are dropped, and nothing is restored.
    rack.checkpoint();
    rack.undoStack.push_back (rack.toValueTree (true));
    rack.undo();
    EXPECT_EQ (rack.revision.load(), revision);
    EXPECT_TRUE (rack.undoStack.empty());
    EXPECT_TRUE (rack.redoStack.empty());
    EXPECT_EQ (rack.placements.size(), 1u);
}

TEST (RackUndoHistory, UndoAndRedoWalkTheStepsBothWays)
{
    Rack rack;
    std::vector<juce::ValueTree> states { rack.toValueTree (true) };
    const int vco = rack.addModule (ModuleType::vco, 0, 0);
    states.push_back (rack.toValueTree (true));
    const int out = rack.addModule (ModuleType::output, 1, 0);
    states.push_back (rack.toValueTree (true));
    rack.connect (vco, vcoSqr, out, outRight, 5);
    states.push_back (rack.toValueTree (true));
    rack.setRackSize (2, 40);
    states.push_back (rack.toValueTree (true));

    for (int i = (int) states.size() - 2; i >= 0; --i)
    {
        rack.undo();
        EXPECT_TRUE (rack.toValueTree (true).isEquivalentTo (states[(size_t) i])) << i;
        EXPECT_EQ (test::brokenInvariant (rack), "");
    }
    for (size_t i = 1; i < states.size(); ++i)
    {
        rack.redo();
        EXPECT_TRUE (rack.toValueTree (true).isEquivalentTo (states[i])) << i;
    }
    EXPECT_EQ (rack.width, 40);
    EXPECT_TRUE (rack.redoStack.empty());
}

TEST (RackUndoHistory, UndoneIdsAreNotHandedOutAgain)
{
    Rack rack;
    rack.addModule (ModuleType::vco, 0, 0);
    rack.addModule (ModuleType::output, 0, 20);
    rack.undo();
    EXPECT_EQ (rack.placements.size(), 1u);
    EXPECT_EQ (rack.lastId, 2);
    EXPECT_EQ (rack.addModule (ModuleType::output, 0, 20), 3);
}

TEST (RackUndoRestore, KnobCableAndMoveUndoKeepTheOscillatorRunning)
{
    Rack rack;
    const int vco = rack.addModule (ModuleType::vco, 0, 0);
    const int out = rack.addModule (ModuleType::output, 0, 20);
    const auto objects = moduleObjects (rack);
    const auto running = rack.placements[0].module;
    auto untouched = createModule (ModuleType::vco);
    untouched->prepare (rack.sampleRate);

    // 1000 samples in, the oscillator is part-way through a cycle.
    ASSERT_EQ (run (*running, 1000, vcoSaw), run (*untouched, 1000, vcoSaw));
    const int fades = rack.fadeRequests.load();
    const int tune = paramIndex (*running, "tune");

    rack.checkpoint();   // a knob turn on the panel
    running->setParam (tune, 7.0f);
    rack.undo();
    EXPECT_EQ (running->param (tune), 0.0f);

    rack.connect (vco, vcoSaw, out, outLeft, 1);
    rack.undo();
    EXPECT_TRUE (rack.cables.empty());

    ASSERT_TRUE (rack.applyMoves (rack.planDrop (vco, 2, 30)));
    rack.undo();
    EXPECT_EQ (rack.placements[0].row, 0);
    EXPECT_EQ (rack.placements[0].hp, 0);

    rack.redo();
    EXPECT_EQ (rack.placements[0].row, 2);
    rack.undo();

    EXPECT_EQ (moduleObjects (rack), objects);
    EXPECT_EQ (rack.fadeRequests.load(), fades);

    // It carries on where it was, like one nobody touched; one that started over sounds different.
    auto restarted = createModule (ModuleType::vco);
    restarted->prepare (rack.sampleRate);
    const auto next = run (*running, 1000, vcoSaw);
    EXPECT_EQ (next, run (*untouched, 1000, vcoSaw));
    EXPECT_NE (next, run (*restarted, 1000, vcoSaw));
}

TEST (RackUndoRestore, OutputFadesOnlyWhenTheOutputModulesChange)
{
    struct Case
    {
        const char* name;
        std::function<void (Rack&)> edit;
        bool fades;
    };
    const Case cases[] = {
        { "adding an OUTPUT", [] (Rack& r) { r.addModule (ModuleType::output, 1, 0); }, true },
        { "removing the OUTPUT", [] (Rack& r) { r.removeModule (2); }, true },
        { "adding a VCO", [] (Rack& r) { r.addModule (ModuleType::vco, 1, 0); }, false },
        { "removing the VCO", [] (Rack& r) { r.removeModule (1); }, false },
        { "a cable into the OUTPUT", [] (Rack& r) { r.connect (1, vcoSqr, 2, outRight, 0); }, false },
        { "a knob of the OUTPUT", [] (Rack& r) { r.checkpoint(); r.placements[1].module->setParam (0, 0.0f); }, false },
        { "loading a patch whose OUTPUT has another id",
          [] (Rack& r) { r.fromValueTree (treeFromXml (R"(<PATCH><MODULE id="7" type="output"/></PATCH>)")); }, true },
        // Restoring takes over the loaded OUTPUT when id and type match, so the sound does not jump.
        { "loading a patch whose OUTPUT has the same id",
          [] (Rack& r) { r.fromValueTree (treeFromXml (R"(<PATCH><MODULE id="2" type="output"/></PATCH>)")); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rack rack;
        rack.addModule (ModuleType::vco, 0, 0);
        rack.addModule (ModuleType::output, 0, 20);
        rack.connect (1, vcoSaw, 2, outLeft, 0);
        rack.clearHistory();

        c.edit (rack);
        const int fades = rack.fadeRequests.load();
        rack.undo();
        EXPECT_EQ (rack.fadeRequests.load() - fades, c.fades ? 1 : 0);
        EXPECT_FALSE (rack.fadeOnNextPublish);
        rack.redo();
        EXPECT_EQ (rack.fadeRequests.load() - fades, c.fades ? 2 : 0);
    }
}

TEST (RackUndoRestore, RemovedModuleReturnsFreshPreparedWithItsSettings)
{
    Rack rack;
    const int vco = rack.addModule (ModuleType::vco, 0, 0);
    const int out = rack.addModule (ModuleType::output, 1, 8);
    auto& osc = *rack.placements[0].module;
    const int tune = paramIndex (osc, "tune"), pw = paramIndex (osc, "pw"), fine = paramIndex (osc, "fine");
    osc.setParam (tune, 5.0f);
    osc.setParam (pw, 0.3f);
    rack.setMacro (vco, fine, 9);
    rack.connect (vco, vcoSaw, out, outLeft, 4);
    rack.connect (vco, vcoSqr, out, outRight, 2);
    std::weak_ptr<Module> removed = rack.placements[0].module;
    auto* output = rack.placements[1].module.get();

    rack.sampleRate = 44100.0;
    rack.removeModule (vco);
    rack.undo();

    ASSERT_EQ (rack.placements.size(), 2u);
    const auto back = placedModule (rack, vco);
    ASSERT_NE (back, nullptr);
    EXPECT_NE (back, removed.lock());
    EXPECT_EQ (back->spec.type, "vco");
    EXPECT_EQ (back->sampleRate, 44100.0);
    EXPECT_EQ (back->param (tune), 5.0f);
    EXPECT_EQ (back->param (pw), 0.3f);
    EXPECT_EQ (back->macroForParam[(size_t) fine], 9);
    EXPECT_EQ (rack.placements[0].module, back);   // its place in the list, too
    EXPECT_EQ (rack.placements[0].row, 0);
    EXPECT_EQ (rack.placements[1].module.get(), output);

    ASSERT_EQ (rack.cables.size(), 2u);
    EXPECT_EQ (rack.cables[0].fromPort, vcoSaw);
    EXPECT_EQ (rack.cables[0].colour, 4);
    EXPECT_EQ (rack.cables[1].toPort, outRight);
    EXPECT_EQ (rack.cables[1].colour, 2);
    EXPECT_EQ (test::brokenInvariant (rack), "");
}

TEST (RackUndoRestore, UndoOfALoadKeepsLoadedModulesWhoseIdAndTypeMatch)
{
    Rack rack;
    rack.addModule (ModuleType::vco, 0, 0);
    rack.addModule (ModuleType::output, 0, 20);

    rack.fromValueTree (treeFromXml (R"(<PATCH><MODULE id="1" type="vco" row="1" p_tune="3"/>
                                        <MODULE id="2" type="midi_in" row="1" hp="20"/>
                                        <MODULE id="3" type="output" row="2"/></PATCH>)"));
    const auto loadedVco = placedModule (rack, 1);
    const auto loadedMidi = placedModule (rack, 2);
    const int fades = rack.fadeRequests.load();

    rack.undo();
    ASSERT_EQ (rack.placements.size(), 2u);
    EXPECT_EQ (placedModule (rack, 1), loadedVco);   // same id and type: taken over
    EXPECT_EQ (loadedVco->param (paramIndex (*loadedVco, "tune")), 0.0f);
    EXPECT_EQ (rack.placements[0].row, 0);
    const auto output = placedModule (rack, 2);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->spec.type, "output");          // same id, other type: made afresh
    EXPECT_EQ (rack.fadeRequests.load(), fades + 1);

    rack.redo();
    EXPECT_EQ (placedModule (rack, 1), loadedVco);
    EXPECT_NE (placedModule (rack, 2), loadedMidi);
    EXPECT_EQ (placedModule (rack, 2)->spec.type, "midi_in");
    EXPECT_EQ (test::brokenInvariant (rack), "");
}
} // namespace
} // namespace vond
