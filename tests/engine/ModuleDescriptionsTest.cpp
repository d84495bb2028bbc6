// Every registered description at once: what each module's own tests need not restate.

#include "engine/Registry.h"

#include <gtest/gtest.h>

#include <set>

namespace vond
{
namespace
{
// Width of one HP unit in millimetres; a spec's widthHp times this gives the panel width, so a 10
// HP module spans 50.8 mm.
constexpr float hpMillimetres = 5.08f;
constexpr float panelHeight = 128.5f;   // mm, one rack row

// Checked at build time, so a lamp display whose slot count differs from the voice count stops
// compilation instead of failing a test.
static_assert (VoiceLampsDisplay::slotCount == maxChannels, "one lamp per voice");

// All four bounds are inclusive: a point exactly on the right edge (x = widthHp * 5.08) or the
// bottom edge (y = 128.5) counts as on the panel, while any negative coordinate does not.
bool onPanel (const ModuleSpec& spec, float x, float y)
{
    return x >= 0.0f && x <= (float) spec.widthHp * hpMillimetres && y >= 0.0f && y <= panelHeight;
}

// Works for any list whose items have an id member. An empty id is reported but still inserted, so
// a second empty id also fails as a duplicate. The set is new on each call, so the same id may
// appear once among a module's parameters and again among its inputs.
template <typename Items>
void expectUniqueIds (const ModuleSpec& spec, const Items& items, const char* what)
{
    std::set<juce::String> seen;
    for (const auto& item : items)
    {
        EXPECT_FALSE (item.id.isEmpty()) << spec.type << ": a " << what << " without an id";
        EXPECT_TRUE (seen.insert (item.id).second) << spec.type << ": " << what << " \"" << item.id << "\" twice";
    }
}

TEST (ModuleDescriptionsTest, TypeIdsAreUniqueAndEachDescriptionIsComplete)
{
    // StringArray::contains compares case-sensitively by default, so a spec's category must match
    // one of these names exactly.
    const juce::StringArray categories { "MIDI", "Sequencers", "Sound sources", "Filters & shapers", "Modulation",
                                         "Amps & mixers", "Utilities", "Effects", "In & out" };
    std::set<juce::String> types;
    for (const auto* spec : specList())
    {
        EXPECT_TRUE (types.insert (spec->type).second) << spec->type << " twice";
        EXPECT_FALSE (spec->title.isEmpty()) << spec->type;
        EXPECT_TRUE (categories.contains (spec->category)) << spec->type << ": " << spec->category;
        EXPECT_GT (spec->widthHp, 0) << spec->type;
        // The top byte of the 32-bit colour must be 0xff; any lower alpha, down to 0, fails.
        EXPECT_EQ (spec->accent >> 24, 0xffu) << spec->type << ": the accent is opaque";
        expectUniqueIds (*spec, spec->params, "parameter");
        expectUniqueIds (*spec, spec->inputs, "input");
        expectUniqueIds (*spec, spec->outputs, "output");
        expectUniqueIds (*spec, spec->actions, "action");
    }
}

TEST (ModuleDescriptionsTest, ControlsJacksAndDisplaysSitOnThePanel)
{
    for (const auto* spec : specList())
    {
        for (const auto& p : spec->params)
            EXPECT_TRUE (onPanel (*spec, p.x, p.y)) << spec->type << " parameter " << p.id;
        for (const auto& a : spec->actions)
            EXPECT_TRUE (onPanel (*spec, a.x, a.y)) << spec->type << " action " << a.id;
        // One loop walks pointers to both jack lists, so inputs and outputs get the same check.
        for (const auto* ports : { &spec->inputs, &spec->outputs })
            for (const auto& port : *ports)
                EXPECT_TRUE (onPanel (*spec, port.x, port.y)) << spec->type << " jack " << port.id;
        for (const auto& d : spec->displays)
        {
            // Checking the top-left corner (x, y) and the bottom-right corner (x + w, y + h)
            // bounds the whole rectangle once w and h are positive, which the next two checks
            // require.
            EXPECT_TRUE (onPanel (*spec, d.x, d.y) && onPanel (*spec, d.x + d.w, d.y + d.h))
                << spec->type << " display of kind " << d.kind;
            EXPECT_GT (d.w, 0.0f) << spec->type;
            EXPECT_GT (d.h, 0.0f) << spec->type;
        }
    }
}

// Runs over every parameter of every registered spec.
TEST (ModuleDescriptionsTest, DefaultsLieInTheirRangesAndChoicesMatchThem)
{
    for (const auto* spec : specList())
        for (const auto& p : spec->params)
        {
            const auto what = spec->type + " " + p.id;
            EXPECT_LT (p.range.start, p.range.end) << what;
            EXPECT_GE (p.defaultValue, p.range.start) << what;
            EXPECT_LE (p.defaultValue, p.range.end) << what;
            // On a stepped range snapToLegalValue moves a value onto the interval grid, so a
            // default of 0.5 with interval 1 would fail here.
            EXPECT_EQ (p.range.snapToLegalValue (p.defaultValue), p.defaultValue) << what << ": the default is a legal value";
            if (p.unit == Unit::choice)
            {
                EXPECT_EQ (p.range.interval, 1.0f) << what;
                EXPECT_EQ (p.range.start, 0.0f) << what;
                // For a choice the range end is the last index, so a 0..3 range with step 1 needs
                // exactly 4 labels.
                EXPECT_EQ (p.choices.size(), (int) p.range.end + 1) << what << ": one label per choice";
            }
            if (! p.menuTexts.isEmpty())
                EXPECT_EQ (p.menuTexts.size(), p.choices.size()) << what;
            if (p.kind == ControlKind::toggle)
                EXPECT_EQ (p.choices.size(), 2) << what;
            // A step button must address one of 16 steps, index 0 to 15.
            if (p.kind == ControlKind::stepButton)
                EXPECT_TRUE (p.stepIndex >= 0 && p.stepIndex < 16) << what;
        }
}

// Kinds 0 to count - 1 must each report a slot count from 0 to displayValueCount; count itself is
// one past the last kind and must answer -1.
TEST (ModuleDescriptionsTest, EveryDisplayKindExistsAndItsSlotsFitTheDisplayValues)
{
    for (int32_t kind = 0; kind < DisplayKind::count; ++kind)
    {
        EXPECT_GE (displaySlotCount (kind), 0) << kind;
        EXPECT_LE (displaySlotCount (kind), displayValueCount) << kind;
    }
    EXPECT_EQ (displaySlotCount (DisplayKind::count), -1);
    EXPECT_LE ((int) StepDisplay::slotCount, displayValueCount);

    for (const auto* spec : specList())
        for (const auto& d : spec->displays)
        {
            // Each display a spec places must use a kind inside that same range.
            EXPECT_GE (d.kind, 0) << spec->type;
            EXPECT_LT (d.kind, (int32_t) DisplayKind::count) << spec->type;
        }
}
} // namespace
} // namespace vond
