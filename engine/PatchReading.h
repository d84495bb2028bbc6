#pragma once
// The names of the patch tree and the readers its two users share: the patch reader
// (Rack::fromValueTree) and the undo history's snapshot restore (Rack::applySnapshot).
//
// Trees the rack writes hold typed values (integers, doubles, strings); trees read from XML
// hold text. Every reader here accepts either and never fails: an integer is the leading
// integer of the text, a number its leading decimal number, and text that does not begin with
// a number reads as 0. Integers saturate at the 32-bit limits instead of wrapping, so an id
// read from a file can never overflow.

#include "engine/Rack.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vond::patch
{
inline const juce::Identifier patchElement { "PATCH" };
inline const juce::Identifier moduleElement { "MODULE" };
inline const juce::Identifier cableElement { "CABLE" };

namespace attr
{
inline const juce::Identifier version { "version" };
inline const juce::Identifier rows { "rows" };
inline const juce::Identifier width { "width" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier type { "type" };
inline const juce::Identifier row { "row" };
inline const juce::Identifier hp { "hp" };
inline const juce::Identifier from { "from" };
inline const juce::Identifier fromPort { "fromPort" };
inline const juce::Identifier to { "to" };
inline const juce::Identifier toPort { "toPort" };
inline const juce::Identifier colour { "colour" };
} // namespace attr

// "p_" + the parameter id (its plain value) and "m_" + the parameter id (its macro index).
juce::Identifier valueAttribute (const ParamSpec& param);
juce::Identifier macroAttribute (const ParamSpec& param);

// An attribute as a 32-bit integer, or whenAbsent when the element does not have it.
int32_t readInt (const juce::ValueTree& element, const juce::Identifier& name, int32_t whenAbsent);

// An attribute as text: a string as it is, a number as its text; "" when absent, and for a
// non-finite number, which JUCE 7 prints with undefined behaviour (a cast of NaN to int). No
// id the reader looks up (type, port, table key) is a number.
juce::String readText (const juce::ValueTree& element, const juce::Identifier& name);

// An attribute as a number, or whenAbsent when the element does not have it. May be infinite
// or NaN when the tree holds such a double; text never reads as either.
double readNumber (const juce::ValueTree& element, const juce::Identifier& name, double whenAbsent);

// The cable a "CABLE" element describes: both ends among the modules `placed` finds by id
// (null when there is none), both ports found by id on their descriptions, the colour as
// stored. Nothing for any other element, or when an end or a port is missing.
std::optional<Cable> readCable (const juce::ValueTree& element,
                                const std::function<const Module* (int32_t)>& placed);

// Every parameter from its "p_" attribute (the description's default when absent; setParam snaps and
// clamps) and every macro link from its "m_" attribute (-1 when absent or outside 0..63).
void readParamsAndMacros (Module& module, const juce::ValueTree& element);
} // namespace vond::patch
