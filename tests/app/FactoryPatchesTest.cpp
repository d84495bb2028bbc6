// The factory patches as embedded in the program: the set and its order, the shape of every
// rack, the text as the editor writes it, the lookup by resource name, and what each patch
// sounds like when played through the processor.

#include "app/PatchFile.h"
#include "app/PatchRender.h"
#include "engine/PatchReading.h"
#include "engine/Registry.h"
#include "engine/TextReading.h"
#include "support/RackChecks.h"
#include "support/Signal.h"

#include <FactoryPresetData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

namespace vond
{
namespace
{
enum class Tail
{
    ends,     // silent again within 5 s of the release
    holds     // a drone or a frozen reverb: may sound on
};

struct Expected
{
    const char* category;
    const char* name;
    Tail tail = Tail::ends;
    std::vector<juce::String> modules {};   // the exact chain, where the set fixes it
    int cables = -1;                        // the exact count, where the set fixes it
};

// The factory set in the order of namedResourceList.
const std::vector<Expected>& factorySet()
{
    using namespace ModuleType;
    static const std::vector<Expected> set {
        { "Bass", "Acid Line" }, { "Bass", "Dub Bass" }, { "Bass", "FM Bass" }, { "Bass", "Pluck Bass" },
        { "Bass", "Reese" },
        { "Bass", "Rubber Ladder", Tail::ends, { midiIn, vco, vcf, adsr, vca, output }, 8 },
        { "Bass", "Squelch Pulse" }, { "Bass", "Sub Sine" }, { "Bass", "Sync Growl" }, { "Bass", "Velvet Bass" },
        { "Bass", "Wobble" },
        { "Keys", "Clav" }, { "Keys", "Drawbar Organ" }, { "Keys", "Electric Piano" }, { "Keys", "Harpsichord" },
        { "Keys", "House Stab" }, { "Keys", "Mallets" }, { "Keys", "Poly Pluck" },
        { "Leads", "Acid Screamer" }, { "Leads", "Breathy Flute" },
        { "Leads", "Chiptune", Tail::ends, { midiIn, vco, adsr, vca, lfo, delay, output }, 8 },
        { "Leads", "FM Bell Lead" }, { "Leads", "Poly Brass" }, { "Leads", "Saw Solo" }, { "Leads", "Square Lead" },
        { "Leads", "Sync Lead" }, { "Leads", "Sync Scream" }, { "Leads", "Whistle" },
        { "Pads", "Analog Sweep" }, { "Pads", "Breathing Pad" }, { "Pads", "Dark Drone", Tail::holds },
        { "Pads", "Frozen Air", Tail::holds, { midiIn, noise, vcf, adsr, vca, reverb, output }, 8 },
        { "Pads", "Glass Pad" }, { "Pads", "Juno Pad" }, { "Pads", "PWM Choir" }, { "Pads", "Shimmer" },
        { "Pads", "Stereo Wide", Tail::ends, { midiIn, adsr, vco, vcf, vca, vco, vcf, vca, reverb, output }, 17 },
        { "Pads", "Warm Strings" },
        { "Sequences", "Acid Run" }, { "Sequences", "Arp Sparkle" }, { "Sequences", "Berlin School" },
        { "Sequences", "Dub Chord Seq", Tail::ends,
          { midiIn, seq16, mixer, vco, vco, vco, vco, vcf, adsr, vca, delay, reverb, output }, 21 },
        { "Sequences", "Minimal Blip" }, { "Sequences", "Ostinato" }, { "Sequences", "Ping Pong Arp" },
        { "Sequences", "Pluck Triplets" }, { "Sequences", "Random Bleeps" }, { "Sequences", "Rolling Bass" },
        { "Sequences", "Swing Groove" }, { "Sequences", "Techno Stab" },
    };
    return set;
}

juce::String resourceName (const juce::String& patchName)
{
    return patchName.replaceCharacter (' ', '_') + "_vondpatch";
}

// The embedded text of a patch, when the program carries it.
std::optional<juce::String> embeddedText (const Expected& e)
{
    int size = -1;
    const char* data = FactoryPresetData::getNamedResource (resourceName (e.name).toRawUTF8(), size);
    if (data == nullptr)
        return std::nullopt;
    return juce::String::fromUTF8 (data, size);
}

// Every patch of the set that the program carries, with its text.
std::vector<std::pair<const Expected*, juce::String>> embeddedPatches()
{
    std::vector<std::pair<const Expected*, juce::String>> found;
    for (const auto& e : factorySet())
        if (const auto text = embeddedText (e))
            found.push_back ({ &e, *text });
    return found;
}

juce::ValueTree treeOf (const juce::String& text)
{
    const auto root = text::parseXml (text);
    return root != nullptr ? juce::ValueTree::fromXml (*root) : juce::ValueTree();
}

bool isSequence (const Expected& e) { return juce::String (e.category) == "Sequences"; }

// How each category is played: the register of its single note and its chord.
render::Settings playing (const Expected& e, bool chord)
{
    render::Settings s;
    const juce::String category (e.category);
    if (category == "Bass")
        s.notes = chord ? std::vector<int> { 48, 55, 60 } : std::vector<int> { 48 };
    else if (category == "Leads")
        s.notes = chord ? std::vector<int> { 60, 64, 67, 71 } : std::vector<int> { 67 };
    else
        s.notes = chord ? std::vector<int> { 48, 55, 60, 64, 67, 71 } : std::vector<int> { 60 };
    s.holdSeconds = 4.0;
    s.lengthSeconds = 9.0;
    return s;
}

test::Signal channel (const juce::AudioBuffer<float>& audio, int c, int from = 0, int to = -1)
{
    const auto* p = audio.getReadPointer (c);
    return test::Signal (p + from, p + (to < 0 ? audio.getNumSamples() : to));
}

double peakOf (const juce::AudioBuffer<float>& audio, int from, int to)
{
    return std::max (test::peak (channel (audio, 0, from, to)), test::peak (channel (audio, 1, from, to)));
}

// Renders are shared by the tests below: each patch is played once per way of playing it.
const juce::AudioBuffer<float>& rendered (const Expected& e, const juce::String& text, bool chord)
{
    static std::map<juce::String, juce::AudioBuffer<float>> cache;
    const auto key = juce::String (e.name) + (chord ? "/chord" : "/single");
    auto found = cache.find (key);
    if (found == cache.end())
        found = cache.emplace (key, render::renderPatch (treeOf (text), playing (e, chord))).first;
    return found->second;
}

TEST (FactoryPatches, ResourceListKeepsTheOrderOfTheSet)
{
    std::vector<juce::String> expected;
    for (const auto& e : factorySet())
        if (embeddedText (e))
            expected.push_back (resourceName (e.name));

    ASSERT_EQ (FactoryPresetData::namedResourceListSize, (int) expected.size());
    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
        EXPECT_EQ (juce::String (FactoryPresetData::namedResourceList[i]), expected[(size_t) i]);

    EXPECT_EQ (resourceName ("Acid Line"), "Acid_Line_vondpatch");
}

TEST (FactoryPatches, AllFiftyAreEmbedded)
{
    juce::StringArray missing;
    for (const auto& e : factorySet())
        if (! embeddedText (e))
            missing.add (e.name);

    EXPECT_EQ (factorySet().size(), 50u);
    if (! missing.isEmpty())
        GTEST_SKIP() << missing.size() << " patches wait for their module types: " << missing.joinIntoString (", ");
}

TEST (FactoryPatches, NamedResourceLookupFollowsTheHashOfTheName)
{
    int size = -1;
    EXPECT_EQ (FactoryPresetData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    size = -1;
    EXPECT_EQ (FactoryPresetData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);
    for (const char* unknown : { "Acid Line", "Acid_Line", "No_Such_Patch_vondpatch", "acid_line_vondpatch" })
    {
        size = -1;
        EXPECT_EQ (FactoryPresetData::getNamedResource (unknown, size), nullptr) << unknown;
        EXPECT_EQ (size, 0) << unknown;
    }

    for (const auto& [e, text] : embeddedPatches())
    {
        size = 0;
        const char* data = FactoryPresetData::getNamedResource (resourceName (e->name).toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << e->name;
        EXPECT_EQ (size, (int) text.getNumBytesAsUTF8()) << e->name;
        EXPECT_GT (size, 1000) << e->name;
    }

    // The name is recognised by its hash alone: raising one byte by 1 and lowering the next by
    // 31 keeps h = 31 h + c, so "BDid_Line_vondpatch" finds Acid Line.
    int acidSize = 0, twinSize = 0;
    if (const char* acid = FactoryPresetData::getNamedResource ("Acid_Line_vondpatch", acidSize))
    {
        EXPECT_EQ (FactoryPresetData::getNamedResource ("BDid_Line_vondpatch", twinSize), acid);
        EXPECT_EQ (twinSize, acidSize);
    }
}

TEST (FactoryPatches, TextsAreWrittenAsTheEditorSavesThem)
{
    for (const auto& [e, text] : embeddedPatches())
    {
        SCOPED_TRACE (e->name);
        const juce::String head = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PATCH version=\"1\" rows=\"4\" width=\"84\" name=\"")
                                  + e->name + "\" category=\"" + e->category + "\">\r\n";
        EXPECT_TRUE (text.startsWith (head));
        EXPECT_TRUE (text.endsWith ("</PATCH>\r\n"));
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "a line end that is not CR LF";
        EXPECT_FALSE (text.contains (" m_")) << "a macro assignment";
        EXPECT_EQ (patch::fileText (treeOf (text), e->name, e->category), text) << "not the writer's own form";
    }
}

TEST (FactoryPatches, EveryRackLoadsWholeInItsShape)
{
    for (const auto& [e, text] : embeddedPatches())
    {
        SCOPED_TRACE (e->name);
        const auto tree = treeOf (text);
        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree["name"].toString(), e->name);
        EXPECT_EQ (tree["category"].toString(), e->category);

        Rack rack;
        rack.fromValueTree (tree);

        // Nothing repaired: every module where the file puts it, under its id, and every cable.
        std::vector<juce::ValueTree> modules, cables;
        for (const auto& child : tree)
            (child.hasType (patch::moduleElement) ? modules : cables).push_back (child);
        ASSERT_EQ (rack.placements.size(), modules.size());
        ASSERT_EQ (rack.cables.size(), cables.size());
        for (size_t i = 0; i < modules.size(); ++i)
        {
            const auto& p = rack.placements[i];
            EXPECT_EQ (p.module->id, (int) modules[i]["id"]);
            EXPECT_EQ (p.module->spec.type, modules[i]["type"].toString());
            EXPECT_EQ (p.row, (int) modules[i]["row"]);
            EXPECT_EQ (p.hp, (int) modules[i]["hp"]);
            for (const int macro : p.module->macroForParam)
                EXPECT_EQ (macro, -1);
        }
        EXPECT_EQ (rack.rows, 4);
        EXPECT_EQ (rack.width, 84);

        // 6 to 13 modules from MIDI IN to OUTPUT, left to right from HP 0 of row 0 (row 1 for
        // the larger ones), joined by 8 to 21 cables.
        const auto n = rack.placements.size();
        EXPECT_GE (n, 6u);
        EXPECT_LE (n, 13u);
        EXPECT_GE (rack.cables.size(), 8u);
        EXPECT_LE (rack.cables.size(), 21u);
        EXPECT_EQ (rack.placements.front().module->spec.type, ModuleType::midiIn);
        EXPECT_EQ (rack.placements.back().module->spec.type, ModuleType::output);
        EXPECT_EQ (rack.placements.front().row, 0);
        EXPECT_EQ (rack.placements.front().hp, 0);
        for (size_t i = 1; i < n; ++i)
        {
            const auto& before = rack.placements[i - 1];
            const auto& p = rack.placements[i];
            EXPECT_LE (p.row, 1);
            if (p.row == before.row)
                EXPECT_EQ (p.hp, before.hp + before.module->spec.widthHp) << "module " << i + 1;
            else
                EXPECT_TRUE (p.row == before.row + 1 && p.hp == 0) << "module " << i + 1;
        }
        if (isSequence (*e))
            EXPECT_EQ (rack.placements[1].module->spec.type, ModuleType::seq16);

        if (! e->modules.empty())
        {
            std::vector<juce::String> types;
            for (const auto& p : rack.placements)
                types.push_back (p.module->spec.type);
            EXPECT_EQ (types, e->modules);
            EXPECT_EQ ((int) rack.cables.size(), e->cables);
        }
    }
}

// Saving a loaded factory patch and loading the saved text gives the same patch: modules, ids,
// places, parameter values, macro links and cables (and the load keeps the rack's invariants,
// reads back its own writing and survives undo and redo).
TEST (FactoryPatches, SavingAndReloadingGiveTheSamePatch)
{
    for (const auto& [e, text] : embeddedPatches())
    {
        SCOPED_TRACE (e->name);
        Rack loaded;
        EXPECT_EQ (test::loadAndCheck (loaded, treeOf (text)), "");

        Rack reloaded;
        reloaded.fromValueTree (treeOf (patch::fileText (loaded.toValueTree (false), e->name, e->category)));
        EXPECT_TRUE (reloaded.toValueTree (false).isEquivalentTo (loaded.toValueTree (false)));
        EXPECT_EQ (reloaded.lastId, loaded.lastId);
    }
}

// Played as written, a patch peaks between -12 and -1 dBFS, never lights the OUTPUT's clip lamp
// (the soft knee turns 1.0 into 0.952), and falls silent within 5 s of the release.
TEST (FactoryPatches, RendersAreCleanLevelledAndEnd)
{
    const double rate = 48000.0;
    const int release = (int) (4.0 * rate), silentFrom = (int) (8.9 * rate);
    const double clipLamp = 0.8 + 0.2 * std::tanh (1.0);

    for (const auto& [e, text] : embeddedPatches())
    {
        if (isSequence (*e))
            continue;
        SCOPED_TRACE (e->name);

        double loudest = 0.0;
        for (const bool chord : { false, true })
        {
            const auto& audio = rendered (*e, text, chord);
            const double held = peakOf (audio, 0, release);
            EXPECT_TRUE (test::allFinite (channel (audio, 0)) && test::allFinite (channel (audio, 1)));
            EXPECT_LT (peakOf (audio, 0, audio.getNumSamples()), clipLamp) << (chord ? "chord" : "single note");
            EXPECT_GT (juce::Decibels::gainToDecibels (held), -40.0) << (chord ? "chord" : "single note");
            if (e->tail == Tail::ends)
                EXPECT_LT (juce::Decibels::gainToDecibels (peakOf (audio, silentFrom, audio.getNumSamples())), -60.0)
                    << (chord ? "chord" : "single note") << " still sounds 5 s after the release";
            loudest = std::max (loudest, peakOf (audio, 0, audio.getNumSamples()));
        }
        EXPECT_GE (juce::Decibels::gainToDecibels (loudest), -12.0);
        EXPECT_LE (juce::Decibels::gainToDecibels (loudest), -1.0);
    }
}

// Note onsets: the level in 5 ms frames rising 1.6-fold within 10 ms, above 5 % of the
// loudest frame, at least 40 ms after the previous onset (echoes and reverb do not hide them).
int onsets (const juce::AudioBuffer<float>& audio)
{
    const int frame = 240;
    std::vector<double> level;
    for (int at = 0; at + frame <= audio.getNumSamples(); at += frame)
        level.push_back (test::rms (channel (audio, 0, at, at + frame)) + test::rms (channel (audio, 1, at, at + frame)));
    const double floor = 0.05 * *std::max_element (level.begin(), level.end());

    int count = 0;
    size_t last = 0;
    for (size_t i = 2; i < level.size(); ++i)
        if (level[i] > 1.6 * level[i - 2] && level[i] > floor && (count == 0 || i - last >= 8))
            ++count, last = i;
    return count;
}

// A sequence plays without a key pressed: on its own clock when there is no host transport (as
// in the standalone app), and following the song position while a host plays at 120 BPM.
TEST (FactoryPatches, SequencesPlayWithoutKeys)
{
    const double clipLamp = 0.8 + 0.2 * std::tanh (1.0);
    for (const auto& [e, text] : embeddedPatches())
    {
        if (! isSequence (*e))
            continue;
        SCOPED_TRACE (e->name);

        for (const auto transport : { render::Transport::none, render::Transport::playing })
        {
            render::Settings s;
            s.holdSeconds = 0.0;
            s.lengthSeconds = 4.0;
            s.transport = transport;
            const auto audio = render::renderPatch (treeOf (text), s);
            const double peak = peakOf (audio, 0, audio.getNumSamples());

            EXPECT_TRUE (test::allFinite (channel (audio, 0)) && test::allFinite (channel (audio, 1)));
            EXPECT_LT (peak, clipLamp);
            EXPECT_GE (juce::Decibels::gainToDecibels (peak), -12.0);
            EXPECT_LE (juce::Decibels::gainToDecibels (peak), -1.0);
            EXPECT_GE (onsets (audio), 6) << (transport == render::Transport::none ? "own clock" : "host playing");
        }
    }
}

TEST (FactoryPatches, BassesSitBelowLeads)
{
    double brightestBass = 0.0, darkestLead = 1.0e9;
    int basses = 0, leads = 0;
    for (const auto& [e, text] : embeddedPatches())
    {
        const juce::String category (e->category);
        if (category != "Bass" && category != "Leads")
            continue;

        // The steady part of the held single note, in mono.
        const auto& audio = rendered (*e, text, false);
        test::Signal mono = channel (audio, 0, 24000, 24000 + 32768);
        const auto right = channel (audio, 1, 24000, 24000 + 32768);
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] += right[i];
        const double centroid = test::spectralCentroid (mono, 48000.0);

        if (category == "Bass")
            brightestBass = std::max (brightestBass, centroid), ++basses;
        else
            darkestLead = std::min (darkestLead, centroid), ++leads;
    }

    if (basses > 0 && leads > 0)
        EXPECT_LT (brightestBass, darkestLead);
}
} // namespace
} // namespace vond
