/*
 * Turns plain parameter values into panel read-outs, one style per unit, and builds the parameter
 * descriptions and ranges that module description functions use. format picks a style per unit and
 * relies on the small helpers above it for rounding, fixed decimals, shortest text and the plus
 * sign. knob and switchControl fill a ParamSpec field by field, expRange builds an exponential
 * range, and checkEnumSizes throws std::logic_error when a description's list sizes disagree with
 * its enums.
 */
#include "engine/ModuleSpec.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace vond
{
namespace
{
// Nearest integer, ties to even, of the double-precision value.
juce::String rounded (float v)
{
    return juce::String ((juce::int64) std::nearbyint ((double) v));
}

juce::String fixed (float v, int decimals)
{
    char text[64];
    // Calls here pass at most two decimals, and the largest float printed with two decimals takes
    // about 42 characters, within the 64.
    std::snprintf (text, sizeof (text), "%.*f", decimals, (double) v);
    return text;
}

// A standard stream's default output: up to six significant digits, no trailing zeros.
juce::String general (float v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

juce::String sign (float v)
{
    return v > 0.0f ? "+" : "";
}
} // namespace

juce::String ParamSpec::format (float v) const
{
    switch (unit)
    {
        case Unit::percent:
            return rounded (v * 100.0f) + " %";

        case Unit::bipolarPercent:
        {
            // Rounding comes before the sign test, so 0.25 gives "+25 %" while -0.004 rounds to 0
            // and gives "0 %"; negative values print their own minus.
            const auto p = std::nearbyint ((double) (v * 100.0f));
            return (p >= 1.0 ? "+" : "") + juce::String ((juce::int64) p) + " %";
        }

        case Unit::hertz:
            // Worked cases: 12345 gives "12.3 kHz", 1234 gives "1.23 kHz", 440 gives "440 Hz" and
            // 50 gives "50.0 Hz".
            if (v >= 1000.0f)
                return fixed (v / 1000.0f, v >= 10000.0f ? 1 : 2) + " kHz";
            return (v < 100.0f ? fixed (v, 1) : general (v)) + " Hz";

        case Unit::semitones:
            // sign adds "+" only above zero; negative values carry the minus from their own text.
            return sign (v) + (range.interval >= 1.0f ? rounded (v) : fixed (v, 2)) + " st";

        case Unit::cents:
            return sign (v) + rounded (v) + " ct";

        case Unit::octaves:
            return sign (v) + rounded (v) + " oct";

        case Unit::milliseconds:
            if (v >= 1000.0f)
                return fixed (v / 1000.0f, 2) + " s";
            return (v < 10.0f ? fixed (v, 1) : general (v)) + " ms";

        case Unit::decibels:
            // Anything within 0.01 of the range's start reads as silence: with a start of -60,
            // -59.995 shows "-inf dB".
            if (v <= range.start + 0.01f)
                return "-inf dB";
            return sign (v) + fixed (v, 1) + " dB";

        case Unit::choice:
        {
            if (choices.isEmpty())
                return {};
            // An out-of-range value shows the first or last label rather than reading past the
            // list.
            const auto i = juce::jlimit (0.0, (double) (choices.size() - 1), std::nearbyint ((double) v));
            return choices[(int) i];
        }

        case Unit::volts:
            return sign (v) + fixed (v, 2) + " V";

        case Unit::plain:
        default:
            return range.interval >= 1.0f ? rounded (v) : fixed (v, 2);
    }
}

ParamSpec knob (const char* id, const char* label, juce::NormalisableRange<float> range,
                float defaultValue, Unit unit, KnobSize size, float x, float y)
{
    ParamSpec p;
    p.id = id;
    p.label = label;
    p.range = range;
    p.defaultValue = defaultValue;
    p.unit = unit;
    p.kind = ControlKind::knob;
    p.size = size;
    p.x = x;
    p.y = y;
    return p;
}

ParamSpec switchControl (ControlKind kind, const char* id, const char* label,
                         juce::StringArray choices, int defaultIndex, float x, float y)
{
    ParamSpec p;
    p.id = id;
    p.label = label;
    // Three choices give the range 0..2 with step 1, so a value snaps to a choice index.
    p.range = juce::NormalisableRange<float> (0.0f, (float) (choices.size() - 1), 1.0f, 1.0f);
    p.defaultValue = (float) defaultIndex;
    p.unit = Unit::choice;
    p.kind = kind;
    p.size = KnobSize::medium;
    p.x = x;
    p.y = y;
    p.choices = std::move (choices);
    return p;
}

juce::NormalisableRange<float> expRange (float min, float max)
{
    const float k = std::log (max / min);
    // Worked case for 20..20000: a proportion of 0.5 maps to about 632 Hz; the snap function only
    // clamps and has no interval.
    return juce::NormalisableRange<float> (
        min, max,
        [] (float s, float e, float p) { return s * std::exp (p * std::log (e / s)); },
        [k] (float s, float, float x) { return std::log (std::max (x, s) / s) / k; },
        [] (float s, float e, float x) { return x < s ? s : (x > e ? e : x); });
}

void checkEnumSizes (const ModuleSpec& spec, int paramCount, int inputCount, int outputCount)
{
    if ((int) spec.params.size() == paramCount && (int) spec.inputs.size() == inputCount
        && (int) spec.outputs.size() == outputCount)
        return;
    std::ostringstream message;
    message << spec.type << " describes " << spec.params.size() << " parameters, " << spec.inputs.size()
            << " inputs and " << spec.outputs.size() << " outputs; its enums count " << paramCount << ", "
            << inputCount << " and " << outputCount;
    throw std::logic_error (message.str());
}
} // namespace vond
