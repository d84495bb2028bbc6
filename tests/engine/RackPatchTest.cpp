/*
 * Tests that a rack writes its patch as a typed tree in a fixed attribute order, and that reading
 * a patch back repairs anything that does not fit. `modulesOf` and `cablesOf` flatten a rack's
 * placements and cables into short strings, so a whole expected layout can be compared in one
 * assertion. Most reader tests build a tree from XML or by hand and load it through
 * `test::loadAndCheck`, which returns an empty string when its checks find nothing wrong. They
 * then compare sizes, placements, cables and `lastId` with the values the repair rules produce.
 * The last two tests cover the load as one undoable, faded edit and a full write-then-read round
 * trip.
 */
#include "engine/PatchReading.h"
#include "engine/Rack.h"
#include "engine/Registry.h"
#include "tests/support/ModuleRun.h"
#include "tests/support/RackChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vond
{
namespace
{
using test::paramIndex;
using test::treeFromXml;

// "id type row/hp" per placement, in placement order.
std::string modulesOf (const Rack& rack)
{
    // Entries are joined with "; " only after the first. They follow placement order, which need
    // not be id order.
    std::string text;
    for (const auto& p : rack.placements)
        text += (text.empty() ? "" : "; ") + std::to_string (p.module->id) + " " + p.module->spec.type.toStdString()
                + " " + std::to_string (p.row) + "/" + std::to_string (p.hp);
    return text;
}

// "from.port>to.port colour" per cable, ports by id, in cable order.
std::string cablesOf (const Rack& rack)
{
    // Looks a module up by id among the placements. Cables hold port indexes, so the module's spec
    // is needed to turn them back into port ids. A cable naming an unplaced module throws, which
    // fails the test instead of printing a wrong line.
    const auto find = [&rack] (int id) -> const Module&
    {
        for (const auto& p : rack.placements)
            if (p.module->id == id)
                return *p.module;
        throw std::runtime_error ("cable names a module that is not placed");
    };

    std::string text;
    for (const auto& c : rack.cables)
        text += (text.empty() ? "" : "; ") + std::to_string (c.fromModule) + "."
                + find (c.fromModule).spec.outputs[(size_t) c.fromPort].id.toStdString() + ">"
                + std::to_string (c.toModule) + "." + find (c.toModule).spec.inputs[(size_t) c.toPort].id.toStdString()
                + " " + std::to_string (c.colour);
    return text;
}

TEST (RackPatchWriter, WritesTypedAttributesModulesThenCables)
{
    Rack rack;
    // `addModule` returns the new module's id. The vco is added first, so it is `placements[0]`
    // below.
    const int vco = rack.addModule (ModuleType::vco, 0, 0);
    const int out = rack.addModule (ModuleType::output, 1, 4);
    auto& osc = *rack.placements[0].module;
    osc.setParam (paramIndex (osc, "tune"), 2.0f);
    osc.setParam (paramIndex (osc, "pw"), 0.78f);
    // Links the vco's "fine" parameter to macro 5. Of all the parameters, only this one gets an
    // `m_` attribute in the written tree.
    rack.setMacro (vco, paramIndex (osc, "fine"), 5);
    // Output index 2 of the vco is written as "saw", and input 0 of the output module as "left".
    // The asserts at the cable child below depend on these indexes.
    rack.connect (vco, 2, out, 0, 3);
    // Pushed directly, so it bypasses `connect`. Its source id 99 names no placement, so the tree
    // has three children, not four.
    rack.cables.push_back ({ 99, 0, out, 1, 0 });   // names a module that is not placed: left out

    const auto tree = rack.toValueTree (false);
    EXPECT_TRUE (tree.hasType ("PATCH"));
    ASSERT_EQ (tree.getNumProperties(), 3);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "version");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "rows");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "width");
    EXPECT_EQ ((int) tree["version"], 1);
    // A fresh Rack is 4 rows by 84 HP, the same size an empty patch loads to.
    EXPECT_EQ ((int) tree["rows"], 4);
    EXPECT_EQ ((int) tree["width"], 84);

    ASSERT_EQ (tree.getNumChildren(), 3);
    const auto m = tree.getChild (0);
    EXPECT_TRUE (m.hasType ("MODULE"));
    juce::StringArray names;
    for (int i = 0; i < m.getNumProperties(); ++i)
        names.add (m.getPropertyName (i).toString());
    // Parameters come in spec order, each as `p_` with its value. An `m_` attribute follows only
    // where a macro link is set.
    EXPECT_EQ (names.joinIntoString (" "), "id type row hp p_octave p_tune p_fine m_fine p_pw p_drift p_fm p_pwm p_unison");
    EXPECT_TRUE (m["id"].isInt());
    EXPECT_TRUE (m["type"].isString());
    EXPECT_TRUE (m["row"].isInt());
    EXPECT_TRUE (m["p_tune"].isDouble());
    EXPECT_TRUE (m["m_fine"].isInt());
    // Compared against the float widened to double, not the literal 0.78, because the writer
    // stores the float's exact value.
    EXPECT_EQ ((double) m["p_pw"], (double) 0.78f);
    EXPECT_EQ ((int) m["m_fine"], 5);

    const auto o = tree.getChild (1);
    EXPECT_EQ ((int) o["id"], out);
    EXPECT_EQ ((int) o["row"], 1);
    EXPECT_EQ ((int) o["hp"], 4);

    const auto c = tree.getChild (2);
    EXPECT_TRUE (c.hasType ("CABLE"));
    names.clear();
    for (int i = 0; i < c.getNumProperties(); ++i)
        names.add (c.getPropertyName (i).toString());
    EXPECT_EQ (names.joinIntoString (" "), "from fromPort to toPort colour");
    EXPECT_EQ ((int) c["from"], vco);
    EXPECT_EQ (c["fromPort"].toString(), "saw");
    EXPECT_EQ ((int) c["to"], out);
    EXPECT_EQ (c["toPort"].toString(), "left");
    EXPECT_EQ ((int) c["colour"], 3);

    // The file form: floats widened to double in their shortest exact text, ".0" on whole numbers.
    const auto text = tree.createXml()->toString();
    // 0.78f widened to double is 0.7799999713897705. Reading that text back gives the same float,
    // as the parameter test checks.
    EXPECT_TRUE (text.contains ("p_pw=\"0.7799999713897705\"")) << text;
    EXPECT_TRUE (text.contains ("p_tune=\"2.0\"")) << text;
}

