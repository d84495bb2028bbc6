// Feeds the patch reader trees a careless or hostile writer could produce, built from a fixed
// seed: wrong types, numbers far outside every range, text where numbers belong, missing
// attributes, repeated ids, unknown and deeply nested elements, trees and XML text cut short.
// After each load the rack must keep its invariants and write a patch that reads back
// unchanged (tests/support/RackChecks.h). The libFuzzer target in tests/fuzz does the same
// with raw XML text.

#include "engine/Registry.h"
#include "engine/TextReading.h"
#include "tests/support/RackChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

namespace vond
{
namespace
{
// Something that does not belong in an attribute. NaN only in trees that stay trees: JUCE's
// conversion of a NaN double to text is undefined behaviour, and the rack never writes one.
juce::var hostileValue (juce::Random& r, bool allowNaN)
{
    static const char* const texts[] = { "", " ", "abc", " 12xyz", "+5", "-0", "5.9", "0x10", "1e999", "-1e999",
                                         "1e-999", "nan", "inf", "-inf", "99999999999999999999", "-2147483649",
                                         "2147483647", "2147482648", "-1", "0", "7", "1000", "1.5e3", ".", "-",
                                         "e5", "1e", "\t3", "vco", "output", "midi_in", "saw", "left", "voct" };
    constexpr double inf = std::numeric_limits<double>::infinity();
    static const double doubles[] = { inf, -inf, 1e300, -1e300, 2.5, -0.0, 3.5e38, -2147483648.5,
                                      4294967296.0, std::numeric_limits<double>::quiet_NaN() };

    switch (r.nextInt (9))
    {
        case 0: return texts[r.nextInt ((int) std::size (texts))];
        case 1: return r.nextInt64();
        case 2: return r.nextBool() ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        case 3: return doubles[r.nextInt ((int) std::size (doubles) - (allowNaN ? 0 : 1))];
        case 4: return r.nextBool();
        case 5: return juce::Array<juce::var> { 1, "x" };
        case 6: return r.nextInt ({ -3, 300 });
        case 7: return juce::String (r.nextInt ({ -3, 300 }));
        default: return r.nextDouble() * 400.0 - 100.0;
    }
}

// A patch as a sloppy writer might leave it: mostly sensible, with repeated ids, positions
// that collide or stick out, unknown types, values past their ranges and cables to anywhere.
juce::ValueTree roughPatch (juce::Random& r)
{
    static const char* const unknownTypes[] = { "Output", "", "vcx", " vco" };
    static const char* const ports[] = { "sin", "tri", "saw", "sqr", "voct", "gate", "vel", "mod", "press",
                                         "slide", "fm", "pwm", "sync", "left", "right", "x" };

    juce::ValueTree patch ("PATCH");
    const int rows = r.nextInt ({ 1, 9 });
    const int width = r.nextInt ({ 20, 201 });
    patch.setProperty ("rows", rows, nullptr);
    patch.setProperty ("width", width, nullptr);

    // Ids: mostly counting up, sometimes repeated, sometimes bad or at the top of the range.
    static const int oddIds[] = { 0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                  std::numeric_limits<int>::max() - 999, std::numeric_limits<int>::max() - 1000 };
    std::vector<int> ids;
    std::vector<juce::String> typeOfId;
    const int modules = r.nextInt (16);
    for (int i = 0; i < modules; ++i)
    {
        // Every registered type, and now and then one that is not.
        const auto& specs = specList();
        const juce::String type = r.nextInt (6) == 0 ? juce::String (unknownTypes[r.nextInt ((int) std::size (unknownTypes))])
                                                      : specs[(size_t) r.nextInt ((int) specs.size())]->type;
        int id = i + 1;
        if (! ids.empty() && r.nextInt (6) == 0)
            id = ids[(size_t) r.nextInt ((int) ids.size())];
        else if (r.nextInt (8) == 0)
            id = oddIds[r.nextInt ((int) std::size (oddIds))];
        ids.push_back (id);
        typeOfId.push_back (type);

        juce::ValueTree m ("MODULE");
        m.setProperty ("id", id, nullptr);
        m.setProperty ("type", type, nullptr);
        m.setProperty ("row", r.nextInt (rows + 1), nullptr);
        m.setProperty ("hp", r.nextInt (width), nullptr);
        if (const auto* spec = findSpec (type))
        {
            for (const auto& p : spec->params)
            {
                const double span = p.range.end - p.range.start;
                if (r.nextInt (4) != 0)
                    m.setProperty ("p_" + p.id, p.range.start - 0.2 * span + 1.4 * span * r.nextDouble(), nullptr);
                if (r.nextInt (5) == 0)
                    m.setProperty ("m_" + p.id, r.nextInt ({ -2, 66 }), nullptr);
            }
        }
        patch.appendChild (m, nullptr);
    }

    const int cables = ids.empty() ? 0 : r.nextInt (24);
    for (int i = 0; i < cables; ++i)
    {
        // Mostly a port the module has, in the right direction; sometimes any port name.
        const auto port = [&] (size_t module, bool output)
        {
            const auto* spec = findSpec (typeOfId[module]);
            const auto& list = spec == nullptr ? std::vector<PortSpec>() : output ? spec->outputs : spec->inputs;
            if (list.empty() || r.nextInt (4) == 0)
                return juce::String (ports[r.nextInt ((int) std::size (ports))]);
            return list[(size_t) r.nextInt ((int) list.size())].id;
        };
        const auto from = (size_t) r.nextInt ((int) ids.size());
        const auto to = (size_t) r.nextInt ((int) ids.size());

        juce::ValueTree c ("CABLE");
        c.setProperty ("from", ids[from], nullptr);
        c.setProperty ("fromPort", port (from, true), nullptr);
        c.setProperty ("to", ids[to], nullptr);
        c.setProperty ("toPort", port (to, false), nullptr);
        if (r.nextInt (4) != 0)
            c.setProperty ("colour", r.nextInt ({ -2, 10 }), nullptr);
        patch.addChild (c, r.nextInt (patch.getNumChildren() + 1), nullptr);   // cables may come first
    }
    return patch;
}

// One random change to the tree's attributes or structure.
void mutate (juce::ValueTree& patch, juce::Random& r, bool allowNaN)
{
    static const char* const names[] = { "id", "type", "row", "hp", "from", "fromPort", "to", "toPort", "colour",
                                         "rows", "width", "version", "p_tune", "m_tune", "p_level", "m_level",
                                         "p_voices", "p_octave", "unknown" };
    const int children = patch.getNumChildren();
    auto target = children == 0 || r.nextInt (6) == 0 ? patch : patch.getChild (r.nextInt (children));

    switch (r.nextInt (9))
    {
        case 0:
            target.setProperty (names[r.nextInt ((int) std::size (names))], hostileValue (r, allowNaN), nullptr);
            break;
        case 1:   // a missing attribute
            if (target.getNumProperties() > 0)
                target.removeProperty (target.getPropertyName (r.nextInt (target.getNumProperties())), nullptr);
            break;
        case 2:   // a repeated element, ids and all
            if (children > 0)
                patch.addChild (patch.getChild (r.nextInt (children)).createCopy(), r.nextInt (children + 1), nullptr);
            break;
        case 3:   // cut short
            for (int keep = r.nextInt (children + 1); patch.getNumChildren() > keep;)
                patch.removeChild (patch.getNumChildren() - 1, nullptr);
            break;
        case 4:   // deep nesting of elements the reader must not look into
        {
            juce::ValueTree outer ("DEEP");
            auto inner = outer;
            for (int depth = r.nextInt (80); depth > 0; --depth)
            {
                juce::ValueTree next (r.nextBool() ? "MODULE" : "DEEP");
                next.setProperty ("id", depth, nullptr);
                next.setProperty ("type", "vco", nullptr);
                inner.appendChild (next, nullptr);
                inner = next;
            }
            if (children > 0)
                inner.appendChild (patch.getChild (r.nextInt (children)).createCopy(), nullptr);
            patch.addChild (outer, r.nextInt (children + 1), nullptr);
            break;
        }
        case 5:   // an element moved inside another
            if (children > 1)
            {
                auto child = patch.getChild (r.nextInt (children));
                patch.removeChild (child, nullptr);
                patch.getChild (r.nextInt (children - 1)).appendChild (child, nullptr);
            }
            break;
        case 6:
            if (children > 1)
                patch.moveChild (r.nextInt (children), r.nextInt (children), nullptr);
            break;
        case 7:   // the wrong element type
            if (children > 0)
            {
                static const char* const elementTypes[] = { "MODULE", "CABLE", "module", "PATCH", "X" };
                const int i = r.nextInt (children);
                juce::ValueTree retyped (elementTypes[r.nextInt ((int) std::size (elementTypes))]);
                retyped.copyPropertiesFrom (patch.getChild (i), nullptr);
                patch.removeChild (i, nullptr);
                patch.addChild (retyped, i, nullptr);
            }
            break;
        default:   // an attribute of the right name holding text
            target.setProperty (names[r.nextInt ((int) std::size (names))], juce::String ("x") + juce::String (r.nextInt (9)), nullptr);
            break;
    }
}

// One stream of 1500 cases, checked in four shards that run in parallel (each case is checked
// by one shard; every shard draws the whole stream, so the cases are the same however many
// shards there are).
class RackPatchFuzz : public ::testing::TestWithParam<int>
{
};

TEST_P (RackPatchFuzz, RoughAndHostileTreesLoadIntoAValidRackThatReadsBackUnchanged)
{
    constexpr int shards = 4;
    const int shard = GetParam();
    juce::Random r (20240611);
    Rack rack;   // one rack throughout: every load replaces a patch, every undo goes back to one

    for (int i = 0; i < 1500; ++i)
    {
        // Every third case goes through XML text, cut short at a random point. Text that is no
        // longer XML is what the file loader refuses; then the whole text is loaded.
        const bool viaText = i % 3 == 0;

        auto patch = roughPatch (r);
        for (int n = r.nextInt (10); n > 0; --n)
            mutate (patch, r, ! viaText);

        const auto text = viaText ? patch.toXmlString() : juce::String();
        const int cut = viaText ? r.nextInt (text.length() + 1) : 0;
        if (i % shards != shard)
            continue;

        if (viaText)
        {
            if (auto xml = text::parseXml (text.substring (0, cut)))
                patch = juce::ValueTree::fromXml (*xml);
            else if (auto whole = text::parseXml (text))
                patch = juce::ValueTree::fromXml (*whole);
        }

        const auto failure = test::loadAndCheck (rack, patch);
        ASSERT_EQ (failure, "") << "case " << i << ":\n" << (viaText ? patch.toXmlString() : juce::String ("(tree)"));
    }
}

INSTANTIATE_TEST_SUITE_P (Shards, RackPatchFuzz, ::testing::Range (0, 4));
} // namespace
} // namespace vond
