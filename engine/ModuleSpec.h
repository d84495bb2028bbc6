#pragma once
// Static descriptions of module types: parameters, jacks, dice actions and display areas.
// A description is built once, on first use, and never changes afterwards; the panel, the
// help texts and the patch format all read it.

#include "engine/DisplayKinds.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <cstdint>
#include <vector>

namespace vond
{
enum class Unit : int32_t
{
    plain = 0,
    percent = 1,
    bipolarPercent = 2,
    hertz = 3,
    semitones = 4,
    cents = 5,
    octaves = 6,
    milliseconds = 7,
    decibels = 8,
    choice = 9,
    volts = 10
};

enum class ControlKind : int32_t { knob = 0, selector = 1, toggle = 2, stepButton = 3 };

enum class KnobSize : int32_t { large = 0, medium = 1, small = 2 };

enum class Finish : int32_t { black = 0, aluminium, navy, cream, graphite, burgundy, green, purple };

struct ParamSpec
{
    juce::String id;
    juce::String label;
    juce::NormalisableRange<float> range;
    float defaultValue = 0.0f;
    Unit unit = Unit::plain;
    ControlKind kind = ControlKind::knob;
    KnobSize size = KnobSize::medium;
    float x = 0.0f, y = 0.0f;            // control centre, mm from the panel's top-left
    juce::StringArray choices;           // short labels of a switch, index = value
    juce::StringArray menuTexts;         // longer selector menu labels (used when sized like choices)
    int32_t stepIndex = -1;              // sequencer step 0..15, or -1
    bool allowsUserFile = false;

    // The panel read-out of a plain value.
    juce::String format (float value) const;
};

struct PortSpec
{
    juce::String id;
    juce::String label;
    float x = 0.0f, y = 0.0f;
};

struct ActionSpec
{
    juce::String id;
    juce::String label;
    float x = 0.0f, y = 0.0f;
    juce::StringArray options;
};

struct DisplaySpec
{
    int32_t kind = DisplayKind::voiceLamps;   // a DisplayKind::Kind; its slots in DisplayKinds.h
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

struct ModuleSpec
{
    juce::String type;
    juce::String title;
    juce::String subtitle;
    juce::String category;
    int32_t widthHp = 8;
    Finish finish = Finish::black;
    uint32_t accent = 0;   // ARGB
    std::vector<ParamSpec> params;
    std::vector<ActionSpec> actions;
    std::vector<PortSpec> inputs;
    std::vector<PortSpec> outputs;
    std::vector<DisplaySpec> displays;
};

ParamSpec knob (const char* id, const char* label, juce::NormalisableRange<float> range,
                float defaultValue, Unit unit, KnobSize size, float x, float y);

// The index of the entry with that id in a description's list (params, inputs, outputs,
// actions), or -1.
template <typename Items>
int indexOfId (const Items& items, const juce::String& id)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            return (int) i;
    return -1;
}

// Selectors, toggles and step buttons: a range over the choice indices, printed as the labels.
ParamSpec switchControl (ControlKind kind, const char* id, const char* label,
                         juce::StringArray choices, int defaultIndex, float x, float y);

// A module file's Param, Input and Output enums end in paramCount, inputCount and outputCount;
// its description function hands them here once, and a description that disagrees is refused
// (std::logic_error) the first time it is built. The registry test builds every description.
void checkEnumSizes (const ModuleSpec& spec, int paramCount, int inputCount, int outputCount);

// An exponential range (frequencies, times) with its own mapping and clamping snap. 0 < min < max.
juce::NormalisableRange<float> expRange (float min, float max);
} // namespace vond
