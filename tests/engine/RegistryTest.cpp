/*
 * Checks the module registry through specList, findSpec and createModule. Every listed spec must
 * be found by its own type id and must make a module that points back at that spec, with id 0, a
 * 48 kHz rate and every parameter at its default. Unknown or miscased ids give null from both, and
 * the list must hold thirty types in the menu order kept below.
 */
#include "engine/Registry.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (Registry, EveryListedTypeIsFoundAndMadeOnItsOwnDescription)
{
    for (const auto* spec : specList())
    {
        ASSERT_NE (spec, nullptr);
        EXPECT_EQ (findSpec (spec->type), spec);
        auto module = createModule (spec->type);
        ASSERT_NE (module, nullptr) << spec->type;
        EXPECT_EQ (&module->spec, spec);
        EXPECT_EQ (module->id, 0);
        // Each new module is expected at 48000 Hz and id 0, so changing either default fails here
        // for every type at once.
        EXPECT_EQ (module->sampleRate, 48000.0);
        for (size_t p = 0; p < spec->params.size(); ++p)
            EXPECT_EQ (module->param ((int) p), spec->params[p].defaultValue) << spec->type << " " << spec->params[p].id;
    }
}

TEST (Registry, UnknownAndMiscasedIdsGiveNothing)
{
    // Lookup is case-sensitive: "VCO" and "Output" miss although "vco" and "output" are listed,
    // and "midi" misses because only "midi_in" is.
    for (const char* id : { "", "VCO", "Output", "midi", "nonsense" })
    {
        EXPECT_EQ (findSpec (id), nullptr) << id;
        EXPECT_EQ (createModule (id), nullptr) << id;
    }
}

// Every type id, in the order of the add-module menus.
const juce::StringArray& menuOrder()
{
    static const juce::StringArray order { "midi_in", "seq16", "clock", "vco", "osc3", "wavetable", "noise", "vcf",
                                           "wavefolder", "adsr", "lfo", "random", "vca", "mixer", "offset", "slew",
                                           "quantizer", "logic", "scope", "drive", "crush", "chorus", "flanger",
                                           "phaser", "ringmod", "delay", "reverb", "stutter", "grain", "output" };
    return order;
}

TEST (Registry, ListKeepsMenuOrder)
{
    int last = -1;
    for (const auto* spec : specList())
    {
        const int at = menuOrder().indexOf (spec->type);
        ASSERT_GE (at, 0) << spec->type;
        // The index must strictly increase, so a duplicated or out-of-order type fails; a type
        // missing from the list passes here, but the thirty-type test below catches it.
        EXPECT_GT (at, last) << spec->type;
        last = at;
    }
}

TEST (Registry, AllThirtyTypesAreListedAndMade)
{
    const auto& list = specList();
    ASSERT_EQ (list.size(), 30u);
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& type = menuOrder()[(int) i];
        EXPECT_EQ (list[i]->type, type) << "entry " << i;
        auto module = createModule (type);
        ASSERT_NE (module, nullptr) << type;
        EXPECT_EQ (&module->spec, list[i]) << type;
    }
    EXPECT_EQ (list.front()->title, "MIDI IN");
    EXPECT_EQ (list.back()->title, "OUTPUT");
}
} // namespace
} // namespace vond
