/*
 * Checks how a parameter description turns a value into display text, and how switch controls and
 * exponential ranges are built. The knob and switchControl helpers make each spec directly, then
 * format, convertFrom0to1, convertTo0to1 and snapToLegalValue are called on it. No test shares
 * state with another.
 */
#include "engine/ModuleSpec.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
// Only the unit and the range vary; the id, name, default of 0, medium size and position 0, 0 are
// fixed. The plain cases below show that the range alone changes the text: 2.5 prints "2" on a
// 1-step range and "0.50" on a smooth one.
ParamSpec withUnit (Unit unit, juce::NormalisableRange<float> range = { 0.0f, 1.0f })
{
    return knob ("p", "P", range, 0.0f, unit, KnobSize::medium, 0.0f, 0.0f);
}

struct FormatCase
{
    Unit unit;
    juce::NormalisableRange<float> range;
    float value;
    const char* text;
};

// Decimals shrink as magnitude grows: 55 Hz shows one decimal and 250 Hz none, and from 1000 Hz
// the text moves to kHz with two decimals, then one at 12 kHz. Values that round to zero print
// unsigned, bipolar units put a + before positive values, and a unit outside the enum falls back
// to the plain format.
TEST (ParamSpecFormat, PrintsEveryUnitAsAMusicianReadsIt)
{
    const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };
    const juce::NormalisableRange<float> steps { -24.0f, 24.0f, 1.0f };
    const juce::NormalisableRange<float> smooth { -24.0f, 24.0f };
    // The decibel cases use this range: -59.995 lies close enough to -60 to print -inf dB, while
    // -59.9 still prints as a number.
    const juce::NormalisableRange<float> db { -60.0f, 6.0f };
    const FormatCase cases[] = {
        { Unit::percent, unitRange, 0.004f, "0 %" },
        { Unit::percent, unitRange, 0.125f, "12 %" },   // ties go to even
        { Unit::percent, unitRange, -0.004f, "0 %" },
        { Unit::bipolarPercent, unitRange, 0.004f, "0 %" },
        { Unit::bipolarPercent, unitRange, 0.01f, "+1 %" },
        { Unit::bipolarPercent, unitRange, -0.25f, "-25 %" },
        { Unit::hertz, unitRange, 55.0f, "55.0 Hz" },
        { Unit::hertz, unitRange, 250.0f, "250 Hz" },
        { Unit::hertz, unitRange, 123.456f, "123.456 Hz" },
        { Unit::hertz, unitRange, 1000.0f, "1.00 kHz" },
        { Unit::hertz, unitRange, 12000.0f, "12.0 kHz" },
        { Unit::milliseconds, unitRange, 5.0f, "5.0 ms" },
        { Unit::milliseconds, unitRange, 250.0f, "250 ms" },
        { Unit::milliseconds, unitRange, 1500.0f, "1.50 s" },
        { Unit::decibels, db, -59.995f, "-inf dB" },
        { Unit::decibels, db, -59.9f, "-59.9 dB" },
        { Unit::decibels, db, 0.0f, "0.0 dB" },
        { Unit::decibels, db, 3.0f, "+3.0 dB" },
        { Unit::semitones, steps, 12.0f, "+12 st" },
        { Unit::semitones, smooth, -0.5f, "-0.50 st" },
        { Unit::cents, unitRange, -7.0f, "-7 ct" },
        { Unit::octaves, unitRange, 2.0f, "+2 oct" },
        { Unit::volts, unitRange, 1.5f, "+1.50 V" },
        { Unit::volts, unitRange, -0.25f, "-0.25 V" },
        { Unit::plain, steps, 2.5f, "2" },
        { Unit::plain, unitRange, 0.5f, "0.50" },
        { static_cast<Unit> (42), unitRange, 0.5f, "0.50" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (withUnit (c.unit, c.range).format (c.value), juce::String (c.text))
            << "unit " << (int) c.unit << " value " << c.value;
}

// The value is rounded to the nearest index and clamped to the table: -1 gives the first label, 7
// the last, and 1.4 rounds to index 1.
TEST (ParamSpecFormat, ChoicesClampToTheirTable)
{
    const auto three = switchControl (ControlKind::selector, "mode", "MODE", { "A", "B", "C" }, 1, 0, 0);
    EXPECT_EQ (three.format (-1.0f), "A");
    EXPECT_EQ (three.format (7.0f), "C");
    EXPECT_EQ (three.format (1.4f), "B");

    // A choice parameter with no labels formats to an empty string.
    auto none = withUnit (Unit::choice);
    EXPECT_EQ (none.format (0.0f), "");
}

// The range runs from 0 to the last choice index in steps of 1, the unit becomes choice, the
// default is the given index, and stepIndex stays -1.
TEST (SwitchControl, BuildsAStepRangeOverItsChoices)
{
    const auto toggle = switchControl (ControlKind::toggle, "on", "ON", { "OFF", "ON" }, 1, 3.0f, 4.0f);
    EXPECT_EQ (toggle.range.start, 0.0f);
    EXPECT_EQ (toggle.range.end, 1.0f);
    EXPECT_EQ (toggle.range.interval, 1.0f);
    EXPECT_EQ (toggle.unit, Unit::choice);
    EXPECT_EQ (toggle.kind, ControlKind::toggle);
    EXPECT_EQ (toggle.defaultValue, 1.0f);
    EXPECT_EQ (toggle.stepIndex, -1);
    EXPECT_EQ (toggle.format (1.0f), "ON");
}

// Positions map geometrically, so halfway gives sqrt(20 * 20000) ≈ 632.46 Hz. Inputs past either
// end clamp to 20 or 20000, and snapping only clamps, so 440.3 is kept as it is.
TEST (ExpRange, MapsExponentiallyAndSnapsByClamping)
{
    const auto range = expRange (20.0f, 20000.0f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 632.46f, 0.05f);
    EXPECT_NEAR (range.convertTo0to1 (632.46f), 0.5f, 1e-4f);
    EXPECT_EQ (range.convertTo0to1 (10.0f), 0.0f);
    EXPECT_EQ (range.convertTo0to1 (30000.0f), 1.0f);
    EXPECT_EQ (range.convertFrom0to1 (-1.0f), 20.0f);
    EXPECT_NEAR (range.convertFrom0to1 (2.0f), 20000.0f, 0.5f);
    EXPECT_EQ (range.snapToLegalValue (30000.0f), 20000.0f);
    EXPECT_EQ (range.snapToLegalValue (5.0f), 20.0f);
    EXPECT_EQ (range.snapToLegalValue (440.3f), 440.3f);   // never rounded
}
} // namespace
} // namespace vond