TEST (RackPatchReader, RepairsWhatDoesNotFit)
{
    struct Case
    {
        const char* name;
        const char* xml;
        int rows, width;
        const char* modules;   // "id type row/hp; ..."
        const char* cables;    // "from.port>to.port colour; ..."
        int lastId;
    };
    // Traced from these cases: a missing, bad or repeated id becomes the highest id so far plus
    // 1000, so 0 gives 1000, then 2000 and 3000, and a repeated 5 gives 1005. Once that would pass
    // 2^31 - 1, the lowest unused id is taken instead. In that case 99999999999 saturates to
    // 2147483647, the missing id takes 1, the explicit 1 then collides and takes 2, and the
    // cable's 99999999999 saturates to the same id and still connects. The vco is 10 HP and the
    // output module 8 HP wide.
    const Case cases[] = {
        { "empty patch", "<PATCH/>", 4, 84, "", "", 0 },
        { "size below the limits", R"(<PATCH rows="0" width="10"/>)", 1, 20, "", "", 0 },
        { "size as text and above the limits", R"(<PATCH rows="abc" width="500"/>)", 1, 200, "", "", 0 },
        { "too many rows", R"(<PATCH rows="12" width="126"/>)", 8, 126, "", "", 0 },
        { "missing id becomes 1000, a later 7 stays",
          R"(<PATCH><MODULE type="output" row="0" hp="0"/><MODULE id="7" type="output" row="0" hp="8"/></PATCH>)",
          4, 84, "1000 output 0/0; 7 output 0/8", "", 1000 },
        { "repeated id renumbered, cables keep to the first",
          R"(<PATCH><MODULE id="5" type="vco" row="0" hp="0"/><MODULE id="5" type="vco" row="0" hp="10"/>
             <CABLE from="5" fromPort="saw" to="5" toPort="fm" colour="2"/></PATCH>)",
          4, 84, "5 vco 0/0; 1005 vco 0/10", "5.saw>5.fm 2", 1005 },
        { "bad ids: below 1, text, saturated below the 32-bit range",
          R"(<PATCH><MODULE id="0" type="vco"/><MODULE id="x" type="vco" hp="10"/>
             <MODULE id="-2147483649" type="vco" hp="20"/></PATCH>)",
          4, 84, "1000 vco 0/0; 2000 vco 0/10; 3000 vco 0/20", "", 3000 },
        { "ids near the top take the lowest unused id instead of passing 2^31 - 1",
          R"(<PATCH><MODULE id="99999999999" type="vco"/><MODULE type="vco" hp="10"/>
             <MODULE id="1" type="vco" hp="20"/><MODULE id="2147483000" type="vco" hp="30"/>
             <CABLE from="99999999999" fromPort="saw" to="1" toPort="fm"/></PATCH>)",
          4, 84, "2147483647 vco 0/0; 1 vco 0/10; 2 vco 0/20; 2147483000 vco 0/30", "2147483647.saw>1.fm 0",
          2147483647 },
        { "text where numbers belong reads its leading number",
          R"(<PATCH rows=" 3rows" width="100.9"><MODULE id="+12abc" type="vco" row="1.9" hp=" 8"/></PATCH>)",
          3, 100, "12 vco 1/8", "", 12 },
        { "off the right edge: nearest free spot of the same row, after the modules that fitted",
          R"(<PATCH><MODULE id="1" type="vco" row="1" hp="80"/><MODULE id="2" type="vco" row="1" hp="70"/></PATCH>)",
          4, 84, "2 vco 1/70; 1 vco 1/60", "", 2 },
        { "an overlap moves the later module, never the earlier",
          R"(<PATCH><MODULE id="1" type="vco" row="0" hp="10"/><MODULE id="2" type="vco" row="0" hp="15"/></PATCH>)",
          4, 84, "1 vco 0/10; 2 vco 0/20", "", 2 },
        { "negative or missing positions and rows beyond the rack are moved",
          R"(<PATCH rows="2"><MODULE id="1" type="output" row="-1" hp="-5"/><MODULE id="2" type="output" row="7" hp="30"/>
             <MODULE id="3" type="output"/></PATCH>)",
          2, 84, "3 output 0/0; 1 output 0/8; 2 output 1/30", "", 3 },
        { "no room anywhere: dropped with its cables",
          R"(<PATCH rows="1" width="20"><MODULE id="1" type="vco" row="0" hp="0"/><MODULE id="2" type="output" row="0" hp="10"/>
             <MODULE id="3" type="output" row="0" hp="10"/>
             <CABLE from="1" fromPort="saw" to="3" toPort="left"/><CABLE from="1" fromPort="saw" to="2" toPort="left"/></PATCH>)",
          1, 20, "1 vco 0/0; 2 output 0/10", "1.saw>2.left 0", 3 },
        { "ports must match an id of the right direction exactly",
          R"(<PATCH><MODULE id="1" type="vco"/><MODULE id="2" type="vco" hp="10"/>
             <CABLE from="1" fromPort="voct" to="2" toPort="voct"/><CABLE from="1" fromPort="SAW" to="2" toPort="voct"/>
             <CABLE from="1" fromPort="saw" to="2" toPort="saw"/><CABLE from="1" fromPort="saw" to="2"/>
             <CABLE from="1" fromPort="sqr" to="2" toPort="pwm"/></PATCH>)",
          4, 84, "1 vco 0/0; 2 vco 0/10", "1.sqr>2.pwm 0", 2 },
        { "the first cable into an input wins; one output may feed many",
          R"(<PATCH><MODULE id="1" type="vco"/><MODULE id="2" type="vco" hp="10"/>
             <CABLE from="1" fromPort="saw" to="2" toPort="fm" colour="1"/><CABLE from="1" fromPort="sin" to="2" toPort="fm" colour="2"/>
             <CABLE from="1" fromPort="saw" to="2" toPort="sync" colour="3"/></PATCH>)",
          4, 84, "1 vco 0/0; 2 vco 0/10", "1.saw>2.fm 1; 1.saw>2.sync 3", 2 },
        { "colours clamp to 0..7, absent is 0",
          R"(<PATCH><MODULE id="1" type="vco"/><MODULE id="2" type="vco" hp="10"/>
             <CABLE from="1" fromPort="saw" to="2" toPort="fm" colour="9"/><CABLE from="1" fromPort="saw" to="2" toPort="pwm" colour="-1"/>
             <CABLE from="1" fromPort="saw" to="2" toPort="sync"/></PATCH>)",
          4, 84, "1 vco 0/0; 2 vco 0/10", "1.saw>2.fm 7; 1.saw>2.pwm 0; 1.saw>2.sync 0", 2 },
        { "cables before the modules still connect",
          R"(<PATCH><CABLE from="2" fromPort="saw" to="1" toPort="left" colour="4"/>
             <MODULE id="1" type="output" hp="20"/><MODULE id="2" type="vco"/></PATCH>)",
          4, 84, "1 output 0/20; 2 vco 0/0", "2.saw>1.left 4", 2 },
        { "unknown types are skipped, take no id, and lose their cables",
          R"(<PATCH><MODULE id="3" type="vcx"/><MODULE type="VCO"/><MODULE type="vco"/>
             <CABLE from="3" fromPort="out" to="1000" toPort="fm"/></PATCH>)",
          4, 84, "1000 vco 0/0", "", 1000 },
        { "other elements, nested modules, names and the root's own type are ignored",
          R"(<RACK name="x" category="y" rows="2"><FOO><MODULE id="1" type="vco"/></FOO>
             <MODULE id="2" type="vco" row="1" hp="0"><MODULE id="3" type="vco"/><CABLE from="2" fromPort="saw" to="2" toPort="fm"/></MODULE>
             <module id="4" type="vco"/></RACK>)",
          2, 84, "2 vco 1/0", "", 2 },
    };

    // Each case loads into a fresh Rack, so no state carries from one case to the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rack rack;
        const auto broken = test::loadAndCheck (rack, treeFromXml (c.xml));
        EXPECT_EQ (broken, "");
        EXPECT_EQ (rack.rows, c.rows);
        EXPECT_EQ (rack.width, c.width);
        EXPECT_EQ (modulesOf (rack), c.modules);
        EXPECT_EQ (cablesOf (rack), c.cables);
        // `lastId` also counts modules dropped for lack of room: in the "no room" case it stays 3.
        // A skipped unknown type does not raise it: the vco then takes 1000, not 1003.
        EXPECT_EQ (rack.lastId, c.lastId);
    }
}

