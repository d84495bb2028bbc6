/*
 * Tests how a Rack turns its model into a published Graph and hands it to the audio side. The
 * graph fixes the processing order, binds each input to a source output or to none, and flags
 * which outputs are connected. It also lists macro links, roles, OUTPUT modules and whether voice
 * culling applies. Publishing goes through the atomic `pending` pointer, and the audio side keeps
 * `current` and `previous`. Graphs come back through the `retired` slots, where the timer, a later
 * publish or the rack's destructor frees them on this thread. The last test runs that hand-over
 * against a real audio thread.
 */
#include "engine/OutputModule.h"
#include "engine/Rack.h"
#include "engine/Registry.h"
#include "tests/support/RackBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <tuple>
#include <utility>

namespace vond
{
namespace
{
using test::FakeModule;
using test::fakeAdsrSpec;
using test::fakeMidiInSpec;
using test::fakeSpec;
using test::placeFake;
using test::processingOrder;

// Reads the graph the last publish left in `pending` without taking it, so the rack still owns it;
// the test records a failure when nothing was published.
const Rack::Graph& pendingGraph (const Rack& rack)
{
    auto* graph = rack.pending.load();
    EXPECT_NE (graph, nullptr);
    return *graph;
}

// Reading order is row first, then hp. For example, placements (1,0), (0,20) and (0,4) run as
// indices 2, 1, 0. A MIDI IN always leads. A module waits for its sources unless they form a loop,
// and a loop is broken in reading order. In "a module fed by a loop waits for it", index 1 at
// (0,40) reads before index 2 at (1,0), but it is fed by 2, so it runs last.
TEST (RackGraphOrder, SourcesRunFirstMidiInLeadsAndLoopsBreakInReadingOrder)
{
    enum Kind { fake, midi };
    struct Placed { Kind kind; int row, hp; };
    struct Case
    {
        const char* name;
        std::vector<Placed> modules;                // ids 1..n in this order
        std::vector<std::pair<int, int>> cables;    // (from index, to index), output 0 to input 0
        std::vector<int> order;                     // indices
    };
    const Case cases[] = {
        { "unconnected modules run in reading order", { { fake, 1, 0 }, { fake, 0, 20 }, { fake, 0, 4 } }, {},
          { 2, 1, 0 } },
        { "MIDI IN first wherever it sits", { { fake, 0, 0 }, { midi, 3, 40 } }, { { 1, 0 } }, { 1, 0 } },
        { "MIDI IN first even when nothing is patched", { { fake, 0, 0 }, { midi, 2, 0 }, { midi, 1, 0 } }, {},
          { 2, 1, 0 } },
        { "a chain placed right to left runs source first",
          { { fake, 0, 0 }, { fake, 0, 10 }, { fake, 0, 20 } }, { { 2, 1 }, { 1, 0 } }, { 2, 1, 0 } },
        { "a feedback pair runs in reading order", { { fake, 1, 0 }, { fake, 0, 0 } }, { { 0, 1 }, { 1, 0 } },
          { 1, 0 } },
        { "a module fed by a loop waits for it",
          { { fake, 0, 0 }, { fake, 0, 40 }, { fake, 1, 0 } }, { { 0, 2 }, { 2, 0 }, { 2, 1 } }, { 0, 2, 1 } },
        { "a cable into its own input does not delay a module", { { fake, 0, 0 }, { fake, 0, 10 } },
          { { 0, 0 } }, { 0, 1 } },
    };

    // Each case starts from a fresh rack, so the ids run 1..n in placement order and each index
    // maps to its id through `ids`.
    for (const auto& c : cases)
    {
        Rack rack;
        std::vector<int> ids;
        for (const auto& m : c.modules)
            ids.push_back (placeFake (rack, m.kind == midi ? fakeMidiInSpec() : fakeSpec(), m.row, m.hp));
        for (const auto& [from, to] : c.cables)
            rack.connect (ids[(size_t) from], 0, ids[(size_t) to], 0, 0);

        std::vector<int> expected;
        for (int index : c.order)
            expected.push_back (ids[(size_t) index]);
        // Compares ids rather than indices, so a case names its order by placement index as in
        // `order`.
        EXPECT_EQ (processingOrder (pendingGraph (rack)), expected) << c.name;
    }
}

// `b` is placed first but sits on row 1, so `a` runs first and both lists follow that order: the
// two inputs of `a`, then the two of `b`. There is one binding per input, whether or not it is
// patched, with a null source where no cable arrives. There is one flag per output.
TEST (RackGraphBindings, EveryPortGetsABindingOrFlagInProcessingOrder)
{
    Rack rack;
    const int b = placeFake (rack, fakeSpec(), 1, 0);
    const int a = placeFake (rack, fakeSpec(), 0, 0);
    rack.connect (a, 1, b, 1, 0);   // a.gate -> b.gate
    // This cable makes `a.outputs[1]` connected and binds both `a.inputs[0]` and `b.inputs[1]` to
    // it, which is why that output alone is flagged true below.
    rack.connect (a, 1, a, 0, 0);   // a.gate -> a.in: its own previous sub-block

    const auto& graph = pendingGraph (rack);
    ASSERT_EQ (processingOrder (graph), (std::vector<int> { a, b }));
    auto& ma = *graph.modules[0];
    auto& mb = *graph.modules[1];

    ASSERT_EQ (graph.bindings.size(), 4u);
    const Rack::Graph::Binding expectedBindings[] = {
        { &ma.inputs[0], &ma.outputs[1] }, { &ma.inputs[1], nullptr },
        { &mb.inputs[0], nullptr }, { &mb.inputs[1], &ma.outputs[1] },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (graph.bindings[i].input, expectedBindings[i].input) << i;
        EXPECT_EQ (graph.bindings[i].source, expectedBindings[i].source) << i;
    }

    ASSERT_EQ (graph.outputFlags.size(), 4u);
    const Rack::Graph::OutputFlag expectedFlags[] = {
        { &ma.outputs[0], false }, { &ma.outputs[1], true }, { &mb.outputs[0], false }, { &mb.outputs[1], false },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (graph.outputFlags[i].output, expectedFlags[i].output) << i;
        EXPECT_EQ (graph.outputFlags[i].connected, expectedFlags[i].connected) << i;
    }
}

// Macro links come out in processing order, then by parameter, whatever order `setMacro` was
// called in. Each call republishes, so the next read of `pending` shows the change.
TEST (RackGraphBindings, MacroLinksFollowTheModelAtTheNextPublish)
{
    Rack rack;
    const int b = placeFake (rack, fakeSpec(), 1, 0);
    const int a = placeFake (rack, fakeSpec(), 0, 0);
    rack.setMacro (b, 0, 9);
    rack.setMacro (a, 1, 63);
    rack.setMacro (a, 0, 0);

    const auto links = [&rack]
    {
        std::vector<std::tuple<int, int, int>> result;
        for (const auto& l : pendingGraph (rack).macroLinks)
            result.emplace_back (l.module->id, l.param, l.macro);
        return result;
    };
    using L = std::tuple<int, int, int>;
    // Macros 0 and 63 both give links, so the ends of the range are kept.
    EXPECT_EQ (links(), (std::vector<L> { { a, 0, 0 }, { a, 1, 63 }, { b, 0, 9 } }));

    // Setting 64 or -1 leaves no link for that parameter, and `a`'s other link at macro 0
    // survives.
    rack.setMacro (a, 1, 64);
    rack.setMacro (b, 0, -1);
    EXPECT_EQ (links(), (std::vector<L> { { a, 0, 0 } }));
}

// MIDI IN leads, and the rest follow reading order: other (0,0), upper (0,40), lower (1,0), adsr
// (2,0). `roles` runs parallel to `modules`.
TEST (RackGraphBindings, OutputsAndRolesAreListedInProcessingOrder)
{
    Rack rack;
    const int lower = rack.addModule (ModuleType::output, 1, 0);
    const int adsr = placeFake (rack, fakeAdsrSpec(), 2, 0);
    const int upper = rack.addModule (ModuleType::output, 0, 40);
    const int midi = placeFake (rack, fakeMidiInSpec(), 3, 0);
    const int other = placeFake (rack, fakeSpec(), 0, 0);

    const auto& graph = pendingGraph (rack);
    ASSERT_EQ (processingOrder (graph), (std::vector<int> { midi, other, upper, lower, adsr }));
    EXPECT_EQ (graph.roles, (std::vector<Rack::Graph::Role> { Rack::Graph::midiIn, Rack::Graph::other,
                                                               Rack::Graph::other, Rack::Graph::other,
                                                               Rack::Graph::adsr }));
    // `outputs` lists only OUTPUT modules, in processing order, so upper comes before lower even
    // though lower was added first. The entries point at the same objects `modules` holds.
    ASSERT_EQ (graph.outputs.size(), 2u);
    EXPECT_EQ (graph.outputs[0]->id, upper);
    EXPECT_EQ (graph.outputs[1]->id, lower);
    EXPECT_EQ (graph.outputs[0], dynamic_cast<OutputModule*> (graph.modules[2].get()));
}

// Culling needs MIDI IN output 1 patched into ADSR input 0, and `cullingEnabled` must be set.
// Every case runs with it on and then off, and off never culls.
TEST (RackGraphBindings, VoiceCullingOnlyForMidiGateIntoAdsrGate)
{
    // Ports: MIDI IN out 0 "voct", 1 "gate"; ADSR in 0 "gate", 1 "retrig"; fake out/in 1 "gate".
    enum Node { midi, adsr, fake };
    struct Patch { Node from; int fromPort; Node to; int toPort; };
    struct Case
    {
        const char* name;
        std::vector<Patch> cables;
        bool culling;
    };
    const Case cases[] = {
        { "MIDI gate into ADSR gate", { { midi, 1, adsr, 0 } }, true },
        { "found after other cables", { { midi, 0, fake, 0 }, { fake, 0, adsr, 1 }, { midi, 1, adsr, 0 } }, true },
        { "MIDI gate into another module's gate", { { midi, 1, fake, 1 } }, false },
        { "MIDI pitch into ADSR gate", { { midi, 0, adsr, 0 } }, false },
        { "MIDI gate into ADSR retrigger", { { midi, 1, adsr, 1 } }, false },
        { "another module's gate into ADSR gate", { { fake, 1, adsr, 0 } }, false },
        { "no cables", {}, false },
    };

    for (bool enabled : { true, false })
    {
        for (const auto& c : cases)
        {
            Rack rack;
            rack.cullingEnabled = enabled;
            const int ids[] = { placeFake (rack, fakeMidiInSpec(), 0, 0), placeFake (rack, fakeAdsrSpec(), 0, 10),
                                placeFake (rack, fakeSpec(), 0, 30) };
            for (const auto& p : c.cables)
                rack.connect (ids[p.from], p.fromPort, ids[p.to], p.toPort, 0);
            // Confirms that every connect made a cable, so a false expectation cannot pass because
            // a cable was refused.
            ASSERT_EQ (rack.cables.size(), c.cables.size()) << c.name;
            EXPECT_EQ (pendingGraph (rack).voiceCulling, enabled && c.culling) << c.name << (enabled ? "" : ", disabled");
        }
    }
}

// `changed()` publishes even an empty rack, and `revision` counts publishes rather than changes.
TEST (RackPublishing, EveryPublishBumpsTheRevisionEvenWhenNothingChanged)
{
    Rack rack;
    rack.changed();
    EXPECT_EQ (rack.revision.load(), 1);
    ASSERT_NE (rack.pending.load(), nullptr);
    EXPECT_TRUE (rack.pending.load()->modules.empty());
    rack.changed();
    EXPECT_EQ (rack.revision.load(), 2);
}

// The placed module's only lasting owner is the rack. When `removeModule` republishes, the graph
// still in `pending` was never taken, so it is replaced and freed at once on this thread, and the
// module goes with it.
TEST (RackPublishing, GraphReplacedBeforeTheAudioSideTookItDiesOnThisThread)
{
    Rack rack;
    bool died = false;
    std::thread::id diedOn;
    auto module = std::make_shared<FakeModule>();
    module->onDestroy = [&] { died = true; diedOn = std::this_thread::get_id(); };
    const int id = test::placeModule (rack, std::move (module), 0, 0);
    auto* first = rack.pending.load();

    rack.removeModule (id);   // the first graph still named it
    EXPECT_TRUE (died);
    EXPECT_EQ (diedOn, std::this_thread::get_id());
    EXPECT_NE (rack.pending.load(), first);
    EXPECT_TRUE (rack.pending.load()->modules.empty());
}

// A publish consumes `fadeOnNextPublish` and counts it once in `fadeRequests`; a later publish
// without the flag adds nothing.
TEST (RackPublishing, FadeRequestIsCountedOnceAfterThePublish)
{
    Rack rack;
    rack.fadeOnNextPublish = true;
    rack.changed();
    EXPECT_EQ (rack.fadeRequests.load(), 1);
    EXPECT_FALSE (rack.fadeOnNextPublish);
    rack.changed();
    EXPECT_EQ (rack.fadeRequests.load(), 1);

    // While held, `changed()` only defers. The flag stays set until the hold ends and the deferred
    // publish counts it.
    rack.fadeOnNextPublish = true;
    {
        Rack::HoldPublishing hold (rack);
        rack.changed();
        EXPECT_EQ (rack.fadeRequests.load(), 1);
        EXPECT_TRUE (rack.fadeOnNextPublish);
    }
    EXPECT_EQ (rack.fadeRequests.load(), 2);
}

// Nested holds only mark `publishPending`. Nothing reaches `pending` or `revision` until the
// outermost hold ends, and then exactly one publish happens.
TEST (RackPublishing, HeldEditsPublishOnceWhenTheOutermostGuardEnds)
{
    Rack rack;
    const int a = placeFake (rack, fakeSpec(), 0, 0);
    const int b = placeFake (rack, fakeSpec(), 0, 10);
    auto* graph = rack.pending.load();
    const int revision = rack.revision.load();

    {
        Rack::HoldPublishing outer (rack);
        {
            Rack::HoldPublishing inner (rack);
            // Even rounds patch a output 0 into b input 0, and odd rounds patch b output 0 into a
            // input 1. There are 4 bindings afterwards because they count inputs, not cables.
            for (int i = 0; i < 10; ++i)
                rack.connect (i % 2 == 0 ? a : b, 0, i % 2 == 0 ? b : a, i % 2, 0);
            EXPECT_TRUE (rack.publishPending);
        }
        EXPECT_EQ (rack.pending.load(), graph);
        EXPECT_EQ (rack.revision.load(), revision);
    }
    EXPECT_EQ (rack.revision.load(), revision + 1);
    EXPECT_FALSE (rack.publishPending);
    EXPECT_EQ (rack.holdCount, 0);
    ASSERT_NE (rack.pending.load(), graph);
    EXPECT_EQ (pendingGraph (rack).bindings.size(), 4u);

    {
        // A hold with no edit inside publishes nothing when it ends.
        Rack::HoldPublishing idle (rack);
    }
    EXPECT_EQ (rack.revision.load(), revision + 1);
}

TEST (RackPublishing, RetiredGraphsAreFreedByTheTimerAndEveryPublish)
{
    Rack rack;
    int deaths = 0;
    // A graph the audio side took, naming a module that has left the rack since.
    const auto takenGraphNamingARemovedModule = [&]
    {
        auto module = std::make_shared<FakeModule>();
        module->onDestroy = [&deaths] { ++deaths; };
        const int id = test::placeModule (rack, std::move (module), 0, 0);
        auto* graph = rack.pending.exchange (nullptr);
        rack.removeModule (id);
        return graph;
    };

    std::vector<Rack::Graph*> taken;
    for (int i = 0; i < Rack::retiredSlotCount; ++i)
        taken.push_back (takenGraphNamingARemovedModule());
    for (size_t slot = 0; slot < taken.size(); ++slot)
        rack.retired[slot].store (taken[slot]);
    EXPECT_EQ (deaths, 0);
    // There are eight deaths because each taken graph holds one module, and one timer pass empties
    // every retired slot.
    rack.timerCallback();
    EXPECT_EQ (deaths, 8);
    for (auto& slot : rack.retired)
        EXPECT_EQ (slot.load(), nullptr);

    // A publish also empties the retired slots, not only the timer.
    rack.retired[5].store (takenGraphNamingARemovedModule());
    rack.changed();
    EXPECT_EQ (deaths, 9);
}

// The timer wakes the message thread only while a graph may still come back: from a publish
// until the audio side holds the newest graph alone and has handed back the one it replaced.
TEST (RackPublishing, TimerRunsOnlyWhileAGraphMayComeBack)
{
    Rack rack;
    rack.timerCallback();
    EXPECT_FALSE (rack.isTimerRunning());   // nothing published

    placeFake (rack, fakeSpec(), 0, 0);
    EXPECT_TRUE (rack.isTimerRunning());
    rack.timerCallback();
    EXPECT_TRUE (rack.isTimerRunning());    // not taken yet

    // Stands in for the audio side taking the first graph, as the concurrency test's loop does.
    rack.current = rack.pending.exchange (nullptr);
    rack.timerCallback();
    EXPECT_FALSE (rack.isTimerRunning());   // the first graph replaced none

    placeFake (rack, fakeSpec(), 0, 10);
    // Taking a second graph moves the old `current` into `previous`, which must come back before
    // the timer may stop.
    rack.previous = std::exchange (rack.current, rack.pending.exchange (nullptr));
    rack.timerCallback();
    EXPECT_TRUE (rack.isTimerRunning());    // the replaced graph is still to come back

    // The audio side hands `previous` back through a free retired slot. The timer frees it and,
    // with nothing left to return, stops.
    rack.retired[3].store (std::exchange (rack.previous, nullptr));
    rack.timerCallback();
    EXPECT_EQ (rack.retired[3].load(), nullptr);
    EXPECT_FALSE (rack.isTimerRunning());
}

TEST (RackPublishing, DestroyingTheRackFreesEveryGraphItStillKnows)
{
    int deaths = 0;
    {
        // Each helper call publishes a graph and then clears `placements` without publishing. The
        // graph becomes the module's sole owner, and the next publish names only its own new
        // module.
        Rack rack;
        // Publishes a graph naming a module that is then dropped from the model.
        const auto publishGraphNamingADroppedModule = [&]
        {
            auto module = std::make_shared<FakeModule>();
            module->onDestroy = [&deaths] { ++deaths; };
            test::placeModule (rack, std::move (module), 0, 0);
            rack.placements.clear();
        };
        publishGraphNamingADroppedModule();
        // Every earlier graph is taken out of `pending` before the next publish, so no publish
        // frees it. The four graphs end in `current`, `previous`, a retired slot and `pending`.
        rack.current = rack.pending.exchange (nullptr);
        publishGraphNamingADroppedModule();
        rack.previous = rack.pending.exchange (nullptr);
        publishGraphNamingADroppedModule();
        auto* handedBack = rack.pending.exchange (nullptr);
        publishGraphNamingADroppedModule();   // stays pending
        rack.retired[7].store (handedBack);
        EXPECT_EQ (deaths, 0);
    }
    // One death per graph shows the destructor frees all four places a graph can be.
    EXPECT_EQ (deaths, 4);
}

// The audio side as the engine will run it: take pending graphs only when no previous one
// waits, run the modules, retire the previous graph into a free slot. Meanwhile this thread
// edits and publishes. Under ThreadSanitizer this shows the hand-over needs no lock and that
// graphs and modules are only ever freed here.
TEST (RackConcurrency, AudioSideTakesAndRetiresGraphsWhileEditsPublish)
{
    std::atomic<int> deaths { 0 };
    std::atomic<bool> diedOnAudioThread { false };
    std::atomic<int> graphsTaken { 0 };
    std::atomic<bool> stop { false };
    std::thread::id audioThreadId;
    std::vector<std::weak_ptr<Module>> made;

    {
        Rack rack;
        const auto watch = [&] (std::shared_ptr<FakeModule> m)
        {
            m->onDestroy = [&] {
                ++deaths;
                if (std::this_thread::get_id() == audioThreadId)
                    diedOnAudioThread = true;
            };
            made.push_back (m);
            return m;
        };
        rack.changed();

        std::thread audio ([&]
        {
            juce::MidiBuffer midi;
            ProcessContext context;
            context.midi = &midi;
            context.numSamples = maxBlock;
            float sum = 0.0f;

            while (! stop.load())
            {
                // A new graph is taken only once `previous` has been retired, so at most one
                // replaced graph is ever waiting to come back.
                if (rack.previous == nullptr)
                {
                    if (auto* graph = rack.pending.exchange (nullptr))
                    {
                        // The bindings and flags are written into the modules before any of them
                        // runs from the new graph.
                        for (const auto& b : graph->bindings)
                            b.input->source = b.source;
                        for (const auto& f : graph->outputFlags)
                            f.output->connected = f.connected;
                        rack.previous = rack.current;
                        rack.current = graph;
                        // The countdown is in samples and drops by `maxBlock` each pass. The
                        // replaced graph is kept for a while before it is handed back.
                        rack.previousCountdown = 64;
                        ++graphsTaken;
                    }
                }

                if (auto* graph = rack.current)
                {
                    for (const auto& module : graph->modules)
                    {
                        for (auto& in : module->inputs)
                        {
                            // Self-cables read the source's data as the last pass left it. An
                            // unbound input gets zero channels.
                            in.channels = in.source != nullptr ? in.source->channels : 0;
                            for (int c = 0; c < in.channels; ++c)
                                std::copy (in.source->data[c], in.source->data[c] + maxBlock, in.data[c]);
                        }
                        module->process (context);
                    }
                    // Summing the first output sample makes the processing observable, and the sum
                    // is checked finite when the loop ends.
                    for (auto* out : graph->outputs)
                        sum += out->left[0];
                }

                // If every retired slot is full, `previous` stays and the hand-back is tried again
                // on the next pass.
                if (rack.previous != nullptr && (rack.previousCountdown -= maxBlock) <= 0)
                {
                    for (auto& slot : rack.retired)
                    {
                        if (slot.load() == nullptr)
                        {
                            slot.exchange (rack.previous);
                            rack.previous = nullptr;
                            break;
                        }
                    }
                }
            }
            EXPECT_TRUE (std::isfinite (sum));
        });
        audioThreadId = audio.get_id();

        // Waits until the audio side has taken a graph, so the edits below overlap with it
        // running.
        while (graphsTaken.load() == 0)
            std::this_thread::yield();

        std::vector<int> ids;
        // Each round adds a source and an OUTPUT, a cable between them, a self-cable and a macro.
        // Once more than 12 ids are held, the two oldest are removed under one hold, so that
        // removal publishes once.
        for (int i = 0; i < 400; ++i)
        {
            const int source = test::placeModule (rack, watch (std::make_shared<FakeModule>()), i % 4, 0);
            const int output = rack.addModuleAnywhere (ModuleType::output, i % 4, 20);
            rack.connect (source, 0, output, 0, 0);
            rack.connect (source, 0, source, 0, 0);
            rack.setMacro (source, 0, i % 64);
            ids.push_back (source);
            ids.push_back (output);

            if (ids.size() > 12)
            {
                Rack::HoldPublishing hold (rack);
                rack.removeModule (ids.front());
                ids.erase (ids.begin());
                rack.removeModule (ids.front());
                ids.erase (ids.begin());
            }
            if (i % 5 == 0)
                rack.collectGarbage();
        }

        stop = true;
        audio.join();
        EXPECT_GT (graphsTaken.load(), 0);
        // With the audio thread joined, this cleanup and the rack's destructor free whatever
        // graphs remain.
        rack.collectGarbage();
    }

    // Every module made was destroyed, none of them on the audio thread, and no reference to any
    // survives.
    EXPECT_FALSE (diedOnAudioThread.load());
    EXPECT_EQ (deaths.load(), (int) made.size());
    for (const auto& m : made)
        EXPECT_TRUE (m.expired());
}
} // namespace
} // namespace vond
