#include "engine/PatchReading.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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

// Whether every "&" of the text starts a reference the XML parser reads safely: one of the five
// named ones, or a character reference of 1 to 6 hex or 1 to 7 decimal digits naming a
// character other than NUL, each closed by ";". Anything else (a bare "&", an entity the file
// would have to define) is not in a patch file.
bool referencesAreSafe (juce::CharPointer_UTF8 p)
{
    static const char* const named[] = { "amp;", "lt;", "gt;", "quot;", "apos;" };

    while (! p.isEmpty())
    {
        if (p.getAndAdvance() != '&')
            continue;

        bool safe = false;
        for (const auto* name : named)
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
                safe = true;

        if (! safe && *p == '#')
        {
            auto q = p + 1;
            const bool hex = *q == 'x' || *q == 'X';
            if (hex)
                ++q;

            int digits = 0;
            int64_t code = 0;
            for (;; ++q, ++digits)
            {
                const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (*q)
                                      : (juce::CharacterFunctions::isDigit (*q) ? (int) (*q - '0') : -1);
                if (digit < 0 || digits == (hex ? 6 : 7))
                    break;
                code = code * (hex ? 16 : 10) + digit;
            }

            safe = digits > 0 && *q == ';' && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        }

        if (! safe)
            return false;
    }
    return true;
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

// A port id as text. No port id is a number, and JUCE 7 prints a non-finite one with undefined
// behaviour (a cast of NaN to int), so those read as no id.
juce::String portId (const juce::var& v)
{
    if (v.isDouble() && ! std::isfinite ((double) v))
        return {};
    return v.toString();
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

    const int out = indexOfId (from->spec.outputs, portId (element[attr::fromPort]));
    const int in = indexOfId (to->spec.inputs, portId (element[attr::toPort]));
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

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    // The root element starts at the first "<" that opens neither an instruction nor a comment
    // or declaration ("<!"); before it, in the prolog, the parser handles instructions fine.
    int root = -1;
    do
        root = text.indexOfChar (root + 1, '<');
    while (root >= 0 && (text[root + 1] == '?' || text[root + 1] == '!'));

    if (root >= 0 && text.indexOf (root, "<?") >= 0)
        return nullptr;

    if (! referencesAreSafe (text.getCharPointer()))
        return nullptr;

    return juce::parseXML (text);
}
} // namespace vond::patch