TEST (RackPatchReader, ParameterValuesAndMacroLinksAreRepaired)
{
    // VCO: "octave" -4..4 in steps of 1 (default 0), "tune" -12..12 (0), "pw" 0.05..0.95 (0.5).
    struct Case
    {
        const char* attributes;
        const char* param;
        float value;
        int macro;
    };
    // The macro column traces the link rule. Macros run 0..63 and -1 means no link, so 64, -5 and
    // a saturated value all leave no link. 7.9 truncates to 7. Text without a number reads as 0
    // and links macro 0, while an absent attribute leaves -1.
    const Case cases[] = {
        { "", "pw", 0.5f, -1 },                                  // absent: the default
        { R"(p_tune="99")", "tune", 12.0f, -1 },                 // clamped to the range
        { R"(p_tune="-1e999")", "tune", -12.0f, -1 },            // beyond double: clamped too
        { R"(p_tune="1e1")", "tune", 10.0f, -1 },
        { R"(p_tune="3.5volts")", "tune", 3.5f, -1 },            // the leading number
        { R"(p_tune=" -.5")", "tune", -0.5f, -1 },
        { R"(p_tune="abc")", "tune", 0.0f, -1 },                 // no number: 0
        { R"(p_tune="nan")", "tune", 0.0f, -1 },
        { R"(p_tune="inf")", "tune", 0.0f, -1 },
        { R"(p_pw="1e-999")", "pw", 0.05f, -1 },                 // reads as 0, clamped up
        { R"(p_octave="2.6")", "octave", 3.0f, -1 },             // snapped to the step
        { R"(p_octave="-2.4")", "octave", -2.0f, -1 },
        { R"(p_tune="0.7799999713897705")", "tune", 0.78f, -1 }, // back to the same float
        { R"(m_tune="63")", "tune", 0.0f, 63 },
        { R"(m_tune="64")", "tune", 0.0f, -1 },
        { R"(m_tune="-5")", "tune", 0.0f, -1 },
        { R"(m_tune="7.9")", "tune", 0.0f, 7 },
        { R"(m_tune="99999999999")", "tune", 0.0f, -1 },
        { R"(m_tune="x")", "tune", 0.0f, 0 },                    // text without a number reads as 0
        { R"(p_nothing="3" m_nothing="2")", "tune", 0.0f, -1 },   // unknown parameters are ignored
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        Rack rack;
        rack.fromValueTree (treeFromXml (juce::String (R"(<PATCH><MODULE id="1" type="vco" )") + c.attributes + "/></PATCH>"));
        ASSERT_EQ (rack.placements.size(), 1u);
        const auto& m = *rack.placements[0].module;
        const int i = paramIndex (m, c.param);
        // Exact float comparison. Each expected value must be the very float the reader produces
        // after reading, clamping and snapping.
        EXPECT_EQ (m.param (i), c.value);
        EXPECT_EQ (m.macroForParam[(size_t) i], c.macro);
        EXPECT_EQ (test::brokenInvariant (rack), "");
    }
}

