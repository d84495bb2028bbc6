/*
 * Checks the Module base class through a subclass whose process does nothing, built on one shared
 * spec with three parameters, one input and two outputs. The tests read a new module's state, then
 * drive setParam and setParamNormalised and read back param, getParamNormalised and inputRow. Each
 * check builds its own module, so no test sees another's changes. The seed counter is tested on
 * its own.
 */
#include "engine/Module.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
const ModuleSpec& testSpec()
{
    // Built once, on the first call, in a function-local static, so every TestModule refers to the
    // same spec for the life of the program. The mode selector has 4 choices, which gives a 0..3
    // step range with a default of 1.
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = "test";
        s.params = {
            knob ("level", "LEVEL", { 0.0f, 1.0f }, 0.7f, Unit::percent, KnobSize::medium, 0, 0),
            switchControl (ControlKind::selector, "mode", "MODE", { "A", "B", "C", "D" }, 1, 0, 0),
            knob ("freq", "FREQ", expRange (20.0f, 20000.0f), 1000.0f, Unit::hertz, KnobSize::large, 0, 0),
        };
        s.inputs = { { "in", "IN", 0, 0 } };
        s.outputs = { { "out", "OUT", 0, 0 }, { "aux", "AUX", 0, 0 } };
        return s;
    }();
    return spec;
}

struct TestModule : Module
{
    TestModule() : Module (testSpec()) {}
    void process (const ProcessContext&) override {}
};

TEST (ModuleBase, StartsAtItsDescriptionDefaults)
{
    TestModule m;
    EXPECT_EQ (m.id, 0);
    EXPECT_EQ (m.sampleRate, 48000.0);
    EXPECT_FLOAT_EQ (m.param (0), 0.7f);
    EXPECT_FLOAT_EQ (m.param (1), 1.0f);
    // No parameter starts tied to a macro: there is one -1 for each of the three parameters.
    EXPECT_EQ (m.macroForParam, std::vector<int32_t> ({ -1, -1, -1 }));
    ASSERT_EQ (m.outputs.size(), 2u);
    for (size_t i = 0; i < m.outputs.size(); ++i)
    {
        EXPECT_EQ (m.outputs[i].channels, 1);
        // A new output starts at one channel, both in its plain field and in its atomic copy.
        EXPECT_EQ (m.outputChannels[i].load(), 1);
    }
    ASSERT_EQ (m.inputs.size(), 1u);
    EXPECT_EQ (m.inputs[0].channels, 0);
    EXPECT_EQ (m.inputs[0].source, nullptr);
    for (auto& d : m.displayValues)
        EXPECT_EQ (d.load(), 0.0f);
}

TEST (ModuleBase, SetParamSnapsClampsAndRejectsNaN)
{
    struct Case { int param; float value; float stored; };
    // NaN leaves level at its default of 0.7. The mode's step grid rounds 2.4 down to 2 and 2.5 up
    // to 3, and 9 clamps to 3. The exponential freq range only clamps, so 440.37 is kept.
    const Case cases[] = {
        { 0, std::numeric_limits<float>::quiet_NaN(), 0.7f },
        { 0, 3.0f, 1.0f },
        { 0, -1.0f, 0.0f },
        { 1, 2.4f, 2.0f },
        { 1, 2.5f, 3.0f },
        { 1, 9.0f, 3.0f },
        { 2, 440.37f, 440.37f },
        { 2, 1.0f, 20.0f },
        { 2, 1e9f, 20000.0f },
    };
    for (const auto& c : cases)
    {
        // A new module for each case, so no case starts from an earlier one's value.
        TestModule m;
        m.setParam (c.param, c.value);
        EXPECT_FLOAT_EQ (m.param (c.param), c.stored) << "param " << c.param << " set to " << c.value;
    }
}

TEST (ModuleBase, NormalisedValuesClampToTheRange)
{
    TestModule m;
    m.setParamNormalised (2, -0.5f);
    EXPECT_FLOAT_EQ (m.param (2), 20.0f);
    m.setParamNormalised (2, 1.5f);
    EXPECT_NEAR (m.param (2), 20000.0f, 0.5f);
    m.setParamNormalised (1, 0.5f);
    EXPECT_FLOAT_EQ (m.param (1), 2.0f);   // 1.5 rounds half up on the step grid
    // The normalised value is the index over the last index: index 2 of 0..3 gives 2 / 3.
    EXPECT_NEAR (m.getParamNormalised (1), 2.0f / 3.0f, 1e-6f);
}

TEST (ModuleBase, InputRowsFollowTheChannelRule)
{
    TestModule m;
    auto& in = m.inputs[0];
    for (int v = 0; v < maxChannels; ++v)
        in.data[v][0] = float (v + 1);

    in.channels = 0;   // unpatched: whatever the rows hold, every voice reads silence
    for (int v = 0; v < maxChannels; ++v)
        EXPECT_EQ (inputRow (in, v), silentBuffer());

    // With one channel every voice reads row 0.
    in.channels = 1;
    for (int v = 0; v < maxChannels; ++v)
        EXPECT_EQ (inputRow (in, v)[0], 1.0f);

    // With two channels voices 0 and 1 read their own rows, and voices past the count read silence
    // instead of repeating a row.
    in.channels = 2;
    EXPECT_EQ (inputRow (in, 0)[0], 1.0f);
    EXPECT_EQ (inputRow (in, 1)[0], 2.0f);
    for (int v = 2; v < maxChannels; ++v)
        EXPECT_EQ (inputRow (in, v), silentBuffer());
    for (int i = 0; i < maxBlock; ++i)
        EXPECT_EQ (silentBuffer()[i], 0.0f);
}

TEST (SeedCounter, SeedsTakenInARowAre7919Apart)
{
    const auto a = takeSeed();
    const auto b = takeSeed();
    // The subtraction is unsigned, so the gap is still 7919 if the counter wraps between the two
    // calls; the check holds only if nothing else takes a seed in between.
    EXPECT_EQ (b - a, 7919u);
}
} // namespace
} // namespace vond
