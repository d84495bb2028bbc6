// The audio half under real-time rules, with the registry's own modules: no heap use on the
// audio thread across swaps, faded swaps, panics and re-sent notes, and a message thread that
// edits while the engine plays.

#include "engine/Rack.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/EngineHost.h"
#include "tests/support/RackBuilders.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

namespace vond
{
namespace
{
using test::add;
using test::controller;
using test::FakeModule;
using test::noteOff;
using test::noteOn;
using Host = test::EngineHost;

// A playable voice from the registry's modules: MIDI IN into a VCO (pulse width moved by
// NOISE) through a VCF and a VCA shaped by an ADSR to the OUTPUT, plus a second VCO for
// re-patching. Macro 0 tunes the VCO, macro 1 moves the filter.
struct RealVoice
{
    explicit RealVoice (Rack& r) : rack (r)
    {
        const std::pair<const char*, const char*> modules[] = {
            { "midi", "midi_in" }, { "vco", "vco" }, { "noise", "noise" }, { "vcf", "vcf" },
            { "adsr", "adsr" }, { "vca", "vca" }, { "out", "output" }, { "spare", "vco" },
        };
        for (const auto& [name, type] : modules)
            ids[name] = rack.addModuleAnywhere (type, 0, 0);

        const std::array<const char*, 4> cables[] = {
            { "midi", "voct", "vco", "voct" }, { "midi", "gate", "adsr", "gate" }, { "midi", "voct", "vcf", "key" },
            { "midi", "voct", "spare", "voct" }, { "noise", "pink", "vco", "pwm" }, { "vco", "saw", "vcf", "in" },
            { "vcf", "lp", "vca", "in" }, { "adsr", "env", "vca", "cv" }, { "vca", "out", "out", "left" },
            { "vco", "sqr", "out", "right" },
        };
        for (const auto& c : cables)
            rack.connect (ids[c[0]], port (c[0], c[1], false), ids[c[2]], port (c[2], c[3], true), 0);

        rack.setMacro (ids["vco"], param ("vco", "tune"), 0);
        rack.setMacro (ids["vcf"], param ("vcf", "cutoff"), 1);
    }

    // Whether every module and cable made it into the rack.
    bool complete() const
    {
        const bool placed = std::all_of (ids.begin(), ids.end(), [] (const auto& entry) { return entry.second != 0; });
        return placed && rack.cables.size() == 10;
    }

    const Module& module (const std::string& name) const
    {
        for (const auto& p : rack.placements)
            if (p.module->id == ids.at (name))
                return *p.module;
        throw std::logic_error ("no such module");
    }

    int port (const std::string& name, const char* port, bool input) const
    {
        const auto& ports = input ? module (name).spec.inputs : module (name).spec.outputs;
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].id == port)
                return (int) i;
        return -1;
    }

    int param (const std::string& name, const char* param) const
    {
        return indexOfId (module (name).spec.params, param);
    }

    // Re-patches the OUTPUT's right side between the two VCOs: a swap with a crossfade.
    void repatch (bool toSpare)
    {
        const char* from = toSpare ? "spare" : "vco";
        rack.connect (ids[from], port (from, "sqr", false), ids["out"], port ("out", "right", true), 0);
    }

    Rack& rack;
    std::map<std::string, int> ids;
};

// The MIDI of one host block of n samples: notes on and off across channels, some placed
// before the block or past its end, bends, the sustain pedal and all-notes-off.
juce::MidiBuffer busyBlock (juce::Random& random, int n)
{
    juce::MidiBuffer midi;
    const int events = random.nextInt (12);
    for (int e = 0; e < events; ++e)
    {
        const int channel = 1 + random.nextInt (16);
        const int note = 36 + random.nextInt (48);
        const int at = random.nextInt (n + 20) - 10;
        switch (random.nextInt (10))
        {
            case 0: add (midi, controller (channel, 123, 0), at); break;
            case 1: add (midi, controller (channel, 64, random.nextInt (128)), at); break;
            case 2: add (midi, { (uint8_t) (0xe0 + channel - 1), (uint8_t) random.nextInt (128), (uint8_t) random.nextInt (128) }, at); break;
            case 3: case 4: case 5: add (midi, noteOff (channel, note), at); break;
            default: add (midi, noteOn (channel, note, 1 + random.nextInt (127)), at); break;
        }
    }
    return midi;
}