// Typed values follow the same rules as text with one visible difference. Here an infinite double
// clamps to the top of its range (pw 0.95), while the text "inf" reads as 0.
TEST (RackPatchReader, TypedValuesReadLikeTheirText)
{
    juce::ValueTree patch ("PATCH");
    // 2.9 truncates to 2 rows. The width's 2^40 saturates to the int maximum and is then clamped
    // down to the 200 HP limit.
    patch.setProperty ("rows", 2.9, nullptr);                                // double: truncated
    patch.setProperty ("width", (juce::int64) 1 << 40, nullptr);             // int64: saturated, then clamped
    juce::ValueTree m ("MODULE");
    m.setProperty ("id", (juce::int64) 1 << 40, nullptr);
    m.setProperty ("type", "vco", nullptr);
    m.setProperty ("row", true, nullptr);                                   // bool: 1
    m.setProperty ("hp", std::numeric_limits<double>::quiet_NaN(), nullptr); // NaN: 0
    m.setProperty ("p_tune", juce::Array<juce::var> { 1, 2 }, nullptr);     // no number: 0
    m.setProperty ("p_pw", std::numeric_limits<double>::infinity(), nullptr);
    // 1e300 clamps to 50, the top of "fine"'s range, as the expected value below shows.
    m.setProperty ("p_fine", 1.0e300, nullptr);                             // beyond float: clamped
    m.setProperty ("p_octave", -2, nullptr);
    m.setProperty ("m_tune", 3.9, nullptr);
    patch.appendChild (m, nullptr);

    Rack rack;
    EXPECT_EQ (test::loadAndCheck (rack, patch), "");
    EXPECT_EQ (rack.rows, 2);
    EXPECT_EQ (rack.width, 200);
    EXPECT_EQ (modulesOf (rack), "2147483647 vco 1/0");
    const auto& vco = *rack.placements[0].module;
    EXPECT_EQ (vco.param (paramIndex (vco, "tune")), 0.0f);
    EXPECT_EQ (vco.param (paramIndex (vco, "pw")), 0.95f);
    EXPECT_EQ (vco.param (paramIndex (vco, "fine")), 50.0f);
    EXPECT_EQ (vco.param (paramIndex (vco, "octave")), -2.0f);
    EXPECT_EQ (vco.macroForParam[(size_t) paramIndex (vco, "tune")], 3);
}

