#pragma once
// The factory patches as the sound designer writes them: per patch its name and category, its
// modules in rack order with the parameters that differ from the defaults, and its cables by
// port id. The generator (Generate.cpp) builds each one in a rack and writes the patch file.
//
// Modules are numbered from 1 in the order listed; they are placed left to right from HP 0 of
// row 0 and continue on row 1 when a row is full. Parameter values are plain values (a choice
// index for selectors and toggles), as the panel shows them.

#include "engine/Registry.h"

#include <vector>

namespace vond::factory
{
struct Setting
{
    const char* id;
    float value;
};

struct Part
{
    juce::String type;
    std::vector<Setting> settings;
};

struct Wire
{
    int from;             // module number, from 1
    const char* output;
    int to;
    const char* input;
};

struct Design
{
    const char* name;
    const char* category;
    std::vector<Part> modules;
    std::vector<Wire> cables;
};

// MIDI IN's "voices" choices: index k plays k + 1 voices; 16 is one voice in legato.
namespace voices
{
constexpr float mono = 0.0f, legato = 16.0f, eight = 7.0f, six = 5.0f;
}

const std::vector<Design>& bassDesigns();
const std::vector<Design>& keysDesigns();
const std::vector<Design>& leadsDesigns();
const std::vector<Design>& padsDesigns();
const std::vector<Design>& sequencesDesigns();
} // namespace vond::factory