TEST (RackProcessRealtime, AudioThreadNeverTouchesTheHeap)
{
    Rack rack;
    RealVoice voice (rack);
    ASSERT_TRUE (voice.complete());
    Host host (rack);
    juce::Random random (17);

    host.run (256);
    const auto* retriggerStorage = rack.retriggerMidi.data.getRawDataPointer();
    int retriggerBytes = 0;

    int64_t heapCalls = 0;
    int swaps = 0, fadedSwaps = 0, panics = 0;
    std::vector<float> left;
    for (int b = 0; b < 600; ++b)
    {
        // Message-thread work between blocks, not counted.
        if (b % 23 == 5)
            voice.repatch (b % 2 == 0);
        const bool load = b % 50 == 40;
        if (load)
        {
            rack.fadeOnNextPublish = true;
            rack.changed();
        }
        if (b % 61 == 30)
        {
            rack.resetRequested = true;
            ++panics;
        }
        if (b % 29 == 0)
            rack.timerCallback();
        host.macros[0] = (float) random.nextInt (3) * 0.5f;
        host.macros[1] = random.nextFloat();
        host.macros[(size_t) (2 + b % 62)] = random.nextFloat();
        const int n = b % 50 == 7 ? 0 : 1 + random.nextInt (700);
        auto midi = busyBlock (random, n);
        if (load)   // many held notes, so that the faded swap sends a long list again
            for (int channel = 1; channel <= 16; ++channel)
                for (int note = 20; note < 60; ++note)
                    add (midi, noteOn (channel, note, 90), 0);
        host.midi.swapWith (midi);
        auto* graphBefore = rack.current;
        const int fadeStateBefore = rack.fadeState;

        {
            test::AllocationCounter counter;
            host.run (n);
            heapCalls += counter.allocations() + counter.deallocations();
        }

        retriggerBytes = std::max (retriggerBytes, rack.retriggerMidi.data.size());
        swaps += rack.current != graphBefore ? 1 : 0;
        fadedSwaps += fadeStateBefore == 1 && rack.fadeState != 1 ? 1 : 0;
        const auto block = host.channel (0);
        left.insert (left.end(), block.begin(), block.end());
    }

    EXPECT_EQ (heapCalls, 0);
    EXPECT_EQ (rack.retriggerMidi.data.getRawDataPointer(), retriggerStorage);
    EXPECT_LE (retriggerBytes, Rack::retriggerMidiBytes);

    // The run did what it was meant to cover.
    EXPECT_GE (swaps, 25);
    EXPECT_GE (fadedSwaps, 10);
    EXPECT_GT (retriggerBytes, 4000);
    EXPECT_EQ (panics, 10);
    EXPECT_TRUE (test::allFinite (left));
    EXPECT_GT (test::peak (left), 0.01);
}