// A type held as a non-finite number names no type (JUCE 7 would print a NaN with undefined
// behaviour): the module is skipped, and its id taken by nothing.
TEST (RackPatchReader, ModuleTypesThatAreNotIdsAreSkipped)
{
    juce::ValueTree patch ("PATCH");
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // All three modules claim id 5. Had a non-finite type taken it, the vco would have been
    // renumbered to 1005.
    for (const juce::var type : { juce::var (nan), juce::var (inf), juce::var ("vco") })
        patch.appendChild (juce::ValueTree ("MODULE", { { "id", 5 }, { "type", type }, { "hp", 0 } }), nullptr);

    Rack rack;
    EXPECT_EQ (test::loadAndCheck (rack, patch), "");
    EXPECT_EQ (modulesOf (rack), "5 vco 0/0");
}

TEST (RackPatchReader, CablePortsThatAreNotIdsAreDropped)
{
    juce::ValueTree patch ("PATCH");
    for (int id : { 1, 2 })
    {
        juce::ValueTree m ("MODULE");
        m.setProperty ("id", id, nullptr);
        m.setProperty ("type", "vco", nullptr);
        m.setProperty ("hp", id * 10, nullptr);
        patch.appendChild (m, nullptr);
    }

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Only the last pair names real port ids as text. NaN, infinities and the number 7 are not
    // read as port names or indexes, even though "sync" is a valid input.
    const std::pair<juce::var, juce::var> ports[] = { { nan, "fm" }, { "saw", inf }, { -inf, "pwm" }, { 7, "sync" }, { "saw", "fm" } };
    for (const auto& [fromPort, toPort] : ports)
    {
        juce::ValueTree c ("CABLE");
        c.setProperty ("from", 1, nullptr);
        c.setProperty ("fromPort", fromPort, nullptr);
        c.setProperty ("to", 2, nullptr);
        c.setProperty ("toPort", toPort, nullptr);
        patch.appendChild (c, nullptr);
    }

    Rack rack;
    EXPECT_EQ (test::loadAndCheck (rack, patch), "");
    ASSERT_EQ (rack.cables.size(), 1u);   // only saw -> fm
    EXPECT_EQ (rack.placements[0].module->spec.outputs[(size_t) rack.cables[0].fromPort].id, "saw");
    EXPECT_EQ (rack.placements[1].module->spec.inputs[(size_t) rack.cables[0].toPort].id, "fm");
}

