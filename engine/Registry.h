#pragma once
// The registry: the module type ids, the list of descriptions in add-module menu order, lookup
// by type id and the factory that makes a fresh module of a type.

#include "engine/Module.h"

#include <memory>
#include <vector>

namespace vond
{
namespace ModuleType
{
inline const juce::String midiIn { "midi_in" };
inline const juce::String vco { "vco" };
inline const juce::String vcf { "vcf" };
inline const juce::String adsr { "adsr" };
inline const juce::String vca { "vca" };
inline const juce::String output { "output" };
inline const juce::String seq16 { "seq16" };
inline const juce::String lfo { "lfo" };
inline const juce::String noise { "noise" };
inline const juce::String mixer { "mixer" };
inline const juce::String delay { "delay" };
inline const juce::String reverb { "reverb" };
inline const juce::String drive { "drive" };
inline const juce::String crush { "crush" };
inline const juce::String chorus { "chorus" };
inline const juce::String flanger { "flanger" };
inline const juce::String phaser { "phaser" };
inline const juce::String ringMod { "ringmod" };
inline const juce::String stutter { "stutter" };
inline const juce::String grain { "grain" };
inline const juce::String tripleOsc { "osc3" };
inline const juce::String wavetable { "wavetable" };
inline const juce::String clock { "clock" };
inline const juce::String quantizer { "quantizer" };
inline const juce::String random { "random" };
inline const juce::String wavefolder { "wavefolder" };
inline const juce::String offset { "offset" };
inline const juce::String slew { "slew" };
inline const juce::String logic { "logic" };
inline const juce::String scope { "scope" };
} // namespace ModuleType

// Every description, in the order of the add-module menus.
const std::vector<const ModuleSpec*>& specList();

// The description of a type id (exact, case-sensitive), or null.
const ModuleSpec* findSpec (const juce::String& type);

// A fresh module of a type id with id 0 and default parameters, or null for an unknown id.
std::unique_ptr<Module> createModule (const juce::String& type);
} // namespace vond