// The swap block of a faded swap copies the held notes and the block's events into storage
// reserved up front: a long SysEx and a flood of ten thousand events must not make it grow.
// Held notes come first and all of them fit; of the block's events, what does not fit is lost.
TEST (RackProcessRealtime, SysExAndFloodsAtAFadedSwapStayWithinTheReservedStorage)
{
    Rack rack;
    RealVoice voice (rack);
    ASSERT_TRUE (voice.complete());
    Host host (rack);
    host.run (256);

    // Every note of every channel held: the most the swap can have to send again.
    juce::MidiBuffer held;
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            add (held, noteOn (channel, note, 1 + note % 127), 0);
    host.midi.swapWith (held);
    host.run (64);

    juce::MidiBuffer flood;
    test::Bytes sysEx (40000, 0x55);
    sysEx.front() = 0xf0;
    sysEx.back() = 0xf7;
    for (int i = 0; i < 10000; ++i)
    {
        // Controllers and bends: they leave the held notes as they are.
        const int channel = i % 16;
        add (flood, i % 2 == 0 ? controller (1 + channel, 1, i % 128) : test::Bytes { (uint8_t) (0xe0 + channel), 0, 64 }, i % 512);
        if (i == 5000)
            add (flood, sysEx, 100);
    }

    const auto* retriggerStorage = rack.retriggerMidi.data.getRawDataPointer();
    rack.fadeOnNextPublish = true;
    rack.changed();

    int64_t heapCalls = 0;
    bool swapped = false;
    for (int b = 0; b < 4; ++b)   // fading out, the swap, fading in
    {
        juce::MidiBuffer midi (flood);
        host.midi.swapWith (midi);
        const int fadeStateBefore = rack.fadeState;
        {
            test::AllocationCounter counter;
            host.run (512);
            heapCalls += counter.allocations() + counter.deallocations();
        }
        if (fadeStateBefore == 1 && rack.fadeState != 1)
        {
            swapped = true;
            int events = 0;
            for (const auto event : rack.retriggerMidi)
            {
                if (events < 16 * 128)   // every held note again, in channel and note order
                {
                    ASSERT_EQ (event.samplePosition, 0);
                    ASSERT_EQ (test::Bytes (event.data, event.data + event.numBytes),
                               noteOn (1 + events / 128, events % 128, 1 + (events % 128) % 127)) << events;
                }
                ++events;
            }
            EXPECT_GT (events, 16 * 128);   // some of the block's own events fit too
        }
    }

    EXPECT_TRUE (swapped);
    EXPECT_EQ (heapCalls, 0);
    EXPECT_EQ (rack.retriggerMidi.data.getRawDataPointer(), retriggerStorage);
    EXPECT_LE (rack.retriggerMidi.data.size(), Rack::retriggerMidiBytes);
}

// The message thread edits, loads (faded swaps), panics and frees retired graphs while the audio
// thread plays. Under ThreadSanitizer this shows the two threads share nothing but atomics and
// the graphs handed over through them, and that no module ever dies on the audio thread.
TEST (RackProcessConcurrency, EditsLoadsAndPanicsWhileTheEnginePlays)
{
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> diedOnAudioThread { false };
    std::thread::id audioThread;

    {
        Rack rack;
        RealVoice voice (rack);
        ASSERT_TRUE (voice.complete());

        std::thread audio ([&]
        {
            Host host (rack);
            juce::Random random (5);
            bool finite = true;
            while (! stop.load())
            {
                const int n = 1 + random.nextInt (512);
                auto midi = busyBlock (random, n);
                host.midi.swapWith (midi);
                host.macros[0] = random.nextFloat();
                host.run (n);
                for (int i = 0; i < n; ++i)
                    finite = finite && std::isfinite (host.data[0][(size_t) i]);
                ++blocks;
            }
            EXPECT_TRUE (finite);
        });
        audioThread = audio.get_id();

        juce::Random random (9);
        for (int edit = 0; edit < 400 || blocks.load() < 200; ++edit)
        {
            switch (edit % 5)
            {
                case 0: voice.repatch (edit % 2 == 0); break;
                case 1:
                {
                    auto module = std::make_shared<FakeModule>();
                    module->onDestroy = [&] { if (std::this_thread::get_id() == audioThread) diedOnAudioThread = true; };
                    const int id = test::placeModule (rack, module, 2, random.nextInt (70));
                    rack.connect (voice.ids["vco"], 0, id, 0, 0);
                    rack.removeModule (id);
                    break;
                }
                case 2: rack.fadeOnNextPublish = true; rack.changed(); break;
                case 3: rack.resetRequested = true; break;
                default: rack.timerCallback(); break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        stop = true;
        audio.join();
    }
    EXPECT_FALSE (diedOnAudioThread.load());
    EXPECT_GE (blocks.load(), 200);
}
} // namespace
} // namespace vond