TEST (RackPatchReader, LoadIsOneUndoableEditWithFreshPreparedModulesAndAFadedSwap)
{
    Rack rack;
    const int a = rack.addModule (ModuleType::vco, 0, 0);
    const int b = rack.addModule (ModuleType::output, 0, 10);
    rack.connect (a, 2, b, 0, 5);
    std::weak_ptr<Module> oldVco = rack.placements[0].module;
    // The undo leaves a redo step. The load must discard it, because a new edit starts a new
    // history.
    rack.undo();   // leaves something to redo, which the load must clear
    ASSERT_FALSE (rack.redoStack.empty());
    // Snapshot of the state the load replaces. The single undo step the load pushes must equal it.
    const auto before = rack.toValueTree (true);
    const auto undoSteps = rack.undoStack.size();

    // Set before the load, so the check below shows that the freshly built modules are prepared at
    // this rate.
    rack.sampleRate = 96000.0;
    const int revision = rack.revision.load();
    const int fades = rack.fadeRequests.load();
    rack.fromValueTree (treeFromXml (R"(<PATCH rows="3" width="60"><MODULE id="1" type="vco"/><MODULE id="2" type="output" hp="30"/>
                                        <CABLE from="1" fromPort="sin" to="2" toPort="right" colour="6"/>
                                        <CABLE from="1" fromPort="saw" to="2" toPort="left" colour="1"/></PATCH>)"));

    // The load's edit scope is closed, and the swap was published once with a fade request. The
    // fade flag is cleared once used.
    EXPECT_EQ (rack.editDepth, 0);
    EXPECT_EQ (rack.revision.load(), revision + 1);   // one publish
    EXPECT_EQ (rack.fadeRequests.load(), fades + 1);  // asking for a faded swap
    EXPECT_FALSE (rack.fadeOnNextPublish);
    ASSERT_EQ (rack.undoStack.size(), undoSteps + 1);
    EXPECT_TRUE (rack.undoStack.back().isEquivalentTo (before));
    EXPECT_TRUE (rack.redoStack.empty());

    ASSERT_EQ (rack.placements.size(), 2u);
    // The loaded vco is a new instance, not the one placed before, even with the same type and
    // position.
    EXPECT_NE (rack.placements[0].module, oldVco.lock());
    for (const auto& p : rack.placements)
        EXPECT_EQ (p.module->sampleRate, 96000.0);
    // The last loaded cable has colour 1, so the next one will be 2. After the empty patch below,
    // with no cables, it resets to 0.
    EXPECT_EQ (rack.nextCableColour, 2);

    // The published graph holds both modules and the one output module.
    const auto* graph = rack.pending.load();
    ASSERT_NE (graph, nullptr);
    EXPECT_EQ (graph->modules.size(), 2u);
    EXPECT_EQ (graph->outputs.size(), 1u);

    // An empty patch empties the rack to 4 x 84 HP, again as one faded undo step.
    rack.fromValueTree (juce::ValueTree ("PATCH"));
    EXPECT_TRUE (rack.placements.empty());
    EXPECT_TRUE (rack.cables.empty());
    EXPECT_EQ (rack.rows, 4);
    EXPECT_EQ (rack.width, 84);
    EXPECT_EQ (rack.fadeRequests.load(), fades + 2);
    EXPECT_EQ (rack.undoStack.size(), undoSteps + 2);
    EXPECT_EQ (rack.nextCableColour, 0);
}

TEST (RackPatchRoundTrip, WriteThenReadReproducesThePatch)
{
    // A patch as edits leave it: ids with gaps, modules out of reading order, every parameter
    // moved, some macro links, cables in creation order.
    Rack rack;
    // 6 rows by 126 HP, so the round trip must bring back a size that is not the default.
    rack.setRackSize (6, 126);
    juce::Random random (17);
    const char* types[] = { "vco", "output", "midi_in" };
    for (int i = 0; i < 12; ++i)
        rack.addModuleAnywhere (types[i % 3], 5 - i % 6, 100 - 9 * i);
    // Removing ids 4 and 9 leaves gaps. `lastId` must still read back as 12, from the highest
    // remaining id.
    rack.removeModule (4);
    rack.removeModule (9);
    for (const auto& p : rack.placements)
    {
        for (size_t k = 0; k < p.module->spec.params.size(); ++k)
        {
            p.module->setParamNormalised ((int) k, random.nextFloat());
            if (random.nextInt (3) == 0)
                rack.setMacro (p.module->id, (int) k, random.nextInt (64));
        }
    }
    // Module 1 is a vco and 2 an output, so this is saw into left with colour 3.
    rack.connect (1, 2, 2, 0, 3);
    rack.connect (3, 1, 1, 3, 6);   // MIDI gate into the VCO's sync
    rack.connect (7, 0, 5, 1, 0);
    // A cable from the vco to its own input must survive the round trip too.
    rack.connect (1, 3, 1, 1, 7);   // into its own FM input
    rack.connect (10, 2, 11, 0, 2);
    ASSERT_EQ (rack.cables.size(), 5u);
    ASSERT_EQ (test::brokenInvariant (rack), "");

    const auto written = rack.toValueTree (false);
    const auto text = written.createXml()->toString();

    // The tree is read both as written and after a trip through XML text. Typed values and their
    // text form must give the same rack.
    for (const auto& tree : { written, treeFromXml (text) })
    {
        Rack copy;
        copy.fromValueTree (tree);
        ASSERT_EQ (copy.placements.size(), rack.placements.size());
        for (size_t i = 0; i < rack.placements.size(); ++i)
        {
            const auto& p = rack.placements[i];
            const auto& q = copy.placements[i];
            EXPECT_EQ (q.module->id, p.module->id);
            EXPECT_EQ (q.module->spec.type, p.module->spec.type);
            EXPECT_EQ (q.row, p.row);
            EXPECT_EQ (q.hp, p.hp);
            for (size_t k = 0; k < p.module->spec.params.size(); ++k)
                EXPECT_EQ (q.module->param ((int) k), p.module->param ((int) k)) << i << " " << k;   // the same float
            EXPECT_EQ (q.module->macroForParam, p.module->macroForParam);
        }
        EXPECT_EQ (cablesOf (copy), cablesOf (rack));
        EXPECT_EQ (copy.lastId, 12);
        EXPECT_EQ (copy.rows, 6);
        EXPECT_EQ (copy.width, 126);
        // Writing the copy again gives a tree equivalent to the first, attribute order and types
        // included.
        EXPECT_TRUE (copy.toValueTree (false).isEquivalentTo (written));
    }
}
} // namespace
} // namespace vond
