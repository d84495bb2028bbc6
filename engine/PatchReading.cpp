#include "engine/PatchReading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vond::patch
{
namespace
{
constexpr int64_t int32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t int32Max = std::numeric_limits<int32_t>::max();

// Optional blanks, then an optional sign; returns true for a minus.
bool skipBlanksAndSign (juce::CharPointer_UTF8& p)
{
    p = p.findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    return negative;
}

// The leading integer of the text, saturated at the 32-bit limits; 0 without a digit.
int32_t leadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    const bool negative = skipBlanksAndSign (p);

    int64_t magnitude = 0;
    for (; p.isDigit(); ++p)
        magnitude = std::min (magnitude * 10 + (int64_t) (*p - '0'), int32Max + 1);

    return (int32_t) std::clamp (negative ? -magnitude : magnitude, int32Min, int32Max);
}

// The leading decimal number of the text: digits with an optional fraction and an optional
// exponent. Without a digit (also "inf" and "nan") the text reads as 0. Exponents of any length
// are taken: beyond double's range the value becomes infinite or 0.
double leadingNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    const bool negative = skipBlanksAndSign (p);

    // value = 0.digits x 10^exponent; 40 significant digits are more than a double can hold.
    constexpr size_t maxDigits = 40;
    std::string digits;
    int64_t exponent = 0;
    bool anyDigit = false;

    for (; p.isDigit(); ++p)
    {
        anyDigit = true;
        if (digits.empty() && *p == '0')
            continue;
        if (digits.size() < maxDigits)
            digits += (char) *p;
        ++exponent;
    }

    if (*p == '.')
    {
        for (++p; p.isDigit(); ++p)
        {
            anyDigit = true;
            if (digits.empty() && *p == '0')
                --exponent;
            else if (digits.size() < maxDigits)
                digits += (char) *p;
        }
    }

    if (! anyDigit)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        const bool negativeExponent = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        int64_t e = 0;   // no digit after the "e": the number ends before it
        for (; q.isDigit(); ++q)
            e = std::min (e * 10 + (int64_t) (*q - '0'), (int64_t) 1000000000);
        exponent += negativeExponent ? -e : e;
    }

    double value = 0.0;
    if (! digits.empty())
    {
        if (exponent > 400)
        {
            value = std::numeric_limits<double>::infinity();
        }
        else if (exponent >= -400)
        {
            const auto normalised = "0." + digits + "e" + std::to_string (exponent);
            const auto result = std::from_chars (normalised.data(), normalised.data() + normalised.size(), value);
            if (result.ec == std::errc::result_out_of_range)
                value = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    return negative ? -value : value;
}

// A double narrowed to float; beyond float's range it becomes infinite, which setParam then
// clamps to the parameter's range like any other overshoot.
float narrow (double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return (float) value;
}
} // namespace

juce::Identifier valueAttribute (const ParamSpec& param)
{
    return juce::Identifier ("p_" + param.id);
}

juce::Identifier macroAttribute (const ParamSpec& param)
{
    return juce::Identifier ("m_" + param.id);
}

int32_t readInt (const juce::ValueTree& element, const juce::Identifier& name, int32_t whenAbsent)
{
    const auto* v = element.getPropertyPointer (name);
    if (v == nullptr)
        return whenAbsent;

    if (v->isString())
        return leadingInt (v->toString());
    if (v->isInt() || v->isBool())
        return (int32_t) (int) *v;
    if (v->isInt64())
        return (int32_t) std::clamp ((int64_t) (juce::int64) *v, int32Min, int32Max);
    if (v->isDouble())
    {
        const double d = *v;
        if (std::isnan (d))
            return 0;
        return (int32_t) std::clamp (d, (double) int32Min, (double) int32Max);
    }
    return 0;   // arrays, objects, binary data
}

juce::String readText (const juce::ValueTree& element, const juce::Identifier& name)
{
    const auto* v = element.getPropertyPointer (name);
    if (v == nullptr || (v->isDouble() && ! std::isfinite ((double) *v)))
        return {};
    return v->toString();
}

double readNumber (const juce::ValueTree& element, const juce::Identifier& name, double whenAbsent)
{
    const auto* v = element.getPropertyPointer (name);
    if (v == nullptr)
        return whenAbsent;

    if (v->isString())
        return leadingNumber (v->toString());
    if (v->isInt() || v->isInt64() || v->isBool() || v->isDouble())
        return (double) *v;
    return 0.0;
}

std::optional<Cable> readCable (const juce::ValueTree& element,
                                const std::function<const Module* (int32_t)>& placed)
{
    if (! element.hasType (cableElement))
        return {};

    const auto* from = placed (readInt (element, attr::from, 0));
    const auto* to = placed (readInt (element, attr::to, 0));
    if (from == nullptr || to == nullptr)
        return {};

    const int out = indexOfId (from->spec.outputs, readText (element, attr::fromPort));
    const int in = indexOfId (to->spec.inputs, readText (element, attr::toPort));
    if (out < 0 || in < 0)
        return {};

    return Cable { from->id, out, to->id, in, readInt (element, attr::colour, 0) };
}

void readParamsAndMacros (Module& module, const juce::ValueTree& element)
{
    const auto& params = module.spec.params;
    for (size_t i = 0; i < params.size(); ++i)
    {
        const double value = readNumber (element, valueAttribute (params[i]), params[i].defaultValue);
        module.setParam ((int) i, narrow (value));

        const int32_t macro = readInt (element, macroAttribute (params[i]), -1);
        module.macroForParam[i] = (macro >= 0 && macro < macroCount) ? macro : -1;
    }
}
} // namespace vond::patch
