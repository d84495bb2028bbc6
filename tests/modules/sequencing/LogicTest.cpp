/*
 * Checks the logic module's and, or, xor and not outputs. An input counts as high from 1 V up, and
 * every output sample is 10 V or 0 V. not follows A alone. Unpatched inputs read as low, and a
 * mono input meets each voice of a polyphonic one.
 */
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
using namespace test;

TEST (LogicTest, TruthTableAtTheOneVoltThreshold)
{
    // notA is the expected not output, which depends on a only.
    struct Case { float a, b; bool both, either, one, notA; };
    const Case cases[] = {
        { 0.0f, 0.0f, false, false, false, true },
        { 1.0f, 0.0f, false, true, true, false },
        { 0.0f, 1.0f, false, true, true, true },
        { 1.0f, 1.0f, true, true, false, false },
        { 0.999f, 10.0f, false, true, true, true },
        { 10.0f, 0.999f, false, true, true, false },
        { 0.999f, 0.999f, false, false, false, true },
        { -10.0f, 5.0f, false, true, true, true },
    };
    // The 0.999 V cases sit just under the threshold and count as low; so does −10 V.
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::logic);
        // The inputs are constant, so each output must hold a single level for all 32 samples.
        run.patch ("a", source::dc (c.a)).patch ("b", source::dc (c.b)).play (32);
        const bool expected[] = { c.both, c.either, c.one, c.notA };
        const char* ids[] = { "and", "or", "xor", "not" };
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (run.out (ids[k]), Signal (32, expected[k] ? 10.0f : 0.0f)) << ids[k] << " of " << c.a << " and " << c.b;
    }
}

TEST (LogicTest, UnpatchedInputsAreLow)
{
    ModuleRun none (ModuleType::logic);
    none.play (32);
    ModuleRun onlyB (ModuleType::logic);
    onlyB.patch ("b", source::pulses (8, 4)).play (32);

    EXPECT_EQ (none.channels ("and"), 1);
    EXPECT_EQ (none.out ("not"), Signal (32, 10.0f));
    for (const char* id : { "and", "or", "xor" })
        EXPECT_EQ (peak (none.out (id)), 0.0) << id;

    EXPECT_EQ (peak (onlyB.out ("and")), 0.0);
    // With A low, or and xor both reduce to B.
    EXPECT_EQ (onlyB.out ("or"), onlyB.out ("xor"));
    EXPECT_EQ (risingEdges (onlyB.out ("or")).size(), 4u) << "follows B";
    // not ignores B, so it stays high with A unpatched.
    EXPECT_EQ (onlyB.out ("not"), Signal (32, 10.0f));
}

TEST (LogicTest, AMonoInputMeetsEveryVoiceOfAPolyphonicOne)
{
    // Voice v of A is high from sample 8 v on; B is high on odd samples.
    ModuleRun run (ModuleType::logic);
    // The third argument gives A 3 voices. B stays mono and is shared by each voice of A.
    run.patch ("a", [] (int v, size_t i) { return i >= (size_t) (8 * v) ? 10.0f : 0.0f; }, 3);
    run.patch ("b", [] (int, size_t i) { return i % 2 == 1 ? 10.0f : 0.0f; });
    run.play (32);
    for (const char* id : { "and", "or", "xor", "not" })
        ASSERT_EQ (run.channels (id), 3) << id;
    for (int v = 0; v < 3; ++v)
        for (size_t i = 0; i < 32; ++i)
        {
            const bool a = i >= (size_t) (8 * v), b = i % 2 == 1;
            ASSERT_EQ (run.out ("and", v)[i], a && b ? 10.0f : 0.0f) << v << " " << i;
            ASSERT_EQ (run.out ("xor", v)[i], a != b ? 10.0f : 0.0f) << v << " " << i;
            ASSERT_EQ (run.out ("not", v)[i], a ? 0.0f : 10.0f) << v << " " << i;
        }
}
} // namespace
} // namespace vond
